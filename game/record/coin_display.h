#pragma once
// What shows the coins: the balance labels of the HUD and the panels, and the payout of a crush
// (its effects, a floating "+amount" and, a moment later, the coins themselves).
#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

class Record;

class CoinDisplay : public gh::Behaviour<CoinDisplay> {
  public:
    std::vector<gh::Ref<gh::Label>> balance_labels;  // each shows "$" and the short balance
    std::vector<gh::Ref<gh::Label>> payout_labels;   // the floating labels, used in turn
    int32_t next_payout_label = 0;
    gh::Ref<gh::SceneObject> coin_flight;           // effect template copied for each payout
    gh::Ref<gh::ParticleEffect> crush_done_effect;  // played as the payout shows
    // Coins that come in are counted up to over this long (game seconds); a balance that falls
    // or changes any other way is shown at once.
    double count_up_seconds = 0.6;

    void start() override;
    void update() override;

    // Shows the payout 2 s from now and adds the coins a second after that; `share` scales
    // both waits (a faster machine pays sooner), never the amount.
    void pay_later(float amount, double share = 1.0);
    gh::Seq payout(float amount, double share);
    // The balance labels follow the record.
    void show_balance();

    // The number the balance labels show now; while counting up it is on its way to the record's.
    int64_t shown_balance() const { return shown_; }
    bool counting_up() const { return counting_; }

  private:
    void coins_came_in();
    void write_labels(int64_t value);
    gh::Ref<Record> record_;
    // The count-up, from the number shown when the coins came in to the new balance.
    int64_t shown_ = 0, from_ = 0, to_ = 0;
    double count_started_ = 0;
    bool counting_ = false;
    bool has_shown_ = false;
};
