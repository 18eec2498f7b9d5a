#pragma once
// The first-drag hint. Until a player's first drop, a hand shows the drag from the first filled
// slot to the hopper, over and over. The first drop is stored in the preferences and the hand
// never comes back. A save from before the hint existed that shows play counts as dropped.
// The hand keeps out of the way: it hides while the slot is covered (a dialog, a panel), while
// the pointer is held, and while the row is empty.
#include "platform/engine/engine.h"

class Drops;
class Record;
class Slots;

class DragHint : public gh::Behaviour<DragHint> {
  public:
    // One pass of the hand: it appears and presses on the object, carries it to the hopper,
    // lets go and fades, then rests before the next pass.
    static constexpr double kPressSeconds = 0.3;
    static constexpr double kCarrySeconds = 1.1;
    static constexpr double kLetGoSeconds = 0.35;
    static constexpr double kRestSeconds = 0.55;
    static constexpr double kLoopSeconds =
        kPressSeconds + kCarrySeconds + kLetGoSeconds + kRestSeconds;

    gh::Ref<gh::SceneObject> hand;    // "DragHintHand": its pivot is the fingertip
    gh::Ref<gh::SceneObject> hopper;  // where the hand carries the object to
    gh::Vec3 hopper_aim{0};           // from the hopper's place to the point the hand ends on

    void awake() override;
    void start() override;
    void late_update() override;

    // True until the player's first drop.
    bool waiting() const { return waiting_; }
    // Where the hand is on its way: 0 on the object, 1 over the hopper.
    float progress() const { return progress_; }
    // The slot the hand starts from, -1 while it is hidden.
    int from_slot() const { return from_slot_; }

  private:
    void dropped();
    bool shows_play(const Record& r) const;
    void hide();

    bool judged_ = false;
    bool waiting_ = false;
    float progress_ = 0;
    int from_slot_ = -1;
    double shown_since_ = -1;  // unscaled time the current run of passes began, -1 hidden
    float hand_alpha_ = -1;    // the picture's alpha as built; -1 until seen
    gh::Ref<Record> record_;
    gh::Ref<Slots> slots_;
};
