// One dialog at a time, and the back key over dialogs and panels, headless through the driver.
#include <gtest/gtest.h>

#include "game/base/find.h"
#include "game/dialogs/dialogs.h"
#include "game/dragging/slot.h"
#include "game/levels/levels.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui_system.h"
#include "tests/game/harness.h"

namespace {

// The dialogs shown on the dialog layer now.
std::vector<std::string> open_dialogs(Game& g) {
    std::vector<std::string> names;
    gh::SceneObject& layer = g.find("popUpRoot");
    for (const auto& child : layer.children())
        if (child->active_self()) names.push_back(child->name());
    return names;
}

void show_directly(Game& g, const std::string& name) {
    g.find(name).set_active(true);
}

TEST(DialogStack, BackOnTheFirstRunsDailyRewardClosesItAndOpensNothingUnderIt) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    // The harness's games have no time answer; the control opens the dialog a first run shows.
    g.app.driver().click("Open_dailyRewardPopUp");
    g.frames(1);
    ASSERT_EQ(open_dialogs(g), std::vector<std::string>{"dailyRewardPopUp"});
    const auto coins = g.record().data.coins;
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_TRUE(open_dialogs(g).empty());
    EXPECT_FALSE(g.find("popUpRoot").active_self());
    EXPECT_EQ(g.record().data.coins, coins) << "closing by key claims nothing";
    // With nothing open, back asks to quit, alone on the layer; back again stays.
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"quitPopUp"});
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_TRUE(open_dialogs(g).empty());
    EXPECT_FALSE(g.find("popUpRoot").active_self());
}

TEST(DialogStack, DialogsShownTogetherShowOneAtATimeInOrder) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    // The prize over the shop's refusal, as a spinner's turn and a purchase may ask for both:
    // the first shown stays, the second waits for it, and one Collect closes only the top.
    show_directly(g, "noEnoughCoins");
    g.frames(1);
    show_directly(g, "winKeyPopUp");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"noEnoughCoins"});
    EXPECT_EQ(g.dialogs().waiting(), 1u);
    g.app.driver().click("Close_noEnoughCoins");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"winKeyPopUp"});
    EXPECT_TRUE(g.find("popUpRoot").active_self());
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_TRUE(open_dialogs(g).empty());
    EXPECT_FALSE(g.find("popUpRoot").active_self());
    // Asked for through the stack: the same order.
    Dialogs& dialogs = g.dialogs();
    dialogs.open(g.find("speedPopUp").ref());
    dialogs.open(g.find("energeyPopUp").ref());
    dialogs.open(g.find("energeyPopUp").ref());  // asked twice, waits once
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"speedPopUp"});
    EXPECT_EQ(dialogs.waiting(), 1u);
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"energeyPopUp"});
}

TEST(DialogStack, NoDialogStaysOpenOnAHiddenLayer) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.app.driver().key("escape");
    ASSERT_EQ(open_dialogs(g), std::vector<std::string>{"quitPopUp"});
    // Something hides the layer alone: the quit dialog on it is closed with it ...
    g.find("popUpRoot").set_active(false);
    g.frames(1);
    EXPECT_FALSE(g.find("quitPopUp").active_self());
    // ... and does not come back under the next dialog.
    g.dialogs().show_not_enough_coins();
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"noEnoughCoins"});
}

TEST(DialogStack, BackOnTheLevelUpNeitherClosesItNorAsksToQuit) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    set_shown(g.levels().dialog, true);
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_TRUE(shown(g.levels().dialog));
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"LVL_UP_Dialog_Obj"});
    EXPECT_TRUE(g.find("popUpRoot").active_self());
}

// A prize dialog as the spinner shows it: the layer and the dialog, directly.
void show_prize(Game& g, const std::string& name) {
    set_shown(g.dialogs().layer, true);
    show_directly(g, name);
}

void reach_level_target(Game& g) {
    g.levels().crushes = g.levels().target;
    g.levels().check_level_up();
}

TEST(DialogStack, APrizeArrivingOverTheLevelUpShowsAloneAndHandsBackToIt) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    reach_level_target(g);
    g.frames(1);
    ASSERT_EQ(open_dialogs(g), std::vector<std::string>{"LVL_UP_Dialog_Obj"});
    // Play goes on under the level-up: nothing is dimmed and a drag reaches the table.
    g.run(0.3);
    EXPECT_EQ(g.find("popUpRoot").get<gh::Image>()->color.a, 0.0f);
    gh::SceneObject* object = g.slots().slots[0]->get<Slot>()->held.get();
    ASSERT_NE(object, nullptr);
    g.drag("Slot_0");
    EXPECT_EQ(object->parent(), g.machine().contents_root.get())
        << "the drop under the level-up did not reach the machine";
    // A prize goes over it: the prize alone shows, the level-up waits.
    show_prize(g, "speedPopUp");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"speedPopUp"});
    EXPECT_EQ(g.dialogs().waiting(), 1u);
    EXPECT_TRUE(g.levels().dialog_open);
    g.run(0.3);
    EXPECT_GT(g.find("popUpRoot").get<gh::Image>()->color.a, 0.3f) << "a prize dims the game";
    // Back closes the prize alone; the level-up comes back.
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"LVL_UP_Dialog_Obj"});
    EXPECT_EQ(g.dialogs().waiting(), 0u);
    // Back on it closes nothing and asks nothing: it waits for its answer.
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"LVL_UP_Dialog_Obj"});
    g.app.driver().click("BT_LVL_UP");
    g.frames(1);
    EXPECT_TRUE(open_dialogs(g).empty());
    EXPECT_FALSE(g.find("popUpRoot").active_self());
    EXPECT_EQ(g.find("LVL_TXT").get<gh::Label>()->text, "Level 2");
    EXPECT_FALSE(g.levels().dialog_open);
}

TEST(DialogStack, ALevelUpReachedUnderAPrizeShowsWhenThePrizeCloses) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    show_prize(g, "spinCoinWinPopUp");
    g.frames(1);
    reach_level_target(g);
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"spinCoinWinPopUp"});
    EXPECT_TRUE(g.levels().dialog_open) << "the level is up, its dialog waiting";
    EXPECT_EQ(g.app.prefs().get_int("CURRENT_DISPLAY_LVL"), 1);
    // Back closes the prize alone; the level-up takes its place.
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"LVL_UP_Dialog_Obj"});
    EXPECT_TRUE(g.find("popUpRoot").active_self());
    // Its free object shows over it alone and hands back to it.
    g.app.driver().click("Free_Object_Unlock");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"newObjectUnlockPopUP"});
    EXPECT_EQ(g.record().data.currentObject, 4);
    EXPECT_TRUE(g.record().data.objectSpec[4].isPurchase);
    g.app.driver().click("Close_newObjectUnlockPopUP");
    g.frames(1);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"LVL_UP_Dialog_Obj"});
    g.app.driver().click("BT_LVL_UP");
    g.frames(1);
    EXPECT_TRUE(open_dialogs(g).empty());
    EXPECT_FALSE(g.find("popUpRoot").active_self());
    EXPECT_EQ(g.find("LVL_TXT").get<gh::Label>()->text, "Level 2");
}

TEST(DialogStack, ADialogEntersWithAShortGrowAndSettlesWhole) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.app.driver().key("escape");
    gh::SceneObject& quit = g.find("quitPopUp");
    g.frames(1);
    EXPECT_LT(quit.local_scale().x, 1.0f);
    g.run(0.5);
    EXPECT_FLOAT_EQ(quit.local_scale().x, 1.0f);
    EXPECT_FLOAT_EQ(quit.get<gh::Image>()->color.a, 1.0f) << "dialogs are opaque";
}

// The copy a leaving dialog leaves behind: its scale and its panel's alpha.
struct LeaveLook {
    float progress, scale, alpha, dim;
};
LeaveLook leave_look(Game& g, const std::string& name) {
    gh::SceneObject* copy = g.dialogs().leaving(name);
    if (!copy) return {-1, 0, 0, 0};
    return {g.dialogs().leave_progress(name), copy->local_scale().x,
            copy->get<gh::Image>()->color.a, copy->parent()->get<gh::Image>()->color.a};
}

TEST(DialogStack, ADialogLeavesWithAShortShrinkAndFadeThatTakesNoInput) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.app.driver().key("escape");
    g.run(0.3);
    const gh::Vec2 quit_at = gh::screen_rect_of(g.find("QuitApp")).center();
    g.app.driver().click("Close_quitPopUp");
    // Closed at once: the dialog and its layer are gone, a copy of it shrinks and fades.
    EXPECT_FALSE(g.find("quitPopUp").active_self());
    EXPECT_FALSE(g.find("popUpRoot").active_self());
    LeaveLook last = leave_look(g, "quitPopUp");
    ASSERT_GE(last.progress, 0.0f) << "no leave";
    EXPECT_GT(last.dim, 0.0f) << "the dim leaves with it";
    int frames = 0;
    while (leave_look(g, "quitPopUp").progress >= 0 && frames < 60) {
        const LeaveLook now = leave_look(g, "quitPopUp");
        EXPECT_TRUE(frames == 0 || now.scale < 1.0f) << now.scale;
        EXPECT_LE(now.scale, last.scale);
        EXPECT_LE(now.alpha, last.alpha);
        EXPECT_LE(now.dim, last.dim);
        EXPECT_GE(now.progress, last.progress);
        last = now;
        if (frames == 2) {
            // A press where its Quit button was reaches nothing of it.
            EXPECT_EQ(g.scene().system<gh::UiSystem>().control_at(quit_at), nullptr);
            g.app.driver().press(std::to_string(quit_at.x) + "," + std::to_string(quit_at.y));
            g.app.driver().release();
            EXPECT_FALSE(g.app.quit_requested()) << "the leaving dialog's Quit took a press";
            frames += 2;
        }
        g.frames(1);
        ++frames;
    }
    EXPECT_GE(frames, 5) << "the leave is too short to see";
    EXPECT_LE(frames, int(Dialogs::kLeaveSeconds * 60) + 2);
    EXPECT_LT(last.alpha, 0.3f) << "it ends nearly faded";
    EXPECT_EQ(g.dialogs().leaving("quitPopUp"), nullptr);
    g.frames(1);
    EXPECT_TRUE(g.scene().find_all("Leaving_quitPopUp").empty()) << "the copy stays behind";
    EXPECT_FALSE(g.app.quit_requested());
}

TEST(DialogStack, BackToBackDialogsShowOneAtATimeAsTheFirstLeaves) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    show_directly(g, "noEnoughCoins");
    g.frames(1);
    show_directly(g, "winKeyPopUp");
    g.run(0.3);
    g.app.driver().click("Close_noEnoughCoins");
    // The next one is the only dialog on the layer at once; the first leaves over it without
    // a second dim.
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"winKeyPopUp"});
    const LeaveLook first = leave_look(g, "noEnoughCoins");
    ASSERT_GE(first.progress, 0.0f);
    EXPECT_EQ(first.dim, 0.0f);
    EXPECT_NE(g.scene().system<gh::UiSystem>().control_at(
                  gh::screen_rect_of(g.find("Close_winKeyPopUp")).center()),
              nullptr)
        << "the leaving copy takes the next dialog's presses";
    g.run(0.3);
    EXPECT_EQ(g.dialogs().leaving("noEnoughCoins"), nullptr);
    EXPECT_EQ(open_dialogs(g), std::vector<std::string>{"winKeyPopUp"});
    g.app.driver().key("escape");
    EXPECT_EQ(leave_look(g, "winKeyPopUp").dim > 0, true) << "the last one takes the dim along";
}

TEST(DialogStack, WithReducedMotionDialogsComeAndGoAtOnce) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    gh::DisplaySetup::of(g.engine()).reduced_motion = true;
    g.app.driver().key("escape");
    EXPECT_FLOAT_EQ(g.find("quitPopUp").local_scale().x, 1.0f);
    g.app.driver().click("Close_quitPopUp");
    EXPECT_EQ(g.dialogs().leaving("quitPopUp"), nullptr);
    EXPECT_TRUE(g.scene().find_all("Leaving_quitPopUp").empty());
}

}  // namespace
