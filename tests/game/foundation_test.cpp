// The game controller, save data and coins, played headless through the real scene and input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/game_data.h"
#include "platform/audio/audio.h"
#include "platform/render/render.h"
#include "platform/storage/prefs.h"
#include "scenes/content.h"
#include "services/ads.h"
#include "services/sound_manager.h"
#include "tests/game/harness.h"

using nlohmann::json;

namespace {

Content catalogue() {
    return load_content(assets_dir() / "content.json");
}

json saved(const TempDir& d) {
    return json::parse(d.read("data.json"))["gameData"];
}

bool shown(Game& g, const std::string& name) {
    return g.find(name).active_self();
}

std::string text(Game& g, const std::string& name) {
    return g.find(name).get<gh::Label>()->text;
}

}  // namespace

TEST(FirstRun, WritesTheFirstRunRecordAndTheGate) {
    TempDir d;
    const Content c = catalogue();
    ASSERT_GE(c.objects.size(), 25u);
    ASSERT_GE(c.machines.size(), 3u);
    {
        Game g(d.path());
        g.frames(90);
        EXPECT_TRUE(g.engine().log().contains("Hide Banner"));
    }
    const json r = saved(d);
    EXPECT_EQ(r["coins"], "1000");
    EXPECT_EQ(r["Sound"], true);
    EXPECT_EQ(r["vibrate"], true);
    EXPECT_EQ(r["speed"], 0.5);
    EXPECT_EQ(r["power"], 1.0);
    EXPECT_EQ(r["gold"], 2.0);
    EXPECT_EQ(r["spinnerCount"], 3);
    for (const char* zero : {"currentObject", "currentShredMachine", "totalKeys",
                             "objectCrushCount", "obtainGiftCount"})
        EXPECT_EQ(r[zero], 0) << zero;
    ASSERT_EQ(r["objectSpec"].size(), c.objects.size());
    ASSERT_EQ(r["shredSpec"].size(), c.machines.size());
    for (size_t i = 0; i < c.objects.size(); ++i) {
        EXPECT_EQ(r["objectSpec"][i]["objName"], c.objects[i].name);
        EXPECT_EQ(r["objectSpec"][i]["price"], c.objects[i].price);
        EXPECT_EQ(r["objectSpec"][i]["crushCoins"], c.objects[i].crushCoins);
        EXPECT_EQ(r["objectSpec"][i]["isPurchase"], c.objects[i].bought);
    }
    EXPECT_EQ(r["objectSpec"][0]["isPurchase"], true);
    EXPECT_EQ(r["shredSpec"][0]["isPurchase"], true);
    EXPECT_EQ(json::parse(d.read("prefs.json"))["FirstTime_New1"], 100);
}

TEST(FirstRun, ALaterRunKeepsTheFilesValues) {
    TempDir d;
    { Game(d.path()).frames(30); }
    json file = json::parse(d.read("data.json"));
    file["gameData"]["coins"] = "4321";
    file["gameData"]["totalKeys"] = 2;
    file["gameData"]["vibrate"] = false;
    d.write("data.json", file.dump(4));
    Game g(d.path());
    g.frames(90);
    EXPECT_EQ(g.gm().data.coins, "4321");
    EXPECT_EQ(text(g, "coinsShowUI"), "$4.3K");
    EXPECT_EQ(text(g, "homeKeyShow"), "2/3");
    EXPECT_EQ(g.gm().Vibrate->target_graphic->sprite, "vibrate_off");
    EXPECT_EQ(saved(d)["coins"], "4321");
}

// Lost preferences lose the first-run mark, not the progress in the save.
TEST(FirstRun, ClearedPreferencesKeepTheProgressInTheSave) {
    TempDir d;
    { Game(d.path()).frames(30); }
    json file = json::parse(d.read("data.json"));
    file["gameData"]["coins"] = "77";
    d.write("data.json", file.dump(4));
    std::filesystem::remove(d.path() / "prefs.json");
    Game g(d.path());
    g.frames(30);
    EXPECT_EQ(g.gm().data.coins, "77");
    EXPECT_EQ(g.gm().data.objectSpec.size(), catalogue().objects.size());
    EXPECT_EQ(saved(d)["coins"], "77");
    EXPECT_EQ(json::parse(d.read("prefs.json"))["FirstTime_New1"], 100);
}

// Every way a save file can be unusable: kept aside, logged, and the game goes on from the last
// good save or the first-run values, never overwriting the bad file without a copy.
TEST(SaveRecovery, UnusableFilesAreKeptAsideAndTheGameGoesOn) {
    struct Case {
        const char* name;
        std::string text;  // what data.json holds at the second start ("" = missing)
        bool keep_backup;
        const char* expected_coins;
        json coins = nullptr;  // when set: the last good save with this as its coins instead
    };
    const Case cases[] = {
        {"not json", "{ this is not json", true, "1234"},
        {"coins a number", "", true, "1234", 5},
        {"coins out of range", "", true, "1234", "2147483648"},
        {"coins not whole", "", false, "0", "12.5"},
        {"wrong shape", R"({"gameData": 3})", false, "1000"},
        {"missing", "", true, "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        {
            Game g(d.path());
            g.frames(30);
            g.gm().data.coins = "1234";
            g.gm().SaveJsonData();
            g.gm().SaveJsonData();  // the backup now holds 1234 as well
        }
        if (!c.keep_backup) std::filesystem::remove(d.path() / "data.json.bak");
        std::string text = c.text;
        if (!c.coins.is_null()) {
            json file = json::parse(d.read("data.json"));
            file["gameData"]["coins"] = c.coins;
            text = file.dump(4);
        }
        if (text.empty())
            std::filesystem::remove(d.path() / "data.json");
        else
            d.write("data.json", text);
        Game g(d.path());
        g.frames(30);
        EXPECT_EQ(g.gm().data.coins, c.expected_coins);
        EXPECT_EQ(g.gm().data.objectSpec.size(), catalogue().objects.size());
        EXPECT_EQ(saved(d)["coins"], c.expected_coins);  // the file is usable again
        if (text.empty()) {
            EXPECT_TRUE(
                g.engine().log().contains("Unable to read the save data, file does not exist"));
        } else {
            EXPECT_EQ(d.read("data.json.corrupt"), text);
            EXPECT_TRUE(
                g.engine().log().contains("Kept the unusable save data as data.json.corrupt"));
        }
    }
}

TEST(BackKey, OpensTheQuitDialogAndRequestsABanner) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    const size_t banners = g.log_count("Show Banner");
    g.app.key("escape");
    EXPECT_TRUE(shown(g, "quitPopUp"));
    EXPECT_TRUE(shown(g, "popUpRoot"));
    EXPECT_EQ(g.log_count("Show Banner"), banners);
    g.run(0.1);
    EXPECT_EQ(g.log_count("Show Banner"), banners + 1);
    g.app.click("Close_quitPopUp");
    EXPECT_FALSE(shown(g, "quitPopUp"));
    EXPECT_FALSE(shown(g, "popUpRoot"));
}

TEST(BackKey, ClosesEveryOpenPanelAndNotTheQuitDialog) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.app.click("Open_settingPopUp");
    g.app.click("Open_storePopUp");
    ASSERT_TRUE(shown(g, "storePopUp"));
    ASSERT_TRUE(shown(g, "settingPopUp"));
    // The settings panel is silent every frame while it is open.
    EXPECT_EQ(gh::AudioListener::volume(g.engine()), 0.0f);
    g.app.key("escape");
    EXPECT_FALSE(shown(g, "storePopUp"));
    EXPECT_FALSE(shown(g, "settingPopUp"));
    EXPECT_FALSE(shown(g, "quitPopUp"));
    EXPECT_EQ(gh::AudioListener::volume(g.engine()), 1.0f);  // restored by the sound setting
}

TEST(Settings, SoundAndVibrationAreStoredAndShown) {
    TempDir d;
    {
        Game g(d.path());
        g.run(0.5);
        g.app.click("Open_settingPopUp");
        g.app.click("musicSoundBt");
        EXPECT_FALSE(saved(d)["Sound"]);
        EXPECT_EQ(g.gm().musicSoundBt->target_graphic->sprite, "music_off");
        g.app.click("Vibrate");
        EXPECT_FALSE(saved(d)["vibrate"]);
        EXPECT_EQ(g.gm().Vibrate->target_graphic->sprite, "vibrate_off");
        g.app.click("Close_settingPopUp");
        EXPECT_EQ(gh::AudioListener::volume(g.engine()), 0.0f);  // sound is off
    }
    Game g(d.path());
    g.frames(5);
    EXPECT_FALSE(g.gm().musicSoundBt->is_on());
    EXPECT_EQ(g.gm().Vibrate->target_graphic->sprite, "vibrate_off");
    EXPECT_FALSE(g.gm().data.vibrate);
}

TEST(Controller, SmallOperations) {
    TempDir d;
    Game g(d.path());
    g.frames(5);
    GameManager& gm = g.gm();
    // SoundManage only acts on 1.
    gm.data.Sound = true;
    gm.musicSoundBt->set_is_on_without_notify(false);
    gm.SoundManage(0);
    EXPECT_TRUE(gm.data.Sound);
    gm.SoundManage(1);
    EXPECT_FALSE(gm.data.Sound);
    // shredOnOff swaps two displays and leaves them alone when neither is shown.
    gh::SceneObject& a = g.scene().create("shred1");
    gh::SceneObject& b = g.scene().create("shred2");
    gm.shred1 = a.ref();
    gm.shred2 = b.ref();
    b.set_active(false);
    gm.shredOnOff();
    EXPECT_FALSE(a.active_self());
    EXPECT_TRUE(b.active_self());
    gm.shredOnOff();
    EXPECT_TRUE(a.active_self());
    a.set_active(false);
    b.set_active(false);
    gm.shredOnOff();
    EXPECT_FALSE(a.active_self() || b.active_self());
    // Reset loads the scene again: a new controller that reads the file again.
    gm.data.coins = "999";
    gm.SaveJsonData();
    ADS_Manager* ads = ADS_Manager::instance;
    ASSERT_NE(ads, nullptr);
    gm.Reset();
    g.frames(2);
    EXPECT_NE(&g.gm(), &gm);
    EXPECT_EQ(g.gm().data.coins, "999");
    // The advertising facade alone survives the load; the new scene's copy bowed out.
    EXPECT_EQ(ADS_Manager::instance, ads);
    int facades = 0;
    for (auto& r : g.scene().roots())
        if (r->get<ADS_Manager>()) ++facades;
    EXPECT_EQ(facades, 1);
    g.app.key("escape");
    g.run(0.2);
    EXPECT_TRUE(g.engine().log().contains("Show Banner"));
}

TEST(Coins, ArithmeticTruncatesSavesAndStopsAtTheBounds) {
    TempDir d;
    Game g(d.path());
    g.frames(5);
    GameManager& gm = g.gm();
    struct Step {
        const char* start;
        bool give;
        float amount;
        const char* expect;
    };
    for (Step s :
         {Step{"1000", true, 2.9f, "1002"}, Step{"1000", true, -2.9f, "998"},
          Step{"1000", false, 0.5f, "1000"}, Step{"2147483000", true, 10000.0f, "2147483647"},
          Step{"-2147483000", false, 10000.0f, "-2147483648"},
          Step{"5", true, 3e9f, "2147483647"}}) {
        gm.data.coins = s.start;
        s.give ? gm.GiveReward(s.amount) : gm.DecreaseCurrency(s.amount);
        EXPECT_EQ(gm.data.coins, s.expect) << s.start << (s.give ? " + " : " - ") << s.amount;
        EXPECT_EQ(saved(d)["coins"], s.expect);  // written every time
    }
}

TEST(Coins, PayoutShowsItsLabelAtTwoSecondsAndPaysAtThree) {
    TempDir d;
    Game g(d.path());
    g.frames(5);
    GameManager& gm = g.gm();
    gm.data.coins = "0";
    ASSERT_EQ(gm.Anim_TXT_obj.size(), 3u);
    for (int i = 0; i < 4; ++i)
        gm.start_sequence(gm.Wait_Coin_Inc(1234.7f));
    g.run(1.95);
    EXPECT_FALSE(gm.Anim_TXT_obj[0]->object().active_self());
    g.run(0.1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(gm.Anim_TXT_obj[i]->object().active_self());
        EXPECT_EQ(gm.Anim_TXT_obj[i]->text, "+1.2K");
    }
    EXPECT_EQ(gm.TMP_Anim_ID, 1);  // the fourth payout reused the first label
    EXPECT_EQ(gm.data.coins, "0");
    g.run(0.9);
    EXPECT_EQ(gm.data.coins, "0");
    g.run(0.1);
    EXPECT_EQ(gm.data.coins, "4936");
    EXPECT_EQ(saved(d)["coins"], "4936");
    EXPECT_TRUE(gm.Destroy_Done_Particle->play_count() >= 4);
}

TEST(Coins, RefreshEveryTenthOfASecond) {
    TempDir d;
    Game g(d.path());
    g.run(1.05);
    GameManager& gm = g.gm();
    gm.data.coins = "999999";
    gm.data.totalKeys = 2;
    g.run(0.11);
    for (const char* l :
         {"coinsShowUI", "storeCoinShow", "spinnerCoinShow", "giftCoinShow", "LvlUp_coinShow"})
        EXPECT_EQ(text(g, l), "$1000.0K") << l;
    EXPECT_EQ(text(g, "homeKeyShow"), "2/3");
    EXPECT_EQ(g.find("Key_0").get<gh::Image>()->sprite, "key_full");
    EXPECT_EQ(g.find("Key_1").get<gh::Image>()->sprite, "key_full");
    EXPECT_EQ(g.find("Key_2").get<gh::Image>()->sprite, "key_empty");

    auto* sm = SoundManager::Instance;
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->machineSound->volume, 1.0f);
    EXPECT_EQ(sm->musicAudio->volume, 1.0f);  // under the machine, not only in the shop
    g.app.click("Open_storePopUp");
    g.run(0.11);
    EXPECT_EQ(sm->machineSound->volume, 0.0f);
    EXPECT_EQ(sm->musicAudio->volume, 1.0f);
    g.app.click("Close_storePopUp");
    g.app.click("Open_Spinner");
    g.run(0.11);
    EXPECT_EQ(sm->spinnerSound->volume, 1.0f);
    EXPECT_EQ(sm->musicAudio->volume, 1.0f);
    gm.data.Sound = false;
    g.run(0.11);
    EXPECT_EQ(sm->musicAudio->volume, 0.0f);
    EXPECT_EQ(sm->spinnerSound->volume, 0.0f);
    gm.data.Sound = true;

    // Another machine chosen elsewhere: its model, blades and colours within 0.1 s.
    gm.data.currentShredMachine = 1;
    g.run(0.11);
    EXPECT_FALSE(gm.All_Machine_Obj_Model[0]->active_self());
    EXPECT_TRUE(gm.All_Machine_Obj_Model[1]->active_self());
    EXPECT_TRUE(gm.All_Blade_Obj_Model[1]->active_self());
    EXPECT_FALSE(gm.All_Blade_Obj_Model[0]->active_self());
    EXPECT_EQ(gm.bladeMat->color, gm.Blade_Color_Mat[1]);
    auto* body = gm.shredderModel->get<gh::MeshRenderer>();
    EXPECT_EQ(body->shared_materials()[0]->color, gm.shredderMat[1]);
    EXPECT_EQ(body->shared_materials()[2]->color, gm.shredderMat[1]);
    EXPECT_NEAR(gm.Machine_Main_Object->local_euler().y, 360 - 41, 1e-3);
}
