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

    // Shows the payout 2 s from now and adds the coins a second after that; `share` scales
    // both waits (a faster machine pays sooner), never the amount.
    void pay_later(float amount, double share = 1.0);
    gh::Seq payout(float amount, double share);
    // The balance labels follow the record.
    void show_balance();

  private:
    gh::Ref<Record> record_;
};
