#pragma once
// The dialog layer: every dialog opens on it, over the dimmed game, one at a time. A dialog asked
// for while another shows waits its turn, in order, and shows when the one before it closes.
// Features may still show or hide a dialog (and the layer) directly: before every frame is drawn,
// and before the back key is judged, the stack takes in what changed, so a second dialog never
// shows over the first and no dialog stays open on a hidden layer.
//
// A dialog enters with a short grow and fade. It leaves with a short shrink and fade: a drawn
// copy of it, over the game, that takes no input, while the dialog itself is closed at once (the
// next one waiting shows beneath the copy as it fades). With reduced motion neither plays.
//
// A dialog may let play go on under it (the level-up): while it is on top the game is not dimmed
// and presses beside it reach the table. Such a dialog is only a notice, so it gives way: a
// dialog asked for while it shows goes on top at once, and it comes back when nothing else waits.
#include <string>
#include <vector>

#include "game/base/find.h"
#include "platform/engine/engine.h"

namespace gh {
class Graphic;
class Image;
}  // namespace gh

class Dialogs : public gh::Behaviour<Dialogs> {
  public:
    using ObjRef = gh::Ref<gh::SceneObject>;
    ObjRef layer;             // "popUpRoot"
    ObjRef not_enough_coins;  // "noEnoughCoins"

    // Shows `dialog` now when no other shows, else queues it behind those waiting.
    void open(const ObjRef& dialog);
    // Hides `dialog` (or takes it out of the queue); the next one waiting shows.
    void close(const ObjRef& dialog);
    void show_not_enough_coins() { open(not_enough_coins); }

    // `dialog` lets play go on under it and gives way to others (see above).
    void let_play_under(const ObjRef& dialog) { play_under_.push_back(dialog); }
    bool plays_under(const ObjRef& dialog) const;
    // Back leaves `dialog` open: it waits for an answer from its own controls.
    void hold_on_back(const ObjRef& dialog) { held_on_back_.push_back(dialog); }

    // The dialog on top, if any (after taking in direct changes).
    ObjRef top();
    bool any_open() { return bool(top()); }
    size_t waiting() const { return queue_.size(); }
    // The back key on the top dialog: presses its own close control ("Close_<name>"), so closing
    // by key does what closing by hand does; a dialog without one is simply closed, and one held
    // on back stays. False when no dialog is open.
    bool back();

    // Takes in dialogs shown or hidden directly since the last look.
    void settle();

    static constexpr double kLeaveSeconds = 0.14;
    static constexpr float kLeaveScale = 0.9f;
    // The drawn copy of the dialog named `name` while it leaves, else null. Its objects are
    // named "Leaving_" and the original's names.
    gh::SceneObject* leaving(const std::string& name) const;
    // How far that leave has gone, 0 to 1; -1 when the dialog is not leaving.
    float leave_progress(const std::string& name) const;

    void late_update() override;

  private:
    void show_next();
    void make_current(const ObjRef& dialog);
    // The top dialog steps back, first in line, for `dialog`.
    void put_over(const ObjRef& dialog);
    void finish_entrance();
    gh::Image* layer_image() const;
    bool reduced_motion() const;
    // Starts the leave of the current dialog, before it is hidden.
    void start_leave();
    // The dim of the leaves begun since `first`, when the layer is hidden under them.
    void dim_leaves_from(size_t first, float dim);
    void step_leaves();

    struct Faded {
        gh::Graphic* graphic;
        float alpha, backdrop_alpha;
    };
    struct Leave {
        std::string name;
        ObjRef holder;  // over the game: the dim the layer leaves behind, and the copy
        ObjRef copy;
        double started = 0;
        float dim = 0;
        std::vector<Faded> faded;
    };
    std::vector<Leave> leaves_;

    ObjRef current_;
    std::vector<ObjRef> queue_;
    std::vector<ObjRef> play_under_, held_on_back_;
    // The entrance of the current dialog: a short grow and fade in, drawn only; the layer's dim
    // goes from `dim_from_` to what the dialog wants.
    double entered_at_ = 0;
    float panel_alpha_ = 1;
    float layer_alpha_ = -1;  // the layer's dimming as built; -1 until seen
    bool layer_takes_presses_ = true;
    float dim_from_ = 0, dim_to_ = 0;
    bool entering_ = false;
};
