// Unlocks: the free unlock, the placeable template list and the new-object dialog.
#include <gtest/gtest.h>

#include "objects/dragging_object.h"
#include "tests/economy/economy_fixture.h"

TEST(Unlocks, AFreeUnlockBuysTheObjectForNothingMakesItCurrentAndShowsIt) {
    Started g(1234);
    GameManager& gm = g.gm();
    ASSERT_FALSE(gm.data.objectSpec[7].isPurchase);
    gm.objectCounter = 7;
    gm.Free_Object_Unlock();
    EXPECT_TRUE(gm.data.objectSpec[7].isPurchase);
    EXPECT_EQ(gm.data.currentObject, 7);
    EXPECT_EQ(g.coins(), 1234);
    EXPECT_TRUE(g.saved()["objectSpec"][7]["isPurchase"].get<bool>());
    EXPECT_EQ(g.saved()["currentObject"], 7);
    EXPECT_TRUE(g.shown("popUpRoot"));
    EXPECT_TRUE(g.shown("newObjectUnlockPopUP"));
    EXPECT_TRUE(gm.previewPurchaseModel[7]->active_self());
    EXPECT_EQ(gm.objectUnlockTitle->text, gm.data.objectSpec[7].objName);

    // Unlocking it again keeps it bought and opens the dialog again.
    gm.ShowNewObjectUnlock(1);
    EXPECT_FALSE(gm.previewPurchaseModel[7]->active_self());
    gm.Free_Object_Unlock();
    EXPECT_TRUE(gm.data.objectSpec[7].isPurchase);
    EXPECT_TRUE(gm.previewPurchaseModel[7]->active_self());
}

TEST(Unlocks, BeforeAnyOfferTheFreeUnlockIsObjectZero) {
    Started g;
    g.gm().data.objectSpec[0].isPurchase = false;
    g.gm().Free_Object_Unlock();
    EXPECT_TRUE(g.gm().data.objectSpec[0].isPurchase);
    EXPECT_EQ(g.gm().data.currentObject, 0);
}

TEST(Unlocks, TheFreeUnlockEmptiesTheMachine) {
    Started g;
    g.game.drag("Slot_0");
    g.game.run(0.5);
    ASSERT_GT(g.gm().rootSliceObject->child_count(), 0u);
    g.gm().objectCounter = 3;
    g.gm().Free_Object_Unlock();
    g.game.frames(1);
    EXPECT_EQ(g.gm().rootSliceObject->child_count(), 0u);
}

TEST(Unlocks, TheTemplateListHoldsEveryTemplateInOrderWithItsIndex) {
    Started g;
    GameManager& gm = g.gm();
    for (auto& t : gm.breakAbleObject)
        t->get<DraggingObject>()->itemIndex = -1;
    gm.currentUseObjects.clear();
    gm.addUnlockObjects();
    ASSERT_EQ(gm.currentUseObjects.size(), gm.breakAbleObject.size());
    for (size_t i = 0; i < gm.breakAbleObject.size(); ++i) {
        EXPECT_EQ(gm.currentUseObjects[i].get(), gm.breakAbleObject[i].get());
        EXPECT_EQ(gm.breakAbleObject[i]->get<DraggingObject>()->itemIndex, int32_t(i));
    }
}

TEST(Unlocks, TheDialogOperationIgnoresOtherValues) {
    Started g;
    GameManager& gm = g.gm();
    gm.data.currentObject = 2;
    gm.ShowNewObjectUnlock(2);
    EXPECT_FALSE(g.shown("popUpRoot"));
    EXPECT_FALSE(gm.previewPurchaseModel[2]->active_self());
}
