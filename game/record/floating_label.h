#pragma once
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

// A floating payout label: each time it is shown it starts from where the scene placed it, rises
// over its life, fades over the second half of it and then hides itself, ready for the next payout.
class FloatingLabel : public gh::Behaviour<FloatingLabel> {
  public:
    float rise = 90;        // reference pixels over its life
    double lifetime = 1.2;  // game seconds
    void on_enable() override;
    void update() override;

  private:
    double t0_ = 0;
    gh::Vec2 base_{0};
    bool based_ = false;
    float alpha_ = 1;
    bool faded_ = false;
};
