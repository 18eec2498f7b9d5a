// The controller's machine operations. The crush check: once an object has touched a knife,
// everything in the machine is destroyed 7 s after a pass finds it; the pass that finds the
// machine empty completes the crush. The machine browser and the machine's turn per model.
#include "machine/controller_machine.h"

#include <limits>

#include "core/game_manager.h"
#include "objects/dragging_object.h"
#include "services/ads.h"
#include "services/sound_manager.h"

void join_machine(GameManager& gm) {
    gm.hooks.machine_shown.push_back(&GameManager::CheckMachine_Rotation);
}

void GameManager::StartCheckChildObject() {
    isStarted = true;
    // The passes are the same whichever call runs them, so one repeating call serves every
    // drop; a call per drop would pile up over a long session.
    if (!is_invoking("CheckChildObject"))
        invoke_repeating([this] { CheckChildObject(); }, 1.0, 0.1, "CheckChildObject");
}

void GameManager::CheckChildObject() {
    chunk.clear();
    if (rootSliceObject)
        for (auto& c : rootSliceObject->children())
            chunk.push_back(c->ref());
    CheckUpList();
}

void GameManager::CheckUpList() {
    if (!isStarted) return;
    for (auto& c : chunk)
        if (c)
            if (auto* d = c->get<DraggingObject>()) d->DestroyObject();
    if (!chunk.empty()) return;
    isStarted = false;
    if (SoundManager::Instance) SoundManager::Instance->StopPlaying();
    // A count edited up to the 32-bit limit stays there instead of wrapping.
    if (data.objectCrushCount < std::numeric_limits<int32_t>::max()) ++data.objectCrushCount;
    SaveJsonData();
    if (data.objectCrushCount >= 10) {
        data.objectCrushCount = 0;
        if (data.totalKeys == 3) {
            data.obtainGiftCount = 0;
        } else if (data.totalKeys <= 2) {
            ++data.totalKeys;
            data.obtainGiftCount = 0;
            BT_Show_Banner_ADS();
        }
        SaveJsonData();
        if (Call_FB_ADS::Instance && Call_FB_ADS::Instance->isInternetAvailable())
            Call_FB_ADS::Instance->BT_Show_Int_ADS();
    }
    run(hooks.crush_done);
}

void GameManager::deleteCurrentObject() {
    set_shown(CurshCoinShowUi, false);
    if (rootSliceObject)
        for (auto& c : std::vector<std::shared_ptr<gh::SceneObject>>(rootSliceObject->children()))
            engine().destroy(*c);
}

bool GameManager::IS_Machine_Start() const {
    return rootSliceObject && rootSliceObject->child_count() > 0;
}

// ---- the machine browser ----------------------------------------------------------------------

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
