#pragma once
#include "platform/engine/engine.h"

// A slot on the table: holds at most one object. Object number = template index + 1, 0 empty.
class Slot : public gh::Behaviour<Slot> {
  public:
    gh::Ref<gh::SceneObject> held;
    int32_t object_number = 0;
    int32_t index = 0;  // its place among the table's slots
    gh::Ref<gh::SceneObject> merge_effect;

    // Destroys the object it holds and is empty again.
    void clear();

    void remap(const gh::CloneMap& m) override {
        m.fix(held);
        m.fix(merge_effect);
    }
};
