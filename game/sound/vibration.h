#pragma once
// A light buzz for a crush or an upgrade, at most one every half second, when the player has
// vibration on.
#include "platform/engine/engine.h"

class Record;

class Vibration : public gh::Behaviour<Vibration> {
  public:
    float last_time = 0;
    void buzz();

  private:
    gh::Ref<Record> record_;
};
