// The controller's unlocks: the free unlock a level-up offers, the list of templates the slots
// are filled from, and the new-object dialog with the object's preview model.
#include "core/game_manager.h"
#include "objects/dragging_object.h"

void GameManager::Free_Object_Unlock() {
    if (objectCounter < 0 || size_t(objectCounter) >= data.objectSpec.size()) return;
    data.currentObject = objectCounter;
    data.objectSpec[objectCounter].isPurchase = true;
    SaveJsonData();
    SetUISpecification();
    addUnlockObjects();
    ShowNewObjectUnlock(0);
    deleteCurrentObject();
}

// Every template goes in, bought or not, in catalogue order; each learns its own index.
void GameManager::addUnlockObjects() {
    currentUseObjects.clear();
    for (size_t i = 0; i < breakAbleObject.size(); ++i) {
        if (!breakAbleObject[i]) continue;
        if (auto* d = breakAbleObject[i]->get<DraggingObject>()) d->itemIndex = int32_t(i);
        currentUseObjects.push_back(breakAbleObject[i]);
    }
}

void GameManager::ShowNewObjectUnlock(int value) {
    const int32_t i = data.currentObject;
    const bool valid = i >= 0 && size_t(i) < previewPurchaseModel.size();
    if (value == 0) {
        set_shown(popUpRoot, true);
        set_shown(newObjectUnlockPopUP, true);
        if (valid) set_shown(previewPurchaseModel[i], true);
        if (objectUnlockTitle && i >= 0 && size_t(i) < data.objectSpec.size())
            objectUnlockTitle->text = data.objectSpec[i].objName;
    } else if (value == 1) {
        if (valid) set_shown(previewPurchaseModel[i], false);
    }
}
