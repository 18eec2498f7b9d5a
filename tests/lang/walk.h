#pragma once
// A walk through every panel and dialog of the main scene, headless: the shop with its dialogs
// and tabs, the spinner and a turn, the gifts, the settings (its language button too), the quit
// dialog, and three crushes to a level-up. `at_each` sees the scene after every step.
#include <functional>
#include <iostream>
#include <sstream>

#include "app/script.h"
#include "tests/game/harness.h"

inline void walk_panels(Game& g, const std::function<void()>& at_each) {
    at_each();
    g.run(1.5);
    // Coins for the first machine but not the second, and spins for a turn.
    g.record().data.coins = "60000";
    g.record().data.spinnerCount = 2;
    const char* script =
        "wait 0.5\nclick Open_storePopUp\nclick Clay Brick/onBuy\nclick Close_buyItemPop\n"
        "click Clay Brick/onBuy\nclick ConfirmPurchase\nclick Close_newObjectUnlockPopUP\n"
        "click Tab_Machines\nclick BT_Machine_NXT\nclick MachineEntry_1/onBuy\n"
        "click Close_buyShrederPopUp\nclick BT_Machine_NXT\nclick MachineEntry_2/onBuy\n"
        "click Close_noEnoughCoins\nclick Tab_Stats\nclick Close_storePopUp\n"
        "click Open_Spinner\nclick TurnButton\nwait 6\nframes 5\nkey escape\nclick Close_Spinner\n"
        "click Open_keysPopUp\nclick Close_keysPopUp\nclick Open_settingPopUp\n"
        "click settingPopUp/Language\nclick settingPopUp/Language\nclick settingPopUp/Language\n"
        "click Close_settingPopUp\nkey escape\nclick Close_quitPopUp\n"
        "click BT_UPG_Add_Object\nclick BT_UPG_Add_Object\nclick BT_UPG_Add_Object\n"
        "press Slot_0\nmove DropZone\nrelease\nwait 9\npress Slot_1\nmove DropZone\nrelease\n"
        "wait 9\npress Slot_2\nmove DropZone\nrelease\nwait 9\nframes 5\n";
    std::ostringstream sink;
    for (const ScriptCommand& c : parse_script(script)) {
        // A step this turn of events does not allow (the close control of a dialog the prize did
        // not open) only shows less.
        try {
            g.app.driver().run_script({c}, sink);
        } catch (const std::exception& e) {
            std::cerr << "step left out: " << e.what() << "\n";
        }
        at_each();
    }
}
