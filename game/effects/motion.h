#pragma once
// Small eased motions of scene and UI objects. Each changes only its object's scale, and steps
// aside when something else sets the scale meanwhile (a pressed object grows as it is dragged).
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

// A press: the control dips to `depth` of its size and springs back, over `seconds`; its caption
// (the labels on it) dips with it.
class PressPop : public gh::Behaviour<PressPop> {
  public:
    double seconds = 0.18;
    float depth = 0.9f;  // a press lands on what is drawn, so the dip stays small

    void play();
    bool playing() const { return playing_; }
    void update() override;
    void on_disable() override;

  private:
    void scale_to(float k);
    gh::Vec3 base_{1};
    std::vector<std::pair<gh::Ref<gh::Label>, float>> captions_;  // with their own sizes
    double started_ = 0;
    bool playing_ = false;
};

// An object that has just appeared grows from nothing to its size with a small overshoot, then
// removes itself. Added to an object as it is placed.
class PopIn : public gh::Behaviour<PopIn> {
  public:
    double seconds = 0.32;

    // Scale of the motion at `t` (0..1 of its time): 0 at the start, 1 at the end, at most ~1.1.
    static float curve(float t);
    void start() override;
    void update() override;

  private:
    void finish(bool restore);
    gh::Vec3 size_{1};
    gh::Vec3 last_{1};
    double started_ = 0;
};
