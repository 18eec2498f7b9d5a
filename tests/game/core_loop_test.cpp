// The core loop, played headless: slots, dragging into the machine, cutting, crushes, merges,
// the upgrade panel and the tap speed-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "economy/upgrade_manage.h"
#include "objects/blank_pos_manager.h"
#include "objects/dragging_object.h"
#include "platform/render/camera.h"
#include "platform/storage/prefs.h"
#include "services/ads.h"
#include "tests/game/harness.h"

using nlohmann::json;

namespace {

std::vector<int> slots(Game& g) {
    std::vector<int> out;
    for (auto& s : g.gm().BOX_OBJ_POS)
        out.push_back(s->get<Blank_POS_Manager>()->Box_Cur_Obj_ID);
    return out;
}

int coins(Game& g) {
    return std::stoi(*g.gm().data.coins);
}

json saved(const TempDir& d) {
    return json::parse(d.read("data.json"))["gameData"];
}

// Runs until the machine has crushed and emptied what went in (20 s of game time at most);
// returns the most objects seen in the machine at once.
size_t crush_out(Game& g) {
    size_t most = 0;
    for (int f = 0;
         f < 20 * 60 && (f < 60 || g.gm().isStarted || g.gm().rootSliceObject->child_count() > 0);
         ++f) {
        g.frames(1);
        most = std::max(most, g.gm().rootSliceObject->child_count());
    }
    return most;
}

// A started game with `coins` to spend and its first object on slot 0.
struct Started {
    TempDir dir;
    Game game{dir.path()};
    explicit Started(int money = 1000000) {
        game.run(0.5);
        game.gm().data.coins = std::to_string(money);
        game.gm().SaveJsonData();
    }
};

}  // namespace

TEST(Slots, TheFirstObjectArrivesOnSlotZeroAfterAFifthOfASecond) {
    TempDir d;
    Game g(d.path());
    g.run(0.18);
    EXPECT_EQ(slots(g)[0], 0);
    g.run(0.05);
    auto s = slots(g);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), 0), long(s.size()) - 1);
    gh::SceneObject* obj = g.gm().BOX_OBJ_POS[0]->get<Blank_POS_Manager>()->Current_Obj.get();
    ASSERT_NE(obj, nullptr);
    EXPECT_FLOAT_EQ(obj->local_scale().x, 1.0f);  // the template's 2.5 divided by 2.5
    EXPECT_EQ(obj->get<DraggingObject>()->POS_Script.get(),
              g.gm().BOX_OBJ_POS[0]->get<Blank_POS_Manager>());
}

TEST(Slots, TheSpawnIndexPicksTheTemplateAndFallsBackWhenOutOfRange) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    auto& prefs = g.app.prefs();
    prefs.set_int("Current_Spawn_ID_SAVE", 3);
    g.gm().BT_Add_New_Object();
    EXPECT_EQ(slots(g)[1], 4);
    prefs.set_int("Current_Spawn_ID_SAVE", int(g.gm().currentUseObjects.size()));
    g.gm().BT_Add_New_Object();
    EXPECT_EQ(slots(g)[2], 1);
    EXPECT_EQ(prefs.get_int("Current_Spawn_ID_SAVE"), 0);
    // A merge result for an occupied slot changes nothing.
    g.gm().BT_Add_New_Object(2, 7);
    EXPECT_EQ(slots(g)[2], 1);
}

TEST(Drop, AnObjectDroppedIntoTheMachineIsCutCrushedAndPaid) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    gh::SceneObject* obj = g.gm().BOX_OBJ_POS[0]->get<Blank_POS_Manager>()->Current_Obj.get();
    ASSERT_NE(obj, nullptr);
    g.drag("Slot_0");
    EXPECT_EQ(obj->parent(), g.gm().rootSliceObject.get());
    EXPECT_EQ(slots(g)[0], 0);
    EXPECT_FLOAT_EQ(g.gm().crushCoinReward, 220);
    EXPECT_EQ(g.find("CurshCoinShowUi").child(1)->get<gh::Label>()->text, "220");
    size_t most_pieces = 0;
    bool started = false;
    auto* shop = g.find("Open_storePopUp").get<gh::Button>();
    bool was_started = g.gm().isStarted;
    for (int i = 0; i < 12 * 60; ++i) {
        g.frames(1);
        // The lock follows the crush from the next frame's update on.
        EXPECT_EQ(shop->interactable, !was_started);
        was_started = g.gm().isStarted;
        most_pieces = std::max(most_pieces, g.gm().rootSliceObject->child_count());
        started = started || g.gm().isStarted;
        const double t = (i + 1) / 60.0;
        if (std::abs(t - 2.95) < 0.5 / 60) {
            EXPECT_EQ(coins(g), 1000) << "paid early";
        }
        if (std::abs(t - 3.05) < 0.5 / 60) {
            EXPECT_EQ(coins(g), 1220) << "paid 3 s after the drop";
        }
    }
    EXPECT_TRUE(started);
    EXPECT_GE(most_pieces, 4u);
    EXPECT_EQ(g.gm().rootSliceObject->child_count(), 0u);
    EXPECT_FALSE(g.gm().isStarted);
    EXPECT_EQ(saved(d)["objectCrushCount"], 1);
    EXPECT_EQ(saved(d)["coins"], "1220");
    EXPECT_GE(g.log_count("Haptic: LightImpact"), 1u);
}

TEST(Drop, TenDropsGiveAKey) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    for (int drop = 0; drop < 10; ++drop) {
        SCOPED_TRACE(drop);
        if (slots(g)[0] == 0) g.gm().BT_Add_New_Object();
        ASSERT_NE(slots(g)[0], 0);
        g.drag("Slot_0");
        crush_out(g);
        ASSERT_FALSE(g.gm().isStarted);
        EXPECT_EQ(g.gm().data.objectCrushCount, (drop + 1) % 10);
    }
    EXPECT_EQ(saved(d)["totalKeys"], 1);
    EXPECT_EQ(saved(d)["objectCrushCount"], 0);
    g.run(0.15);  // the next refresh shows it
    EXPECT_EQ(g.find("homeKeyShow").get<gh::Label>()->text, "1/3");
    unsetenv("GRINDHALL_OFFLINE");
}

// Every object of the catalogue goes through the machine: cut, crushed, and the machine empties.
TEST(Drop, EveryCatalogueObjectIsShredded) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    GameManager& gm = g.gm();
    const int n = int(gm.currentUseObjects.size());
    for (int t = 0; t < n; ++t) {
        SCOPED_TRACE(gm.data.objectSpec[t].objName);
        gm.BOX_OBJ_POS[0]->get<Blank_POS_Manager>()->Merge_to_Reset();
        g.frames(1);
        gm.BT_Add_New_Object(0, t);
        g.run(0.3);
        g.drag("Slot_0");
        const size_t most = crush_out(g);
        EXPECT_FALSE(gm.isStarted);
        EXPECT_GE(most, 2u);
        EXPECT_EQ(gm.rootSliceObject->child_count(), 0u);
    }
    EXPECT_EQ(gm.data.objectCrushCount + 10 * gm.data.totalKeys, n);
    unsetenv("GRINDHALL_OFFLINE");
}

TEST(Drop, ReleasedOutsideTheDropZoneItGoesBackToItsSlot) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    gh::SceneObject* obj = g.gm().BOX_OBJ_POS[0]->get<Blank_POS_Manager>()->Current_Obj.get();
    const gh::Vec3 home = obj->get<DraggingObject>()->Default_POS;  // where it first stood
    const float height = obj->local_position().y;
    g.app.press("Slot_0");
    EXPECT_FLOAT_EQ(obj->local_scale().x, 1.8f);  // enlarged while held
    // Over the empty slot 3, on the table.
    const gh::Vec3 p = gh::main_camera(g.scene())->world_to_screen(g.find("Slot_3").position());
    g.app.move(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_GT(obj->local_position().x, home.x + 1.0f);  // it followed the pointer
    EXPECT_FLOAT_EQ(obj->local_position().y, height);   // at its own height
    g.app.release();
    EXPECT_EQ(obj->local_position(), home);
    EXPECT_FLOAT_EQ(obj->local_scale().x, 1.0f);
    EXPECT_EQ(slots(g)[0], 1);
    g.run(4);
    EXPECT_EQ(coins(g), 1000);
}

TEST(Crush, EveryTenthCrushGivesAKeyWhileFewerThanThreeAreHeld) {
    struct Case {
        int keys_before;
        int keys_after;
        bool banner;
    };
    for (Case c : {Case{0, 1, true}, Case{2, 3, true}, Case{3, 3, false}}) {
        SCOPED_TRACE(c.keys_before);
        setenv("GRINDHALL_OFFLINE", "1", 1);
        Started s;
        GameManager& gm = s.game.gm();
        gm.data.objectCrushCount = 9;
        gm.data.totalKeys = c.keys_before;
        gm.data.obtainGiftCount = 2;
        const size_t banners = s.game.log_count("Show Banner");
        gm.StartCheckChildObject();  // the machine is empty: the first pass completes the crush
        s.game.run(0.9);
        EXPECT_TRUE(gm.isStarted);
        s.game.run(0.2);
        EXPECT_FALSE(gm.isStarted);
        const json r = saved(s.dir);
        EXPECT_EQ(r["objectCrushCount"], 0);
        EXPECT_EQ(r["totalKeys"], c.keys_after);
        EXPECT_EQ(r["obtainGiftCount"], 0);
        EXPECT_EQ(s.game.log_count("Show Banner"), banners + (c.banner ? 1 : 0));
        EXPECT_EQ(s.game.log_count("Show Int"), 0u);  // offline: no interstitial
        unsetenv("GRINDHALL_OFFLINE");
    }
}

TEST(Crush, OnlineTheTenthCrushAsksForAnInterstitial) {
    unsetenv("GRINDHALL_OFFLINE");
    if (!network_reachable()) GTEST_SKIP() << "no network interface is up here";
    Started s;
    s.game.gm().data.objectCrushCount = 9;
    s.game.gm().StartCheckChildObject();
    s.game.run(1.5);
    EXPECT_EQ(s.game.log_count("Show Int"), 1u);
}

TEST(Crush, ManyStartsShareOneRepeatingCheck) {
    Started s;
    GameManager& gm = s.game.gm();
    for (int i = 0; i < 5; ++i) {
        gm.StartCheckChildObject();
        s.game.run(2);
    }
    EXPECT_EQ(saved(s.dir)["objectCrushCount"], 5);  // each start still completes its crush
    EXPECT_TRUE(gm.is_invoking("CheckChildObject"));
}

TEST(Crush, EmptyingTheMachineCompletesTheCrushAtTheNextPass) {
    Started s;
    GameManager& gm = s.game.gm();
    gh::SceneObject& junk = s.game.scene().create("junk", gm.rootSliceObject.get());
    (void)junk;
    gm.StartCheckChildObject();
    s.game.run(1.2);
    EXPECT_TRUE(gm.isStarted);  // junk has no DraggingObject: it stays
    gm.deleteCurrentObject();
    s.game.run(0.15);
    EXPECT_FALSE(gm.isStarted);
    EXPECT_EQ(saved(s.dir)["objectCrushCount"], 1);
    EXPECT_FALSE(gm.IS_Machine_Start());
}

TEST(UpgradePanel, AddObjectFillsTheRowThenTheButtonLocks) {
    Started s;
    Game& g = s.game;
    auto* upg = Upgrade_Manage::instance;
    ASSERT_NE(upg, nullptr);
    const int n = int(slots(g).size());
    for (int i = 1; i < n; ++i)
        g.app.click("BT_UPG_Add_Object");
    auto row = slots(g);
    EXPECT_EQ(std::count(row.begin(), row.end(), 0), 0);
    EXPECT_FALSE(upg->BTN_Add_Object->interactable);
    EXPECT_EQ(g.app.prefs().get_int("UPG_ADD_OBJECT_SLOT"), n - 1);
    EXPECT_EQ(g.find("UPG_LVL_TXT_0").get<gh::Label>()->text, "LVL " + std::to_string(n));
    const int before = coins(g);
    g.app.click("BT_UPG_Add_Object");  // locked: the click does nothing
    EXPECT_EQ(coins(g), before);
}

TEST(UpgradePanel, PricesGrowByFiftyAndFacesGrayWhenUnaffordable) {
    Started s(260);
    Game& g = s.game;
    g.run(0.2);
    auto* upg = Upgrade_Manage::instance;
    const int base = upg->Base_UPG_Price[0];
    EXPECT_EQ(upg->Currnet_UPG_Price_1, base);
    EXPECT_EQ(g.find("UPG_Price_TXT_0").get<gh::Label>()->text, "$" + std::to_string(base));
    g.app.click("BT_UPG_Add_Object");
    EXPECT_EQ(coins(g), 260 - base);
    EXPECT_EQ(upg->Currnet_UPG_Price_1, base + 50);
    EXPECT_EQ(upg->UPG_All_Button_RawImg[2]->texture, upg->UPG_Gray_Img[2]);
    // Too few coins: the dialog, nothing spent.
    g.gm().data.coins = "10";
    g.app.click("BT_UPGRADE_Income");
    EXPECT_TRUE(g.find("noEnoughCoins").active_self());
    EXPECT_EQ(coins(g), 10);
    EXPECT_EQ(g.app.prefs().get_int("UPG_INCOME_SLOT"), 0);
}

TEST(UpgradePanel, IncomeRaisesTheMultiplierAndTheNextPayout) {
    Started s;
    Game& g = s.game;
    g.app.click("BT_UPGRADE_Income");
    EXPECT_NEAR(g.app.prefs().get_float("UPG_INCOME"), 1.0f + 59.0f / 120.0f, 1e-6);
    EXPECT_TRUE(g.engine().log().contains("Current Income : 1.491667"));
    g.drag("Slot_0");
    EXPECT_FLOAT_EQ(g.gm().crushCoinReward, float(int((1.0f + 59.0f / 120.0f) * 220.0f)));
}

TEST(UpgradePanel, IncomeStopsGrowingAtItsCap) {
    Started s;
    auto& prefs = s.game.app.prefs();
    prefs.set_int("UPG_INCOME_SLOT", 119);
    prefs.set_float("UPG_INCOME", 60.0f - 59.0f / 120.0f);
    s.game.app.click("BT_UPGRADE_Income");
    EXPECT_NEAR(prefs.get_float("UPG_INCOME"), 60.0f, 1e-3);
    s.game.app.click("BT_UPGRADE_Income");
    EXPECT_NEAR(prefs.get_float("UPG_INCOME"), 60.0f, 1e-3);
    EXPECT_EQ(prefs.get_int("UPG_INCOME_SLOT"), 121);
}

TEST(Merge, TwoEqualObjectsBecomeTheNextAfterAFifthOfASecond) {
    Started s;
    Game& g = s.game;
    g.app.click("BT_UPG_Add_Object");
    ASSERT_EQ(slots(g)[1], 1);
    auto* upg = Upgrade_Manage::instance;
    EXPECT_TRUE(upg->BTN_Merge_Object->interactable);
    g.app.click("BT_UPG_MERGE_Object");
    EXPECT_EQ(slots(g)[1], 0);  // the partner goes at once
    EXPECT_EQ(slots(g)[0], 1);
    EXPECT_FALSE(upg->BTN_Merge_Object->interactable);
    g.gm().BT_Merge_Same_Object();  // a second request while merging is ignored
    g.run(0.21);
    EXPECT_EQ(slots(g)[0], 2);
    EXPECT_EQ(g.app.prefs().get_int("Current_Spawn_ID_SAVE"), 1);
    EXPECT_FALSE(g.gm().IS_TAP_Enable);
    EXPECT_EQ(g.gm()
                  .BOX_OBJ_POS[0]
                  ->get<Blank_POS_Manager>()
                  ->merge_effect->get<gh::ParticleEffect>()
                  ->play_count(),
              1);
    // The next add-object places the merged kind.
    g.app.click("BT_UPG_Add_Object");
    EXPECT_EQ(slots(g)[1], 2);
    EXPECT_TRUE(upg->BTN_Merge_Object->interactable);
}

TEST(Merge, TheLastTemplateWrapsToTheSecondAndHiddenSlotsDoNotPair) {
    Started s;
    Game& g = s.game;
    const int last = int(g.gm().currentUseObjects.size()) - 1;
    g.gm().BOX_OBJ_POS[0]->get<Blank_POS_Manager>()->Merge_to_Reset();
    g.gm().BT_Add_New_Object(0, last);
    g.gm().BT_Add_New_Object(2, last);
    g.gm().BOX_OBJ_POS[2]->set_active(false);
    g.gm()._Check_Merge_or_not();
    EXPECT_FALSE(Upgrade_Manage::instance->BTN_Merge_Object->interactable);
    g.gm().BOX_OBJ_POS[2]->set_active(true);
    g.app.prefs().set_int("Current_Spawn_ID_SAVE", 4);
    g.gm().BT_Merge_Same_Object();
    g.run(0.25);
    EXPECT_EQ(slots(g)[0], 2);
    EXPECT_EQ(g.app.prefs().get_int("Current_Spawn_ID_SAVE"), 1);
}

TEST(TapSpeedUp, TapsRaiseTheTimeScaleAndItFallsBackToOne) {
    Started s;
    Game& g = s.game;
    for (int i = 0; i < 7; ++i)
        g.app.click("BT_Tap_To_Speed_Inc");
    const float top = float(g.engine().time_scale());
    EXPECT_GT(top, 1.6f);
    EXPECT_LT(top, 1.6001f);
    double first_step = -1;
    const double t0 = g.engine().time().time;
    while (g.engine().time().time - t0 < 8) {
        g.frames(1);
        if (first_step < 0 && float(g.engine().time_scale()) < top)
            first_step = g.engine().time().time - t0;
    }
    EXPECT_GE(first_step, 1.2);
    EXPECT_LE(first_step, 2.4);
    EXPECT_EQ(g.engine().time_scale(), 1.0);
}

TEST(Machines, TheBrowserIsARingAndTurnsTheBody) {
    Started s;
    GameManager& gm = s.game.gm();
    const int n = int(gm.All_Machine_Obj.size());
    ASSERT_GE(n, 3);
    gm.BT_Machine_Prev();
    EXPECT_EQ(gm.machine_id, n - 1);
    EXPECT_TRUE(gm.All_Machine_Obj[n - 1]->active_self());
    EXPECT_FALSE(gm.All_Machine_Obj[0]->active_self());
    EXPECT_TRUE(gm.all_M_dots[n - 1]->active_self());
    gm.BT_Machine_NXT();
    EXPECT_EQ(gm.machine_id, 0);
    for (auto [machine, yaw] :
         {std::pair{1, 360.0f - 41}, std::pair{0, 270.0f}, std::pair{2, 270.0f}}) {
        gm.data.currentShredMachine = machine;
        gm.CheckMachine_Rotation();
        EXPECT_NEAR(gm.Machine_Main_Object->local_euler().y, yaw, 1e-3) << machine;
    }
}
