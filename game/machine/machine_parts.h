#pragma once
#include "platform/engine/engine.h"

// Spins a part about its local x axis by a fixed angle every physics step.
class RollerSpin : public gh::Behaviour<RollerSpin> {
  public:
    bool Left = true;
    bool right = false;
    float Value = 5;
    float TEMP_X = 0;
    gh::Vec3 angle{0};
    void start() override;
    void fixed_update() override;
};

// Tap repeatedly to run the whole game faster, up to 1.6x; it falls back once tapping stops.
class TapSpeedUp : public gh::Behaviour<TapSpeedUp> {
  public:
    float Tap_timeCount = 0;
    float CurrentTAP = 0;
    bool IS_TAP_TAP = false;
    void start() override;
    void tap();
    gh::Seq Wait_For_RESET_speed();
    gh::Seq Slow_Speed_Slow();
};
