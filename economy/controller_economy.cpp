// Where economy/ joins the controller. Its operations are defined beside this file: stats in
// controller_stats.cpp, the shop in controller_shop.cpp, unlocks in controller_unlocks.cpp and
// levels in controller_levels.cpp.
#include "economy/controller_economy.h"

#include "core/game_manager.h"
#include "economy/level_up_offer.h"
#include "economy/upgrade_manage.h"

void join_economy(GameManager& gm) {
    auto& h = gm.hooks;
    h.created.push_back(&GameManager::LVL_Target_SET);
    h.record_ready.push_back(&GameManager::getDetailsObject);
    h.record_ready.push_back(&GameManager::getShrederObject);
    h.record_ready.push_back(&GameManager::getUpgradeSpPwGl);
    h.record_ready.push_back(&GameManager::addUnlockObjects);
    // Whoever builds the key-won dialog, closing it checks the level again.
    h.record_ready.push_back([](GameManager& g) {
        if (g.winKeyPopUp && !g.winKeyPopUp->get<CheckLevelOnClose>())
            g.winKeyPopUp->add<CheckLevelOnClose>();
    });
    // Every completed crush counts toward the level, and the level is checked right away.
    h.crush_done.push_back([](GameManager& g) {
        ++g.Current_Crush_count;
        g.Check_LVL_UP();
    });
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
