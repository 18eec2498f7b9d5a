#pragma once
#include "platform/engine/engine.h"

// A trigger under the machine that logs what falls into it.
class BottomCollider : public gh::Behaviour<BottomCollider> {
  public:
    void on_trigger_enter(const gh::Contact& c) override { engine().log().write(c.other->name()); }
};
