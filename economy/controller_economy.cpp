// The controller's economy operations: the not-enough-coins dialog and the placeable objects.
// Levels, the shop and the stats answer with nothing until they are built.
#include "economy/controller_economy.h"

#include "core/game_manager.h"
#include "economy/upgrade_manage.h"
#include "objects/dragging_object.h"

void join_economy(GameManager& gm) {
    auto& h = gm.hooks;
    h.created.push_back(&GameManager::LVL_Target_SET);
    h.record_ready.push_back(&GameManager::getDetailsObject);
    h.record_ready.push_back(&GameManager::getShrederObject);
    h.record_ready.push_back(&GameManager::getUpgradeSpPwGl);
    h.record_ready.push_back(&GameManager::addUnlockObjects);
    h.upgrades_stale.push_back([](GameManager&) {
        if (Upgrade_Manage::instance) Upgrade_Manage::instance->Check_UPG_Progress_And_Price_TXT();
    });
    h.add_object_allowed.push_back([](GameManager&, bool on) {
        if (Upgrade_Manage::instance && Upgrade_Manage::instance->BTN_Add_Object)
            Upgrade_Manage::instance->BTN_Add_Object->interactable = on;
    });
    h.merge_allowed.push_back([](GameManager&, bool on) {
        if (Upgrade_Manage::instance && Upgrade_Manage::instance->BTN_Merge_Object)
            Upgrade_Manage::instance->BTN_Merge_Object->interactable = on;
    });
}

void GameManager::Show_NotEnoughCoin_Dialog() {
    set_shown(popUpRoot, true);
    set_shown(noEnoughCoins, true);
}

void GameManager::LVL_Target_SET() {}
void GameManager::getDetailsObject() {}
void GameManager::getShrederObject() {}
void GameManager::getUpgradeSpPwGl() {}

void GameManager::addUnlockObjects() {
    currentUseObjects.clear();
    for (size_t i = 0; i < breakAbleObject.size(); ++i) {
        if (!breakAbleObject[i]) continue;
        if (auto* d = breakAbleObject[i]->get<DraggingObject>()) d->itemIndex = int32_t(i);
        currentUseObjects.push_back(breakAbleObject[i]);
    }
}
