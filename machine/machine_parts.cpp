#include "machine/machine_parts.h"

#include "core/game_manager.h"

void Rotate_OBJ_X::start() {
    angle = object().local_euler();
}

void Rotate_OBJ_X::fixed_update() {
    if (Left)
        angle.x += Value;
    else if (right)
        angle.x -= Value;
    else
        return;
    object().set_local_euler(angle);
}

void TAP_TAP_to_speedUP_Manager::start() {
    start_sequence(Wait_For_RESET_speed());
}

// The time scale is kept in single precision as the game always computed it, so six taps land
// just above 1.6 and six steps down land on exactly 1.
void TAP_TAP_to_speedUP_Manager::BT_Tap_To_Speed_Inc() {
    Tap_timeCount = float(engine().time().time);
    IS_TAP_TAP = true;
    const float scale = float(engine().time_scale());
    if (scale < 1.6f) {
        engine().set_time_scale(scale + 0.1f);
        CurrentTAP = float(engine().time_scale()) - 1.0f;
    }
}

gh::Seq TAP_TAP_to_speedUP_Manager::Wait_For_RESET_speed() {
    co_await gh::wait(1);
    if (float(engine().time().time) > Tap_timeCount + 0.8f && IS_TAP_TAP) {
        IS_TAP_TAP = false;
        start_sequence(Slow_Speed_Slow());
    }
    start_sequence(Wait_For_RESET_speed());
}

gh::Seq TAP_TAP_to_speedUP_Manager::Slow_Speed_Slow() {
    co_await gh::wait(0.5);
    const float scale = float(engine().time_scale());
    if (float(engine().time().time) > Tap_timeCount + 0.8f && scale > 1.0f) {
        engine().set_time_scale(scale - 0.1f);
        CurrentTAP = float(engine().time_scale()) - 1.0f;
        start_sequence(Slow_Speed_Slow());
    }
}

// ---- the machine browser and the crush check (controller methods) ----------------------------

void GameManager::show_machine_entry(int id) {
    for (size_t i = 0; i < All_Machine_Obj.size(); ++i) {
        set_shown(All_Machine_Obj[i], false);
        if (i < all_M_dots.size()) set_shown(all_M_dots[i], false);
    }
    if (id >= 0 && size_t(id) < All_Machine_Obj.size()) set_shown(All_Machine_Obj[id], true);
    if (id >= 0 && size_t(id) < all_M_dots.size()) set_shown(all_M_dots[id], true);
}

// The browser is a ring: past the last entry comes the first, before the first the last.
void GameManager::BT_Machine_NXT() {
    const int n = int(All_Machine_Obj.size());
    if (n == 0) return;
    machine_id = machine_id >= n - 1 ? 0 : machine_id + 1;
    show_machine_entry(machine_id);
    CheckMachine_Rotation();
}

void GameManager::BT_Machine_Prev() {
    const int n = int(All_Machine_Obj.size());
    if (n == 0) return;
    machine_id = machine_id <= 0 ? n - 1 : machine_id - 1;
    show_machine_entry(machine_id);
    CheckMachine_Rotation();
}

void GameManager::CheckMachine_Rotation() {
    if (!Machine_Main_Object) return;
    Machine_Main_Object->set_local_euler(
        gh::Vec3(0, data.currentShredMachine == 1 ? -41.0f : -90.0f, 0));
}
