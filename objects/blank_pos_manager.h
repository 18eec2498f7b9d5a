#pragma once
#include "platform/engine/engine.h"

// A slot on the table: holds at most one object. Object number = template index + 1, 0 empty.
class Blank_POS_Manager : public gh::Behaviour<Blank_POS_Manager> {
  public:
    gh::Ref<gh::SceneObject> Current_Obj;
    int32_t Box_Cur_Obj_ID = 0;
    int32_t POS_ID = 0;
    gh::Ref<gh::SceneObject> merge_effect;

    void Merge_to_Reset();
    void Merge_Selected_Object_Apply(int new_target);

    void remap(const gh::CloneMap& m) override {
        m.fix(Current_Obj);
        m.fix(merge_effect);
    }
};
