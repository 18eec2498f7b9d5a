// Levels played through the machine: completed crushes count toward the target, the level-up
// dialog offers an object, and the continue button starts the next level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "game/dragging/slot.h"
#include "platform/storage/prefs.h"
#include "tests/economy/economy_fixture.h"

namespace {

std::string text(Started& g, const std::string& name) {
    return g.game.find(name).get<gh::Label>()->text;
}

// Drops the object on slot 0 (placing one first if it is empty) and waits until the machine
// has crushed it.
void crush_one(Started& g) {
    auto* slot = g.slots().slots[0]->get<Slot>();
    if (slot->object_number == 0) g.slots().add_object();
    ASSERT_NE(slot->object_number, 0);
    g.game.drag("Slot_0");
    for (int f = 0; f < 20 * 60 && (f < 60 || g.machine().running); ++f)
        g.game.frames(1);
    ASSERT_FALSE(g.machine().running);
}

}  // namespace

TEST(Levels, TenCrushesThroughTwoLevelUpsAndTheNextLevel) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    Started g;
    auto& app = g.game.app;
    auto& prefs = g.game.app.prefs();
    EXPECT_EQ(text(g, "LVL_TXT"), "Level 1");
    EXPECT_EQ(g.levels().target, 3);
    EXPECT_FALSE(g.shown("LVL_UP_Dialog_Obj"));
    EXPECT_THROW(app.driver().click("BT_LVL_UP"), ScriptError);  // nothing to continue from

    // Targets 3 and 4 from the content: crushes 3 and 7 open the dialog.
    const int opens_after[] = {3, 7};
    int crushes = 0;
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        const int level_start = crushes;
        while (crushes < opens_after[level]) {
            EXPECT_FALSE(g.shown("LVL_UP_Dialog_Obj")) << crushes;
            // The HUD shows how far the level has come toward its target.
            EXPECT_EQ(text(g, "LVL_PROGRESS_TXT"), std::to_string(crushes - level_start) + "/" +
                                                       std::to_string(g.levels().target));
            crush_one(g);
            ++crushes;
            g.game.frames(1);
        }
        EXPECT_TRUE(g.shown("LVL_UP_Dialog_Obj"));
        EXPECT_EQ(text(g, "LVL_PROGRESS_TXT"),
                  std::to_string(g.levels().target) + "/" + std::to_string(g.levels().target));
        EXPECT_EQ(prefs.get_int("CURRENT_DISPLAY_LVL"), level + 1);
        EXPECT_EQ(prefs.get_int("CURRENT_LVL_NEW_OBJ"), level + 1);
        EXPECT_EQ(g.shop().chosen_object, 4 + level);
        EXPECT_EQ(text(g, "LVL_TXT"), "Level " + std::to_string(level + 1));  // until continued
        g.game.frames(1);
        EXPECT_EQ(text(g, "LevelUpOffer"),
                  "Free object: " + g.record().data.objectSpec[4 + level].objName);
        if (level == 0) {
            // The offer, unlocked free from the dialog.
            const int before = g.coins();
            app.driver().click("Free_Object_Unlock");
            EXPECT_TRUE(g.saved()["objectSpec"][4]["isPurchase"].get<bool>());
            EXPECT_EQ(g.saved()["currentObject"], 4);
            EXPECT_EQ(g.coins(), before);
            EXPECT_TRUE(g.shown("newObjectUnlockPopUP"));
            EXPECT_EQ(text(g, "objectUnlockTitle"), g.record().data.objectSpec[4].objName);
            app.driver().click("Close_newObjectUnlockPopUP");
        }
        app.driver().click("BT_LVL_UP");
        EXPECT_FALSE(g.shown("LVL_UP_Dialog_Obj"));
        EXPECT_EQ(text(g, "LVL_TXT"), "Level " + std::to_string(level + 2));
        EXPECT_EQ(g.levels().crushes, 0);
    }
    // Three more crushes of the third level's five leave it open.
    while (crushes < 10) {
        crush_one(g);
        ++crushes;
    }
    EXPECT_FALSE(g.shown("LVL_UP_Dialog_Obj"));
    EXPECT_EQ(g.levels().crushes, 3);
    EXPECT_EQ(g.levels().target, 5);
    EXPECT_EQ(g.saved()["totalKeys"], 1);  // the tenth crush's key came as well
    unsetenv("GRINDHALL_OFFLINE");
}

TEST(Levels, TheKeyWonDialogHoldsTheLevelUpAndClosingItChecksAgain) {
    TempDir d;
    Game game(d.path());
    // A key-won dialog on the dialog layer, as the spinner shows it.
    if (!game.levels().blocking_dialog)
        game.levels().blocking_dialog =
            game.scene().create("KeyWon", game.dialogs().layer.get()).ref();
    game.run(0.5);
    set_shown(game.dialogs().layer, true);
    set_shown(game.levels().blocking_dialog, true);
    game.levels().crushes = game.levels().target;
    game.levels().check_level_up();
    EXPECT_FALSE(game.find("LVL_UP_Dialog_Obj").active_self());
    set_shown(game.levels().blocking_dialog, false);  // closing it runs the check
    EXPECT_TRUE(game.find("LVL_UP_Dialog_Obj").active_self());
    // Once open, a second check changes nothing more.
    game.levels().check_level_up();
    EXPECT_EQ(game.app.prefs().get_int("CURRENT_DISPLAY_LVL"), 1);
}

TEST(Levels, TargetsPastTheFifthLevelAreFourToSixAndOffersCycleEveryTwentyOneLevels) {
    Started g;
    auto& prefs = g.game.app.prefs();
    std::set<int> seen;
    for (int up = 0; up < 21; ++up) {
        g.levels().crushes = g.levels().target;
        g.levels().check_level_up();
        ASSERT_TRUE(g.levels().dialog_open);
        EXPECT_EQ(g.shop().chosen_object, 4 + up);
        g.levels().next_level();
        if (prefs.get_int("CURRENT_DISPLAY_LVL") >= 5) seen.insert(g.levels().target);
    }
    EXPECT_EQ(prefs.get_int("CURRENT_LVL_NEW_OBJ"), 0);
    g.levels().crushes = g.levels().target;
    g.levels().check_level_up();
    EXPECT_EQ(g.shop().chosen_object, 4);
    EXPECT_EQ(seen, (std::set<int>{4, 5, 6}));
    EXPECT_EQ(text(g, "LVL_TXT"), "Level 22");
}

// A restart with the level-up dialog up shows it again with the same free object (the stored
// level was advanced as it opened, and is not advanced twice); once continued, a restart starts
// the next level without it.
TEST(Levels, ARestartWithTheDialogUpKeepsItsFreeObjectOnOffer) {
    TempDir d;
    {
        Game g(d.path());
        g.run(0.5);
        g.levels().crushes = g.levels().target;
        g.levels().check_level_up();
        ASSERT_TRUE(g.find("LVL_UP_Dialog_Obj").active_self());
    }
    auto text_of = [](Game& g, const char* name) { return g.find(name).get<gh::Label>()->text; };
    {
        Game g(d.path());
        g.run(0.5);
        EXPECT_TRUE(g.find("LVL_UP_Dialog_Obj").active_self());
        EXPECT_EQ(g.shop().chosen_object, 4);
        EXPECT_EQ(text_of(g, "LevelUpOffer"),
                  "Free object: " + g.record().data.objectSpec[4].objName);
        EXPECT_EQ(text_of(g, "LVL_TXT"), "Level 1") << "until continued";
        EXPECT_EQ(text_of(g, "LVL_PROGRESS_TXT"), "4/4");
        EXPECT_EQ(g.app.prefs().get_int("CURRENT_DISPLAY_LVL"), 1);
        EXPECT_EQ(g.app.prefs().get_int("CURRENT_LVL_NEW_OBJ"), 1);
        // Played on under the dialog, the level is not counted up again.
        g.levels().crushes += 3;
        g.levels().check_level_up();
        EXPECT_EQ(g.app.prefs().get_int("CURRENT_DISPLAY_LVL"), 1);
        g.app.driver().click("Free_Object_Unlock");
        EXPECT_EQ(g.record().data.currentObject, 4);
        EXPECT_TRUE(g.record().data.objectSpec[4].isPurchase);
        g.app.driver().click("Close_newObjectUnlockPopUP");
        g.frames(1);
        EXPECT_FALSE(g.find("Free_Object_Unlock").get<gh::Button>()->interactable)
            << "a taken offer has nothing more to give";
        g.app.driver().click("BT_LVL_UP");
        EXPECT_FALSE(g.find("LVL_UP_Dialog_Obj").active_self());
        EXPECT_EQ(text_of(g, "LVL_TXT"), "Level 2");
        EXPECT_FALSE(g.app.prefs().has("LVL_UP_FREE_OBJ"));
    }
    Game g(d.path());
    g.run(0.5);
    EXPECT_FALSE(g.find("LVL_UP_Dialog_Obj").active_self());
    EXPECT_EQ(g.find("LVL_TXT").get<gh::Label>()->text, "Level 2");
    EXPECT_EQ(g.levels().target, 4);
    EXPECT_EQ(text_of(g, "LVL_PROGRESS_TXT"), "0/4");
}

// A noted offer that is no object of the catalogue is dropped: the stored level starts as usual.
TEST(Levels, ANotedOfferOutsideTheCatalogueIsDropped) {
    for (int offer : {-1, 100000}) {
        SCOPED_TRACE(offer);
        TempDir d;
        { Game(d.path()).run(0.2); }
        d.write("prefs.json",
                R"({"CURRENT_DISPLAY_LVL":1,"LVL_UP_FREE_OBJ":)" + std::to_string(offer) + "}");
        Game g(d.path());
        g.run(0.5);
        EXPECT_FALSE(g.find("LVL_UP_Dialog_Obj").active_self());
        EXPECT_EQ(g.find("LVL_TXT").get<gh::Label>()->text, "Level 2");
        EXPECT_FALSE(g.app.prefs().has("LVL_UP_FREE_OBJ"));
    }
}
