#pragma once
// A gentle idle sway for objects waiting on their slot. It only turns the object about its
// vertical axis, so dragging (which moves and scales) never fights it, and it rests while the
// object's body is falling under physics.
#include "platform/engine/engine.h"

namespace gh {

class TweenAnimation : public Behaviour<TweenAnimation> {
  public:
    float sway_degrees = 6;  // either side of where the object stood
    float period = 2.4f;     // seconds of game time for one full sway
    void update() override;

  private:
    Quat base_{1, 0, 0, 0};
    double t0_ = 0;
    bool running_ = false;
};

}  // namespace gh
