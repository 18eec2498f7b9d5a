// The controller's slot operations: placing objects, dropping them into the machine, merging.
#include "objects/controller_objects.h"

#include "core/abbreviation.h"
#include "core/coins.h"
#include "core/game_manager.h"
#include "objects/blank_pos_manager.h"
#include "objects/dragging_object.h"
#include "platform/storage/prefs.h"

namespace {
Blank_POS_Manager* slot_of(const GameManager::ObjRef& o) {
    return o ? o->get<Blank_POS_Manager>() : nullptr;
}

// Both callers check the template and that the slot is free; an object already there would lose
// its reference without being destroyed.
void place(GameManager& gm, int t, Blank_POS_Manager& slot) {
    const gh::SceneObject& tmpl = *gm.currentUseObjects[t];
    gh::SceneObject& copy =
        gm.engine().instantiate(tmpl, slot.object().position(), tmpl.rotation());
    copy.set_local_scale(gh::Vec3(copy.local_scale().x / 2.5f));
    slot.Current_Obj = copy.ref();
    slot.Box_Cur_Obj_ID = t + 1;
    if (auto* d = copy.get<DraggingObject>())
        d->POS_Script = slot.object().get_ref<Blank_POS_Manager>();
    copy.set_active(true);
}

// The first (i, j) of shown slots with equal object numbers above 0.
bool find_pair(const std::vector<GameManager::ObjRef>& slots, size_t& i_out, size_t& j_out) {
    // The search goes row by row, so numbers 2, 0, 3, 2, 3 give slots 0 and 3, and i is the lower
    // index. With no pair the outputs stay unset.
    for (size_t i = 0; i < slots.size(); ++i)
        for (size_t j = 0; j < slots.size(); ++j) {
            if (i == j || !slots[i] || !slots[j] || slots[i] == slots[j]) continue;
            if (!slots[i]->active_self() || !slots[j]->active_self()) continue;
            auto *a = slot_of(slots[i]), *b = slot_of(slots[j]);
            if (a && b && a->Box_Cur_Obj_ID > 0 && a->Box_Cur_Obj_ID == b->Box_Cur_Obj_ID) {
                i_out = i;
                j_out = j;
                return true;
            }
        }
    return false;
}
}  // namespace

void join_objects(GameManager& gm) {
    gm.hooks.first_frame_done.push_back(
        [](GameManager& g) { g.start_sequence(g.Wait_For_FirstObject_DefaultADD()); });
}

void GameManager::BT_Add_New_Object() {
    Current_Spawn_ID = prefs().get_int("Current_Spawn_ID_SAVE");
    // A saved index past the templates, or any index when there are none, goes back to 0 and is
    // saved again; the empty list is caught just below.
    if (Current_Spawn_ID >= int32_t(currentUseObjects.size()) || Current_Spawn_ID < 0) {
        Current_Spawn_ID = 0;
        prefs().set_int("Current_Spawn_ID_SAVE", 0);
    }
    if (currentUseObjects.empty() || !currentUseObjects[Current_Spawn_ID]) return;
    for (size_t s = 0; s < BOX_OBJ_POS.size(); ++s) {
        Blank_POS_Manager* slot = slot_of(BOX_OBJ_POS[s]);
        if (slot && !slot->Current_Obj) {
            Spawn_Blank_POS = int32_t(s);
            place(*this, Current_Spawn_ID, *slot);
            return;
        }
    }
}

// Fills one given slot and refuses it when occupied, so a merge has to clear it first. OBJ_ID is a
// template index, not an object number; one out of range places template 0.
void GameManager::BT_Add_New_Object(int POS_ID, int OBJ_ID) {
    if (POS_ID < 0 || size_t(POS_ID) >= BOX_OBJ_POS.size()) return;
    Blank_POS_Manager* slot = slot_of(BOX_OBJ_POS[POS_ID]);
    if (!slot || slot->Current_Obj) return;
    const int t = OBJ_ID >= 0 && OBJ_ID < int(currentUseObjects.size()) ? OBJ_ID : 0;
    if (currentUseObjects.empty() || !currentUseObjects[t]) return;
    place(*this, t, *slot);
    _Check_Merge_or_not();
}

void GameManager::_Check_Object_Count() {
    if (BOX_OBJ_POS.empty()) return;
    int count = 0;
    for (auto& s : BOX_OBJ_POS)
        if (auto* slot = slot_of(s); slot && s->active_self() && slot->Box_Cur_Obj_ID > 0) ++count;
    run(hooks.add_object_allowed, count < int(BOX_OBJ_POS.size()));
}

gh::Seq GameManager::Wait_For_FirstObject_DefaultADD() {
    co_await gh::wait(0.2);
    BT_Add_New_Object();
}

void GameManager::Set_Current_Drag_CrunchObj(gh::SceneObject& crunch) {
    if (rootSliceObject) crunch.set_parent(rootSliceObject.get());
    // Held weakly, a gone object's memory stays while its entry does: drop those first.
    std::erase_if(currentCrushObject, [](const ObjRef& r) { return !r; });
    currentCrushObject.push_back(crunch.ref());
    // Stays 0 when the object has no DraggingObject or its itemIndex is outside objectSpec; the
    // reward then rests on the flat 200 alone.
    int32_t c = 0;
    if (auto* d = crunch.get<DraggingObject>();
        d && d->itemIndex >= 0 && size_t(d->itemIndex) < data.objectSpec.size())
        c = data.objectSpec[d->itemIndex].crushCoins;
    const float bonus = data.gold == 2.0f ? 0.0f : std::abs(data.gold * float(c) / 100.0f);
    const float income = prefs().get_float("UPG_INCOME");
    // With crushCoins 40, gold 5 and income 1, bonus is 2 and the reward (2 + 40) * 2 + 200 = 284;
    // gold of exactly 2 drops the bonus and gives 280.
    const float reward = float(truncate_amount(income * ((bonus + float(c)) * 2.0f + 200.0f)));
    if (CurshCoinShowUi)
        if (auto* holder = CurshCoinShowUi->child(1))
            if (auto* label = holder->get<gh::Label>())
                label->text = AbbrevationUtility::AbbreviateNumber(reward);
    crushCoinReward = reward;
    start_sequence(Wait_Coin_Inc(reward));
}

// ---- merging ----------------------------------------------------------------------------------

void GameManager::_Check_Merge_or_not() {
    if (BOX_OBJ_POS.empty()) return;
    size_t i, j;
    Merge_BTN_Check(find_pair(BOX_OBJ_POS, i, j));
}

void GameManager::Merge_BTN_Check(bool IS_enable) {
    run(hooks.merge_allowed, IS_enable);
}

void GameManager::BT_Merge_Same_Object() {
    size_t i, j;
    if (!find_pair(BOX_OBJ_POS, i, j)) return;
    // IS_TAP_Enable is true while a merge runs, so a second tap during the 0.2 s wait cannot start
    // another one.
    if (IS_TAP_Enable) return;
    Merge_BTN_Check(false);
    start_sequence(
        Wait_For_Merge(BOX_OBJ_POS[i], BOX_OBJ_POS[j], slot_of(BOX_OBJ_POS[i])->Box_Cur_Obj_ID));
    IS_TAP_Enable = true;
}

// AA keeps its object through the wait while BB is emptied first. Target_A is the pair's object
// number, which as a template index is the next one: two objects numbered 3 come from template 2,
// and template 3 replaces them as number 4.
gh::Seq GameManager::Wait_For_Merge(ObjRef AA, ObjRef BB, int Target_A) {
    if (auto* b = slot_of(BB)) b->Merge_to_Reset();
    co_await gh::wait(0.2);
    // A pair from the last template has no next one: with 5 templates, number 5 turns into index
    // 1, and spawning goes back to 1 too.
    if (Target_A >= int(currentUseObjects.size())) {
        Target_A = 1;
        Current_Spawn_ID = 1;
        prefs().set_int("Current_Spawn_ID_SAVE", 1);
    }
    if (auto* a = slot_of(AA)) a->Merge_Selected_Object_Apply(Target_A);
    // Spawning follows the highest merge and is not lowered here: index 2 rises to 3, index 4
    // stays.
    if (Current_Spawn_ID <= Target_A) {
        Current_Spawn_ID = Target_A;
        prefs().set_int("Current_Spawn_ID_SAVE", Target_A);
    }
    _Check_Merge_or_not();
    _Check_Object_Count();
    IS_TAP_Enable = false;
}
