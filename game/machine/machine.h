#pragma once
// The machine: it takes dropped objects, pays for them, and checks every 0.1 s whether its
// contents are gone. Once an object has touched a knife everything in the machine is destroyed
// 7 s after a pass finds it, and what has been cut for the grind time (shorter with speed) at
// once; the pass that finds the machine empty completes the crush (counted, keys given). Also its
// looks per model, the model browser of the shop and its turn per model.
#include <functional>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/render.h"

class AdRequests;
class CoinDisplay;
class Record;
class Sounds;

// What the speed and power stats do in the machine. Speed level L is speed x 2 (1 at start):
// every wait of a crush (the first pass after the first knife contact, the grind before what
// is left in the machine is cleared, the payout after the drop) is 0.75^(L-1) of its first-level
// length, never under a tenth of it; the rollers turn 0.3 faster per level, up to four times.
// Each power level makes the smallest piece the blades still cut smaller, so objects break
// into more pieces.
double crush_time_share(float speed);
double first_pass_seconds(float speed);
double grind_seconds(float speed);
double payout_seconds(float speed);
float roller_factor(float speed);
float min_piece_size(float power);

class Machine : public gh::Behaviour<Machine> {
  public:
    using ObjRef = gh::Ref<gh::SceneObject>;

    // Contents.
    ObjRef contents_root;  // every dropped object is put under it
    std::vector<ObjRef> contents;
    std::vector<ObjRef> fed;  // every object dropped in, in order
    bool running = false;     // a crush is under way
    ObjRef crush_coin_label;  // "CurshCoinShowUi": its child 1 shows the coins of the crush
    float crush_reward = 0;   // the coins of the last drop
    double payouts_due = 0;   // game time by which every drop so far has been paid
    ObjRef switch_on, switch_off;

    // Looks per model.
    ObjRef body, control_panel;
    std::vector<gh::Color> body_colors{3, gh::Color(0)};
    std::vector<gh::Color> blade_colors{3, gh::Color(0)};
    gh::MaterialPtr blade_material;
    std::vector<ObjRef> models, model_blades;
    ObjRef housing;  // turned to face the player per model

    // The shop's model browser: an entry and a dot per model.
    std::vector<ObjRef> browser_entries, browser_dots;
    int32_t browsed = 0;

    // Told when a crush is complete.
    std::vector<std::function<void()>> on_crush_done;

    Machine();
    Machine(const Machine&);
    void awake() override;

    // A dropped object: under the contents, and its coins paid out.
    void feed(gh::SceneObject& dropped);
    void start_crush_check();
    void check_contents();
    void check_crush();
    // Everything in the machine is destroyed and the crush's label hidden.
    void clear_contents();
    void hide_crush_label();
    bool has_contents() const;
    // A drop's coins are still on their way.
    bool payouts_pending() const;

    void browse_next();
    void browse_previous();
    // The browser shows the model in use, which turns to face the player.
    void show_current();
    void face_player();
    // Body, panel and blades take the colours of the model in use; the model is shown if it was
    // not. Called with the coin labels' refresh.
    void show_looks();
    void switch_power();

  private:
    void show_browser_entry(int id);
    Record* record();
    gh::Ref<Record> record_;
    gh::Ref<CoinDisplay> coins_;
    gh::Ref<AdRequests> ads_;
    gh::Ref<Sounds> sound_;
};
