// Unlocks: the free unlock, the placeable template list and the new-object dialog.
#include <gtest/gtest.h>

#include "game/dragging/dragging_object.h"
#include "tests/economy/economy_fixture.h"

// The free unlock takes its object from the shop's chosen_object, marks it bought, makes it
// current, saves and opens the dialog, all without touching the purse. The tests set chosen_object
// by hand in place of an offer and then call take_free_object. Others check that the machine is
// emptied and that the list of placeable templates can be rebuilt from the catalogue.
TEST(Unlocks, AFreeUnlockBuysTheObjectForNothingMakesItCurrentAndShowsIt) {
    Started g(1234);
    ASSERT_FALSE(g.record().data.objectSpec[7].isPurchase);
    g.shop().chosen_object = 7;
    g.levels().take_free_object();
    EXPECT_TRUE(g.record().data.objectSpec[7].isPurchase);
    EXPECT_EQ(g.record().data.currentObject, 7);
    EXPECT_EQ(g.coins(), 1234);
    EXPECT_TRUE(g.saved()["objectSpec"][7]["isPurchase"].get<bool>());
    EXPECT_EQ(g.saved()["currentObject"], 7);
    EXPECT_TRUE(g.shown("popUpRoot"));
    EXPECT_TRUE(g.shown("newObjectUnlockPopUP"));
    EXPECT_TRUE(g.unlocks().previews[7]->active_self());
    EXPECT_EQ(g.unlocks().title->text, g.record().data.objectSpec[7].objName);

    // Unlocking it again keeps it bought and opens the dialog again.
    g.unlocks().show_new_object(1);
    // The argument is an operation and not an object index: 1 takes down the preview of object 7.
    EXPECT_FALSE(g.unlocks().previews[7]->active_self());
    g.levels().take_free_object();
    EXPECT_TRUE(g.record().data.objectSpec[7].isPurchase);
    EXPECT_TRUE(g.unlocks().previews[7]->active_self());
}

TEST(Unlocks, BeforeAnyOfferTheFreeUnlockIsObjectZero) {
    Started g;
    // Object 0 is normally owned from the start, so it is locked first; otherwise the check below
    // would hold without any unlock.
    g.record().data.objectSpec[0].isPurchase = false;
    g.levels().take_free_object();
    EXPECT_TRUE(g.record().data.objectSpec[0].isPurchase);
    EXPECT_EQ(g.record().data.currentObject, 0);
}

TEST(Unlocks, TheFreeUnlockEmptiesTheMachine) {
    Started g;
    g.game.drag("Slot_0");
    g.game.run(0.5);
    // Makes sure something really is in the machine, so that the empty result below means
    // something.
    ASSERT_GT(g.machine().contents_root->child_count(), 0u);
    g.shop().chosen_object = 3;
    g.levels().take_free_object();
    // Destroyed objects are only marked at first and leave at the end of the frame, so one frame
    // must pass before counting.
    g.game.frames(1);
    EXPECT_EQ(g.machine().contents_root->child_count(), 0u);
}

TEST(Unlocks, TheTemplateListHoldsEveryTemplateInOrderWithItsIndex) {
    Started g;
    // The indices are spoiled on purpose, which shows that the refresh writes them and does not
    // rely on old values.
    for (auto& t : g.slots().catalogue)
        t->get<DraggingObject>()->item_index = -1;
    g.slots().placeable.clear();
    g.slots().refresh_placeable();
    ASSERT_EQ(g.slots().placeable.size(), g.slots().catalogue.size());
    for (size_t i = 0; i < g.slots().catalogue.size(); ++i) {
        // Compares addresses: the list must hold the templates themselves, not copies.
        EXPECT_EQ(g.slots().placeable[i].get(), g.slots().catalogue[i].get());
        EXPECT_EQ(g.slots().catalogue[i]->get<DraggingObject>()->item_index, int32_t(i));
    }
}

TEST(Unlocks, TheDialogOperationIgnoresOtherValues) {
    Started g;
    // Object index and argument are both 2, so code that mistook the operation for an index would
    // show this very preview and fail.
    g.record().data.currentObject = 2;
    g.unlocks().show_new_object(2);
    EXPECT_FALSE(g.shown("popUpRoot"));
    EXPECT_FALSE(g.unlocks().previews[2]->active_self());
}
