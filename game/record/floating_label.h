#pragma once
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

// A floating payout label: each time it is shown it starts from where the scene placed it, pops
// up to its size, rises (quickly at first, then drifting) over its life, fades over the second
// half of it and then hides itself, ready for the next payout.
class FloatingLabel : public gh::Behaviour<FloatingLabel> {
  public:
    float rise = 90;        // reference pixels over its life
    double lifetime = 1.2;  // game seconds
    double pop_seconds = 0.2;
    void on_enable() override;
    void update() override;

    // Where a label is at `t` (0..1 of its life): the part of `rise` it has made, and its size
    // as a part of the scene's.
    static float rise_at(float t);
    static float size_at(float t, float pop_part);

  private:
    double t0_ = 0;
    gh::Vec2 base_{0};
    bool based_ = false;
    float alpha_ = 1;
    bool faded_ = false;
    float font_size_ = 0;
};
