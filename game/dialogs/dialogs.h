#pragma once
// The dialog layer: every dialog opens on it, over the dimmed game, one at a time. A dialog asked
// for while another shows waits its turn, in order, and shows when the one before it closes.
// Features may still show or hide a dialog (and the layer) directly: before every frame is drawn,
// and before the back key is judged, the stack takes in what changed, so a second dialog never
// shows over the first and no dialog stays open on a hidden layer.
#include <vector>

#include "game/base/find.h"
#include "platform/engine/engine.h"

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

    // The dialog on top, if any (after taking in direct changes).
    ObjRef top();
    bool any_open() { return bool(top()); }
    size_t waiting() const { return queue_.size(); }
    // The back key on the top dialog: presses its own close control ("Close_<name>"), so closing
    // by key does what closing by hand does; a dialog without one is simply closed.
    // False when no dialog is open.
    bool back();

    // Takes in dialogs shown or hidden directly since the last look.
    void settle();

    void late_update() override;

  private:
    void show_next();
    void make_current(const ObjRef& dialog);
    void finish_entrance();

    ObjRef current_;
    std::vector<ObjRef> queue_;
    // The entrance of the current dialog: a short grow and fade in, drawn only.
    double entered_at_ = 0;
    float panel_alpha_ = 1;
    float layer_alpha_ = -1;  // the layer's dimming as built; -1 until seen
    bool entering_ = false;
    bool fade_layer_ = false;
};
