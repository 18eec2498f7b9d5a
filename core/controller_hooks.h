#pragma once
// The moments where the game folders above core join the controller. Core announces them and
// never names a higher folder; each folder adds its steps once, in its `join_*` function
// (objects/controller_objects.h, machine/controller_machine.h, economy/controller_economy.h),
// which the scene calls when it builds the controller. Steps of one moment run in the order
// they were added. A new subsystem that needs the controller's first frame or a change it makes
// adds a step here instead of core calling up into it.
#include <functional>
#include <vector>

class GameManager;

struct ControllerHooks {
    // A step may be a member of the controller (`&GameManager::addUnlockObjects`) or any call.
    using Step = std::function<void(GameManager&)>;
    using Switch = std::function<void(GameManager&, bool)>;

    std::vector<Step> created;               // the end of creation: the level targets
    std::vector<Step> record_ready;          // first frame, record read and settings applied: shop,
                                             // stats, unlocks
    std::vector<Step> machine_shown;         // the machine in use is shown (first frame, a coin
                                             // refresh that changes the model): it turns to face
    std::vector<Step> first_frame_done;      // the last step of the first frame: the first object
    std::vector<Step> crush_done;            // a crush is complete (counted, keys given): the
                                             // level's crush count
    std::vector<Step> upgrades_stale;        // coins came in or a slot was freed: the upgrade panel
                                             // prices itself again
    std::vector<Switch> add_object_allowed;  // whether a slot is free for one more object
    std::vector<Switch> merge_allowed;       // whether a merge may be started now
};
