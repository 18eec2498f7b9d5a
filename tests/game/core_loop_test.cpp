// The core loop, played headless: slots, dragging into the machine, cutting, crushes, merges,
// the upgrade panel and the tap speed-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "game/ads/ads.h"
#include "game/dragging/dragging_object.h"
#include "game/dragging/slot.h"
#include "game/upgrades/upgrade_panel.h"
#include "platform/render/camera.h"
#include "platform/storage/prefs.h"
#include "tests/game/harness.h"

using nlohmann::json;

namespace {

// What each slot holds, in slot order: 0 for an empty slot, otherwise the index of the object's
// template plus one.
std::vector<int> slots(Game& g) {
    std::vector<int> out;
    for (auto& s : g.slots().slots)
        out.push_back(s->get<Slot>()->object_number);
    return out;
}

int coins(Game& g) {
    // Coins are kept as text, so this parses them for comparisons as numbers; the saved file has
    // them as a string too, such as "1220".
    return std::stoi(*g.record().data.coins);
}

// Reads the file on disk, not the game's memory, so a change shows here only once the game has
// saved it.
json saved(const TempDir& d) {
    return json::parse(d.read("data.json"))["gameData"];
}

// Runs until the machine has crushed and emptied what went in (20 s of game time at most);
// returns the most objects seen in the machine at once.
size_t crush_out(Game& g) {
    // The first 60 frames run whatever the machine's state, so that a crush not yet begun isn't
    // taken for a finished one. Reaching the limit is not reported here: callers check afterwards
    // that the machine has stopped.
    size_t most = 0;
    for (int f = 0; f < 20 * 60 &&
                    (f < 60 || g.machine().running || g.machine().contents_root->child_count() > 0);
         ++f) {
        g.frames(1);
        most = std::max(most, g.machine().contents_root->child_count());
    }
    return most;
}

// A started game with `coins` to spend and its first object on slot 0.
struct Started {
    // Declared before the game because the game is given its path; members are destroyed in
    // reverse, so the folder outlives the game that writes to it.
    TempDir dir;
    Game game{dir.path()};
    explicit Started(int money = 1000000) {
        // Half a second is enough for the first object, which arrives after 0.2 s.
        game.run(0.5);
        game.record().data.coins = std::to_string(money);
        game.record().save();
    }
};

}  // namespace

TEST(Slots, TheFirstObjectArrivesOnSlotZeroAfterAFifthOfASecond) {
    TempDir d;
    Game g(d.path());
    // The two runs straddle the delay: at 0.18 s the slot is still empty, and at 0.23 s it is
    // filled.
    g.run(0.18);
    EXPECT_EQ(slots(g)[0], 0);
    g.run(0.05);
    auto s = slots(g);
    EXPECT_EQ(s[0], 1);
    // One slot fewer than the row's length is empty, so exactly one object arrived.
    EXPECT_EQ(std::count(s.begin(), s.end(), 0), long(s.size()) - 1);
    gh::SceneObject* obj = g.slots().slots[0]->get<Slot>()->held.get();
    ASSERT_NE(obj, nullptr);
    EXPECT_FLOAT_EQ(obj->local_scale().x, 1.0f);  // the template's 2.5 divided by 2.5
    // The link goes both ways: the slot holds the object and the object knows its slot.
    EXPECT_EQ(obj->get<DraggingObject>()->slot.get(), g.slots().slots[0]->get<Slot>());
}

TEST(Slots, TheSpawnIndexPicksTheTemplateAndFallsBackWhenOutOfRange) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    auto& prefs = g.app.prefs();
    // Index 3 is the fourth template, hence object number 4, placed in slot 1 because slot 0 is
    // taken.
    prefs.set_int("Current_Spawn_ID_SAVE", 3);
    g.slots().add_object();
    EXPECT_EQ(slots(g)[1], 4);
    // One past the last valid index: the first template is used instead, and the stored index is
    // put back to 0.
    prefs.set_int("Current_Spawn_ID_SAVE", int(g.slots().placeable.size()));
    g.slots().add_object();
    EXPECT_EQ(slots(g)[2], 1);
    EXPECT_EQ(prefs.get_int("Current_Spawn_ID_SAVE"), 0);
    // A merge result for an occupied slot changes nothing.
    g.slots().add_object(2, 7);
    EXPECT_EQ(slots(g)[2], 1);
}

TEST(Drop, AnObjectDroppedIntoTheMachineIsCutCrushedAndPaid) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    // Taken before the drag, because the slot no longer holds the object once it is in the
    // machine.
    gh::SceneObject* obj = g.slots().slots[0]->get<Slot>()->held.get();
    ASSERT_NE(obj, nullptr);
    // The object becomes a child of the machine's contents, its slot empties, and the reward is
    // set and shown at once, though the coins are paid later.
    g.drag("Slot_0");
    EXPECT_EQ(obj->parent(), g.machine().contents_root.get());
    EXPECT_EQ(slots(g)[0], 0);
    EXPECT_FLOAT_EQ(g.machine().crush_reward, 220);
    EXPECT_EQ(g.find("CurshCoinShowUi").child(1)->get<gh::Label>()->text, "220");
    size_t most_pieces = 0;
    bool started = false;
    auto* shop = g.find("Open_storePopUp").get<gh::Button>();
    // Last frame's state of the machine, kept because the shop button is compared with that and
    // not with the current one.
    bool was_started = g.machine().running;
    for (int i = 0; i < 12 * 60; ++i) {
        g.frames(1);
        // The lock follows the crush from the next frame's update on.
        EXPECT_EQ(shop->interactable, !was_started);
        was_started = g.machine().running;
        most_pieces = std::max(most_pieces, g.machine().contents_root->child_count());
        started = started || g.machine().running;
        // Game time since the drop at the end of this frame. The windows below are half a frame
        // wide to each side, so each picks a single frame: the 177th, before the payment, and the
        // 183rd, after it.
        const double t = (i + 1) / 60.0;
        if (std::abs(t - 2.95) < 0.5 / 60) {
            EXPECT_EQ(coins(g), 1000) << "paid early";
        }
        if (std::abs(t - 3.05) < 0.5 / 60) {
            // The 1000 coins at the start plus the reward of 220.
            EXPECT_EQ(coins(g), 1220) << "paid 3 s after the drop";
        }
    }
    EXPECT_TRUE(started);
    // Far more children than the one object dropped, which shows that it was cut and not just
    // removed.
    EXPECT_GE(most_pieces, 4u);
    EXPECT_EQ(g.machine().contents_root->child_count(), 0u);
    EXPECT_FALSE(g.machine().running);
    EXPECT_EQ(saved(d)["objectCrushCount"], 1);
    EXPECT_EQ(saved(d)["coins"], "1220");
    EXPECT_GE(g.log_count("Haptic: LightImpact"), 1u);
}

TEST(Drop, TenDropsGiveAKey) {
    // Set before the game is made. Offline, the tenth crush shows no interstitial.
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    for (int drop = 0; drop < 10; ++drop) {
        SCOPED_TRACE(drop);
        // The first object arrives by itself; later rounds have to fill the slot again, and
        // add_object() without arguments takes the first empty one.
        if (slots(g)[0] == 0) g.slots().add_object();
        ASSERT_NE(slots(g)[0], 0);
        g.drag("Slot_0");
        crush_out(g);
        ASSERT_FALSE(g.machine().running);
        // Counts 1 to 9 and returns to 0 on the tenth crush, the one that gives the key.
        EXPECT_EQ(g.record().data.objectCrushCount, (drop + 1) % 10);
    }
    EXPECT_EQ(saved(d)["totalKeys"], 1);
    EXPECT_EQ(saved(d)["objectCrushCount"], 0);
    g.run(0.15);  // the next refresh shows it
    EXPECT_EQ(g.find("homeKeyShow").get<gh::Label>()->text, "1/3");
    // The variable belongs to the whole process, so it is cleared for the tests that run after
    // this one.
    unsetenv("GRINDHALL_OFFLINE");
}

// Every object of the catalogue goes through the machine: cut, crushed, and the machine empties.
TEST(Drop, EveryCatalogueObjectIsShredded) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    const int n = int(g.slots().placeable.size());
    for (int t = 0; t < n; ++t) {
        SCOPED_TRACE(g.record().data.objectSpec[t].objName);
        // An occupied slot refuses a new object, so the slot is emptied first, and a frame passes
        // before the next one is placed.
        g.slots().slots[0]->get<Slot>()->clear();
        g.frames(1);
        g.slots().add_object(0, t);
        g.run(0.3);
        g.drag("Slot_0");
        const size_t most = crush_out(g);
        EXPECT_FALSE(g.machine().running);
        // A single dropped object must have been seen as at least two pieces at once.
        EXPECT_GE(most, 2u);
        EXPECT_EQ(g.machine().contents_root->child_count(), 0u);
    }
    // The count returns to 0 with each key, so 10 per key plus the rest gives the total: 23
    // crushes would be 2 keys and 3. As no fourth key is given, the sum holds for up to 39
    // objects.
    EXPECT_EQ(g.record().data.objectCrushCount + 10 * g.record().data.totalKeys, n);
    unsetenv("GRINDHALL_OFFLINE");
}

TEST(Drop, ReleasedOutsideTheDropZoneItGoesBackToItsSlot) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    gh::SceneObject* obj = g.slots().slots[0]->get<Slot>()->held.get();
    const gh::Vec3 home = obj->get<DraggingObject>()->rest_position;  // where it first stood
    const float height = obj->local_position().y;
    g.app.driver().press("Slot_0");
    EXPECT_FLOAT_EQ(obj->local_scale().x, 1.8f);  // enlarged while held
    // Over the empty slot 3, on the table.
    const gh::Vec3 p = gh::main_camera(g.scene())->world_to_screen(g.find("Slot_3").position());
    // The driver takes the pointer's position as text, "x,y" in screen coordinates.
    g.app.driver().move(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_GT(obj->local_position().x, home.x + 1.0f);  // it followed the pointer
    EXPECT_FLOAT_EQ(obj->local_position().y, height);   // at its own height
    g.app.driver().release();
    // The position is compared exactly afterwards, so the slide has to end on the resting place
    // and not merely near it.
    g.run(0.3);  // it slides home
    EXPECT_EQ(obj->local_position(), home);
    EXPECT_FLOAT_EQ(obj->local_scale().x, 1.0f);
    EXPECT_EQ(slots(g)[0], 1);
    // Longer than the 3 s between a drop and its payment, so an unwanted payment would have
    // arrived by now.
    g.run(4);
    EXPECT_EQ(coins(g), 1000);
}

TEST(Crush, EveryTenthCrushGivesAKeyWhileFewerThanThreeAreHeld) {
    struct Case {
        int keys_before;
        int keys_after;
        bool banner;
    };
    // No key, one short of the limit, and at the limit. In the last case the crush count still
    // returns to 0, but there is no key and no banner.
    for (Case c : {Case{0, 1, true}, Case{2, 3, true}, Case{3, 3, false}}) {
        SCOPED_TRACE(c.keys_before);
        setenv("GRINDHALL_OFFLINE", "1", 1);
        Started s;
        // One short of ten, so the next crush is the tenth.
        s.game.record().data.objectCrushCount = 9;
        s.game.record().data.totalKeys = c.keys_before;
        s.game.record().data.obtainGiftCount = 2;
        // The banners logged so far are subtracted, as the start of the game may have logged some
        // itself.
        const size_t banners = s.game.log_count("Show Banner");
        s.game.machine()
            .start_crush_check();  // the machine is empty: the first pass completes the crush
        // The check first runs about a second after the start: at 0.9 s the machine is still
        // running, and at 1.1 s it has stopped.
        s.game.run(0.9);
        EXPECT_TRUE(s.game.machine().running);
        s.game.run(0.2);
        EXPECT_FALSE(s.game.machine().running);
        const json r = saved(s.dir);
        EXPECT_EQ(r["objectCrushCount"], 0);
        EXPECT_EQ(r["totalKeys"], c.keys_after);
        // The gift count goes from 2 to 0 whether or not a key was given.
        EXPECT_EQ(r["obtainGiftCount"], 0);
        EXPECT_EQ(s.game.log_count("Show Banner"), banners + (c.banner ? 1 : 0));
        EXPECT_EQ(s.game.log_count("Show Int"), 0u);  // offline: no interstitial
        unsetenv("GRINDHALL_OFFLINE");
    }
}

TEST(Crush, OnlineTheTenthCrushAsksForAnInterstitial) {
    unsetenv("GRINDHALL_OFFLINE");
    // Without a network the game would behave as offline, and the expected interstitial couldn't
    // appear.
    if (!network_reachable()) GTEST_SKIP() << "no network interface is up here";
    Started s;
    s.game.record().data.objectCrushCount = 9;
    s.game.machine().start_crush_check();
    s.game.run(1.5);
    EXPECT_EQ(s.game.log_count("Show Int"), 1u);
}

TEST(Crush, ManyStartsShareOneRepeatingCheck) {
    Started s;
    for (int i = 0; i < 5; ++i) {
        s.game.machine().start_crush_check();
        // Leaves time for the first pass, a second after the start, so each crush is complete
        // before the next one begins.
        s.game.run(2);
    }
    EXPECT_EQ(saved(s.dir)["objectCrushCount"], 5);  // each start still completes its crush
    // The repeating check goes on after the crushes are done, and later starts reuse it. Were one
    // added per start, several would be running by now.
    EXPECT_TRUE(s.game.machine().is_invoking("CheckChildObject"));
}

TEST(Crush, EmptyingTheMachineCompletesTheCrushAtTheNextPass) {
    Started s;
    // An object in the machine that nothing will crush, so the crush can't complete by itself.
    gh::SceneObject& junk = s.game.scene().create("junk", s.game.machine().contents_root.get());
    (void)junk;
    s.game.machine().start_crush_check();
    s.game.run(1.2);
    EXPECT_TRUE(s.game.machine().running);  // junk has no DraggingObject: it stays
    s.game.machine().clear_contents();
    // The check is already repeating, so the next pass comes within 0.15 s and not after another
    // full second.
    s.game.run(0.15);
    EXPECT_FALSE(s.game.machine().running);
    EXPECT_EQ(saved(s.dir)["objectCrushCount"], 1);
    EXPECT_FALSE(s.game.machine().has_contents());
}

TEST(UpgradePanel, AddObjectFillsTheRowThenTheButtonLocks) {
    Started s;
    Game& g = s.game;
    auto* upg = g.app.driver().feature<UpgradePanel>();
    ASSERT_NE(upg, nullptr);
    const int n = int(slots(g).size());
    // Starts at 1 because slot 0 already has the first object: n - 1 clicks fill the row.
    for (int i = 1; i < n; ++i)
        g.app.driver().click("BT_UPG_Add_Object");
    auto row = slots(g);
    EXPECT_EQ(std::count(row.begin(), row.end(), 0), 0);
    EXPECT_FALSE(upg->add_button->interactable);
    EXPECT_EQ(g.app.prefs().get_int("UPG_ADD_OBJECT_SLOT"), n - 1);
    // The label counts from 1, so n - 1 purchases show as level n.
    EXPECT_EQ(g.find("UPG_LVL_TXT_0").get<gh::Label>()->text, "LVL " + std::to_string(n));
    const int before = coins(g);
    g.app.driver().click("BT_UPG_Add_Object");  // locked: the click does nothing
    EXPECT_EQ(coins(g), before);
}

TEST(UpgradePanel, PricesGrowByFiftyAndFacesGrayWhenUnaffordable) {
    Started s(260);
    Game& g = s.game;
    g.run(0.2);
    auto* upg = g.app.driver().feature<UpgradePanel>();
    const int base = upg->base_prices[0];
    EXPECT_EQ(upg->prices[0], base);
    EXPECT_EQ(g.find("UPG_Price_TXT_0").get<gh::Label>()->text, "$" + std::to_string(base));
    g.app.driver().click("BT_UPG_Add_Object");
    EXPECT_EQ(coins(g), 260 - base);
    // The purchase is charged at the old price, and the next one costs 50 more.
    EXPECT_EQ(upg->prices[0], base + 50);
    EXPECT_EQ(upg->faces[2]->texture, upg->gray_textures[2]);
    // Too few coins: the dialog, nothing spent.
    g.record().data.coins = "10";
    g.app.driver().click("BT_UPGRADE_Income");
    EXPECT_TRUE(g.find("noEnoughCoins").active_self());
    EXPECT_EQ(coins(g), 10);
    // The refused click must not raise the income level either.
    EXPECT_EQ(g.app.prefs().get_int("UPG_INCOME_SLOT"), 0);
}

TEST(UpgradePanel, IncomeRaisesTheMultiplierAndTheNextPayout) {
    Started s;
    Game& g = s.game;
    g.app.driver().click("BT_UPGRADE_Income");
    // One level adds 59/120, so 120 levels lead from 1 to 60: the first gives 1.491667.
    EXPECT_NEAR(g.app.prefs().get_float("UPG_INCOME"), 1.0f + 59.0f / 120.0f, 1e-6);
    EXPECT_TRUE(g.engine().log().contains("Current Income : 1.491667"));
    g.drag("Slot_0");
    // The payout drops the fraction: 1.491667 * 220 is about 328.17, so 328 is paid.
    EXPECT_FLOAT_EQ(g.machine().crush_reward, float(int((1.0f + 59.0f / 120.0f) * 220.0f)));
}

TEST(UpgradePanel, IncomeStopsGrowingAtItsCap) {
    Started s;
    auto& prefs = s.game.app.prefs();
    prefs.set_int("UPG_INCOME_SLOT", 119);
    // One step below the cap of 60: the first click reaches it, and the second leaves the
    // multiplier there but still counts a level, hence 121.
    prefs.set_float("UPG_INCOME", 60.0f - 59.0f / 120.0f);
    s.game.app.driver().click("BT_UPGRADE_Income");
    EXPECT_NEAR(prefs.get_float("UPG_INCOME"), 60.0f, 1e-3);
    s.game.app.driver().click("BT_UPGRADE_Income");
    EXPECT_NEAR(prefs.get_float("UPG_INCOME"), 60.0f, 1e-3);
    EXPECT_EQ(prefs.get_int("UPG_INCOME_SLOT"), 121);
}

TEST(Merge, TwoEqualObjectsBecomeTheNextAfterAFifthOfASecond) {
    Started s;
    Game& g = s.game;
    // Gives slot 1 an object equal to the one in slot 0, which makes a pair to merge.
    g.app.driver().click("BT_UPG_Add_Object");
    ASSERT_EQ(slots(g)[1], 1);
    auto* upg = g.app.driver().feature<UpgradePanel>();
    EXPECT_TRUE(upg->merge_button->interactable);
    g.app.driver().click("BT_UPG_MERGE_Object");
    EXPECT_EQ(slots(g)[1], 0);  // the partner goes at once
    // The first object keeps its old number until the merge ends 0.2 s later.
    EXPECT_EQ(slots(g)[0], 1);
    EXPECT_FALSE(upg->merge_button->interactable);
    g.slots().merge_pair();  // a second request while merging is ignored
    g.run(0.21);
    EXPECT_EQ(slots(g)[0], 2);
    // The stored index counts from 0, so 1 stands for object number 2.
    EXPECT_EQ(g.app.prefs().get_int("Current_Spawn_ID_SAVE"), 1);
    EXPECT_FALSE(g.slots().merging);
    // Played once: the second request made during the merge had no effect of its own.
    EXPECT_EQ(
        g.slots().slots[0]->get<Slot>()->merge_effect->get<gh::ParticleEffect>()->play_count(), 1);
    // The next add-object places the merged kind.
    g.app.driver().click("BT_UPG_Add_Object");
    EXPECT_EQ(slots(g)[1], 2);
    EXPECT_TRUE(upg->merge_button->interactable);
}

TEST(Merge, TheLastTemplateWrapsToTheSecondAndHiddenSlotsDoNotPair) {
    Started s;
    Game& g = s.game;
    const int last = int(g.slots().placeable.size()) - 1;
    // Emptied first, as placing an object on an occupied slot changes nothing.
    g.slots().slots[0]->get<Slot>()->clear();
    g.slots().add_object(0, last);
    g.slots().add_object(2, last);
    // The partner sits on a hidden slot, so there is no pair to offer. check_merge() is called by
    // hand to bring the button up to date with that.
    g.slots().slots[2]->set_active(false);
    g.slots().check_merge();
    EXPECT_FALSE(g.app.driver().feature<UpgradePanel>()->merge_button->interactable);
    g.slots().slots[2]->set_active(true);
    // A value the merge can't produce here, so the 1 expected at the end must have been written by
    // it.
    g.app.prefs().set_int("Current_Spawn_ID_SAVE", 4);
    g.slots().merge_pair();
    g.run(0.25);
    // There is no template after the last, and the result is the second one, number 2, not the
    // first.
    EXPECT_EQ(slots(g)[0], 2);
    EXPECT_EQ(g.app.prefs().get_int("Current_Spawn_ID_SAVE"), 1);
}

TEST(TapSpeedUp, TapsRaiseTheTimeScaleAndItFallsBackToOne) {
    Started s;
    Game& g = s.game;
    // More taps than the cap allows for: the scale has to stop just above 1.6.
    for (int i = 0; i < 7; ++i)
        g.app.driver().click("BT_Tap_To_Speed_Inc");
    const float top = float(g.engine().time_scale());
    EXPECT_GT(top, 1.6f);
    EXPECT_LT(top, 1.6001f);
    // Negative until the first drop below the top is seen; after that it keeps the time of that
    // drop.
    double first_step = -1;
    const double t0 = g.engine().time().time;
    while (g.engine().time().time - t0 < 8) {
        g.frames(1);
        if (first_step < 0 && float(g.engine().time_scale()) < top)
            first_step = g.engine().time().time - t0;
    }
    EXPECT_GE(first_step, 1.2);
    EXPECT_LE(first_step, 2.4);
    // Compared exactly and without the cast to float: the fall has to end on 1.0, not just near
    // it.
    EXPECT_EQ(g.engine().time_scale(), 1.0);
}

TEST(Machines, TheBrowserIsARingAndTurnsTheBody) {
    Started s;
    const int n = int(s.game.machine().browser_entries.size());
    // With two entries, stepping back and stepping forward would land on the same one, and the
    // ring's direction couldn't be told.
    ASSERT_GE(n, 3);
    // From entry 0 this wraps round to the last one, and browse_next() below wraps back to 0.
    s.game.machine().browse_previous();
    EXPECT_EQ(s.game.machine().browsed, n - 1);
    EXPECT_TRUE(s.game.machine().browser_entries[n - 1]->active_self());
    EXPECT_FALSE(s.game.machine().browser_entries[0]->active_self());
    EXPECT_TRUE(s.game.machine().browser_dots[n - 1]->active_self());
    s.game.machine().browse_next();
    EXPECT_EQ(s.game.machine().browsed, 0);
    // Machine 1 is turned by -41 degrees, which reads back as 319; machines 0 and 2 both face 270.
    // Machine 1 comes first, so the return to 270 is tested as well.
    for (auto [machine, yaw] :
         {std::pair{1, 360.0f - 41}, std::pair{0, 270.0f}, std::pair{2, 270.0f}}) {
        s.game.record().data.currentShredMachine = machine;
        s.game.machine().face_player();
        EXPECT_NEAR(s.game.machine().housing->local_euler().y, yaw, 1e-3) << machine;
    }
}
