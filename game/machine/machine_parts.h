#pragma once
#include "platform/engine/engine.h"

class Record;

// Spins a part about its local x axis every physics step, faster with the speed stat.
class RollerSpin : public gh::Behaviour<RollerSpin> {
  public:
    bool Left = true;
    bool right = false;
    float Value = 5;
    float turned = 0;
    gh::Vec3 angle{0};
    void start() override;
    void fixed_update() override;

  private:
    gh::Ref<Record> record_;
};

// Tap repeatedly to run the whole game faster, up to 1.6x; it falls back once tapping stops.
class TapSpeedUp : public gh::Behaviour<TapSpeedUp> {
  public:
    float tap_time = 0;
    float taps = 0;
    bool tapping = false;
    void start() override;
    void tap();
    gh::Seq reset_after_wait();
    gh::Seq slow_down();
};
