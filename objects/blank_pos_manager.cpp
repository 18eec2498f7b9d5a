/*
 * Empties a table slot or refills it with a merged object, clearing Current_Obj and Box_Cur_Obj_ID
 * together each time.
 */
#include "objects/blank_pos_manager.h"

#include "core/game_manager.h"
#include "platform/render/render.h"

void Blank_POS_Manager::Merge_to_Reset() {
    if (Current_Obj) engine().destroy(*Current_Obj);
    Current_Obj.reset();
    Box_Cur_Obj_ID = 0;
}

void Blank_POS_Manager::Merge_Selected_Object_Apply(int new_target) {
    if (Current_Obj) engine().destroy(*Current_Obj);
    // Has to be cleared before BT_Add_New_Object, which leaves an occupied slot alone.
    Current_Obj.reset();
    Box_Cur_Obj_ID = 0;
    if (GameManager::Instance) GameManager::Instance->BT_Add_New_Object(POS_ID, new_target);
    if (merge_effect)
        if (auto* fx = merge_effect->get<gh::ParticleEffect>()) fx->play();
}
