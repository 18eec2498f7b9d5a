// The game controller, save data and coins, played headless through the real scene and input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/ads/ads.h"
#include "game/record/game_data.h"
#include "game/sound/sound_manager.h"
#include "platform/audio/audio.h"
#include "platform/render/render.h"
#include "platform/storage/prefs.h"
#include "scenes/content.h"
#include "tests/game/harness.h"

using nlohmann::json;

namespace {

// Reads the content file that ships with the game, so the tests compare the save with the current
// catalogue instead of with fixed counts and prices that would go stale whenever the content
// changes.
Content catalogue() {
    return load_content(assets_dir() / "content.json");
}

// Parses data.json from disk instead of asking the running game, so a value that changed only in
// memory fails the check. A file that is not valid JSON throws here and fails the test.
json saved(const TempDir& d) {
    return json::parse(d.read("data.json"))["gameData"];
}

bool shown(Game& g, const std::string& name) {
    return g.find(name).active_self();
}

// The named object must carry a label: the result of get is used without a null check.
std::string text(Game& g, const std::string& name) {
    return g.find(name).get<gh::Label>()->text;
}

}  // namespace

TEST(FirstRun, WritesTheFirstRunRecordAndTheGate) {
    TempDir d;
    const Content c = catalogue();
    // At least one object and one machine are needed for the [0] checks further down; the asserts
    // stop the test before it would index an empty list.
    ASSERT_GE(c.objects.size(), 25u);
    ASSERT_GE(c.machines.size(), 3u);
    {
        // The game lives in its own scope, so it is already destroyed when the files are read
        // below.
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
    // r is const, and indexing a const json array past its end is undefined rather than an error.
    // The sizes are therefore asserted before the loop walks both lists by the same index.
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
    // The first-run mark sits in prefs.json, apart from the progress in data.json, so either file
    // can be lost without the other.
    EXPECT_EQ(json::parse(d.read("prefs.json"))["FirstTime_New1"], 100);
}

TEST(FirstRun, ALaterRunKeepsTheFilesValues) {
    TempDir d;
    { Game(d.path()).frames(30); }
    // The temporary game above is gone by the end of its statement, so no running game can write
    // over this edit before the second start reads it.
    json file = json::parse(d.read("data.json"));
    file["gameData"]["coins"] = "4321";
    file["gameData"]["totalKeys"] = 2;
    file["gameData"]["vibrate"] = false;
    d.write("data.json", file.dump(4));
    Game g(d.path());
    g.frames(90);
    EXPECT_EQ(g.record().data.coins, "4321");
    // 4321 is shown as thousands with one decimal, 4.321 becoming $4.3K, while the record keeps
    // the exact amount.
    EXPECT_EQ(text(g, "coinsShowUI"), "$4.3K");
    EXPECT_EQ(text(g, "homeKeyShow"), "2/3");
    EXPECT_EQ(g.controller().vibrate_button->target_graphic->sprite, "vibrate_off");
    EXPECT_EQ(saved(d)["coins"], "4321");
}

// Lost preferences lose the first-run mark, not the progress in the save.
TEST(FirstRun, ClearedPreferencesKeepTheProgressInTheSave) {
    TempDir d;
    { Game(d.path()).frames(30); }
    json file = json::parse(d.read("data.json"));
    file["gameData"]["coins"] = "77";
    d.write("data.json", file.dump(4));
    // Only the mark goes; data.json still holds 77. A start that took the missing mark for a first
    // run would put the coins back to 1000.
    std::filesystem::remove(d.path() / "prefs.json");
    Game g(d.path());
    g.frames(30);
    EXPECT_EQ(g.record().data.coins, "77");
    EXPECT_EQ(g.record().data.objectSpec.size(), catalogue().objects.size());
    EXPECT_EQ(saved(d)["coins"], "77");
    EXPECT_EQ(json::parse(d.read("prefs.json"))["FirstTime_New1"], 100);
}

// Every way a save file can be unusable: kept aside, logged, and the game goes on from the last
// good save or the first-run values, never overwriting the bad file without a copy.
TEST(SaveRecovery, UnusableFilesAreKeptAsideAndTheGameGoesOn) {
    // coins takes precedence over text: a case with an empty text but a coins value still writes a
    // file. Only when text is empty and coins is null is data.json removed.
    struct Case {
        const char* name;
        std::string text;  // what data.json holds at the second start ("" = missing)
        bool keep_backup;
        const char* expected_coins;
        json coins = nullptr;  // when set: the last good save with this as its coins instead
    };
    // With a backup, each case returns to 1234. Without one the result depends on the damage: a
    // gameData that is not an object gives the first-run 1000, while a save with only its coins
    // unusable gives 0. The number 5 is refused because coins are stored as a string, and
    // 2147483648 is one more than a 32-bit signed integer can hold.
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
            g.record().data.coins = "1234";
            g.record().save();
            g.record().save();  // the backup now holds 1234 as well
        }
        if (!c.keep_backup) std::filesystem::remove(d.path() / "data.json.bak");
        std::string text = c.text;
        if (!c.coins.is_null()) {
            json file = json::parse(d.read("data.json"));
            // The rest of the good save stays as it was, so the file parses and the coins value
            // alone makes it unusable.
            file["gameData"]["coins"] = c.coins;
            text = file.dump(4);
        }
        if (text.empty())
            std::filesystem::remove(d.path() / "data.json");
        else
            d.write("data.json", text);
        Game g(d.path());
        g.frames(30);
        EXPECT_EQ(g.record().data.coins, c.expected_coins);
        EXPECT_EQ(g.record().data.objectSpec.size(), catalogue().objects.size());
        EXPECT_EQ(saved(d)["coins"], c.expected_coins);  // the file is usable again
        // A missing file leaves nothing to keep aside, so only the log is checked. In the other
        // cases the copy must equal the text written above, which shows that it was taken before
        // the game saved again.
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
    // Counted instead of searched for, so a banner logged during the start cannot pass for the one
    // the key asks for.
    const size_t banners = g.log_count("Show Banner");
    g.app.driver().key("escape");
    EXPECT_TRUE(shown(g, "quitPopUp"));
    EXPECT_TRUE(shown(g, "popUpRoot"));
    // The dialog is open as soon as the key is handled, but the banner request comes later, within
    // the next 0.1 s.
    EXPECT_EQ(g.log_count("Show Banner"), banners);
    g.run(0.1);
    EXPECT_EQ(g.log_count("Show Banner"), banners + 1);
    g.app.driver().click("Close_quitPopUp");
    EXPECT_FALSE(shown(g, "quitPopUp"));
    EXPECT_FALSE(shown(g, "popUpRoot"));
}

TEST(BackKey, ClosesTheTopPanelThenTheNextAndNotTheQuitDialog) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    // Settings are opened first and the shop second, yet the settings close first. Closing
    // whichever panel was opened last would take the shop instead and fail below.
    g.app.driver().click("Open_settingPopUp");
    g.app.driver().click("Open_storePopUp");
    ASSERT_TRUE(shown(g, "storePopUp"));
    ASSERT_TRUE(shown(g, "settingPopUp"));
    // The settings panel is silent every frame while it is open.
    EXPECT_EQ(gh::AudioListener::volume(g.engine()), 0.0f);
    // The settings are drawn over the shop: they close first, the shop stays.
    g.app.driver().key("escape");
    EXPECT_FALSE(shown(g, "settingPopUp"));
    EXPECT_TRUE(shown(g, "storePopUp"));
    EXPECT_FALSE(shown(g, "quitPopUp"));
    g.app.driver().key("escape");
    EXPECT_FALSE(shown(g, "storePopUp"));
    EXPECT_FALSE(shown(g, "quitPopUp"));
    EXPECT_EQ(gh::AudioListener::volume(g.engine()), 1.0f);  // restored by the sound setting
}

TEST(Settings, SoundAndVibrationAreStoredAndShown) {
    TempDir d;
    {
        Game g(d.path());
        g.run(0.5);
        g.app.driver().click("Open_settingPopUp");
        g.app.driver().click("musicSoundBt");
        EXPECT_FALSE(saved(d)["Sound"]);
        EXPECT_EQ(g.controller().sound_toggle->target_graphic->sprite, "music_off");
        g.app.driver().click("Vibrate");
        EXPECT_FALSE(saved(d)["vibrate"]);
        EXPECT_EQ(g.controller().vibrate_button->target_graphic->sprite, "vibrate_off");
        g.app.driver().click("Close_settingPopUp");
        // The open panel holds the volume at 0 whatever the setting is, so the stored choice can
        // only be heard once the panel is closed.
        EXPECT_EQ(gh::AudioListener::volume(g.engine()), 0.0f);  // sound is off
    }
    // A second game on the same folder has to show both choices from the file, with no click to
    // set the controls.
    Game g(d.path());
    g.frames(5);
    EXPECT_FALSE(g.controller().sound_toggle->is_on());
    EXPECT_EQ(g.controller().vibrate_button->target_graphic->sprite, "vibrate_off");
    EXPECT_FALSE(g.record().data.vibrate);
}

TEST(Controller, SmallOperations) {
    TempDir d;
    Game g(d.path());
    g.frames(5);
    // SoundManage only acts on 1.
    g.record().data.Sound = true;
    // Changing the toggle without notifying leaves the record at true, so the two disagree. The
    // call with 0 must leave that so; the call with 1 copies the toggle's state into the record.
    g.controller().sound_toggle->set_is_on_without_notify(false);
    g.controller().restore_sound(0);
    EXPECT_TRUE(g.record().data.Sound);
    g.controller().restore_sound(1);
    EXPECT_FALSE(g.record().data.Sound);
    // shredOnOff swaps two displays and leaves them alone when neither is shown.
    gh::SceneObject& a = g.scene().create("shred1");
    gh::SceneObject& b = g.scene().create("shred2");
    g.machine().switch_on = a.ref();
    g.machine().switch_off = b.ref();
    // Exactly one display is shown at the start. The first call swaps to b and the second back to
    // a; with both hidden, the third must not turn either of them on.
    b.set_active(false);
    g.machine().switch_power();
    EXPECT_FALSE(a.active_self());
    EXPECT_TRUE(b.active_self());
    g.machine().switch_power();
    EXPECT_TRUE(a.active_self());
    a.set_active(false);
    b.set_active(false);
    g.machine().switch_power();
    EXPECT_FALSE(a.active_self() || b.active_self());
    // Reset loads the scene again: a new controller that reads the file again.
    g.record().data.coins = "999";
    // The reload takes its values from the file, so 999 has to be saved first to come through the
    // restart.
    g.record().save();
    AdFacade* ads = AdFacade::of(g.engine());
    // Kept only to compare addresses after the load; it is never dereferenced.
    GameController* before = &g.controller();
    // Without this check, a facade missing both before and after the load would pass the equality
    // test below.
    ASSERT_NE(ads, nullptr);
    g.controller().restart();
    g.frames(2);
    EXPECT_NE(&g.controller(), before);
    EXPECT_EQ(g.record().data.coins, "999");
    // The advertising facade alone survives the load; the new scene's copy bowed out.
    EXPECT_EQ(AdFacade::of(g.engine()), ads);
    // Looking the facade up gives a single one, so a second copy would go unnoticed; counting over
    // the scene's roots finds it.
    int facades = 0;
    for (auto& r : g.scene().roots())
        if (r->get<AdFacade>()) ++facades;
    EXPECT_EQ(facades, 1);
    g.app.driver().key("escape");  // the daily reward of the new scene
    // The first press closes the daily reward; with no panel left, this one opens the quit dialog,
    // which requests the banner.
    g.app.driver().key("escape");
    g.run(0.2);
    EXPECT_TRUE(g.engine().log().contains("Show Banner"));
}

TEST(Coins, ArithmeticTruncatesSavesAndStopsAtTheBounds) {
    TempDir d;
    Game g(d.path());
    g.frames(5);
    struct Step {
        const char* start;
        bool give;
        float amount;
        const char* expect;
    };
    // The amount loses its fraction before it is applied: adding -2.9 to 1000 adds -2 and gives
    // 998, where truncating the sum 997.1 would give 997. Likewise 0.5 spends nothing. Results
    // stop at the 32-bit signed limits instead of wrapping, even when the amount alone, such as
    // 3e9, is beyond them.
    for (Step s :
         {Step{"1000", true, 2.9f, "1002"}, Step{"1000", true, -2.9f, "998"},
          Step{"1000", false, 0.5f, "1000"}, Step{"2147483000", true, 10000.0f, "2147483647"},
          Step{"-2147483000", false, 10000.0f, "-2147483648"},
          Step{"5", true, 3e9f, "2147483647"}}) {
        g.record().data.coins = s.start;
        s.give ? g.record().add_coins(s.amount) : g.record().spend_coins(s.amount);
        EXPECT_EQ(g.record().data.coins, s.expect)
            << s.start << (s.give ? " + " : " - ") << s.amount;
        EXPECT_EQ(saved(d)["coins"], s.expect);  // written every time
    }
}

TEST(Coins, PayoutShowsItsLabelAtTwoSecondsAndPaysAtThree) {
    TempDir d;
    Game g(d.path());
    g.frames(5);
    g.record().data.coins = "0";
    ASSERT_EQ(g.coin_display().payout_labels.size(), 3u);
    for (int i = 0; i < 4; ++i)
        g.coin_display().pay_later(1234.7f);
    // The runs end at about 1.95, 2.05, 2.95 and 3.05 s, just before and just after the label's
    // moment and the payment's.
    g.run(1.95);
    EXPECT_FALSE(g.coin_display().payout_labels[0]->object().active_self());
    g.run(0.1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g.coin_display().payout_labels[i]->object().active_self());
        EXPECT_EQ(g.coin_display().payout_labels[i]->text, "+1.2K");
    }
    EXPECT_EQ(g.coin_display().next_payout_label, 1);  // the fourth payout reused the first label
    EXPECT_EQ(g.record().data.coins, "0");
    g.run(0.9);
    EXPECT_EQ(g.record().data.coins, "0");
    g.run(0.1);
    // Each payout drops its own fraction: 4 x 1234 = 4936. Adding the four amounts first would
    // give 4938.8 and pay 4938.
    EXPECT_EQ(g.record().data.coins, "4936");
    EXPECT_EQ(saved(d)["coins"], "4936");
    EXPECT_TRUE(g.coin_display().crush_done_effect->play_count() >= 4);
}

TEST(Coins, RefreshEveryTenthOfASecond) {
    TempDir d;
    Game g(d.path());
    g.run(1.05);
    // Written straight to the field, the balance is shown at the next refresh without the count-up
    // that add_coins starts. 999.999 thousand rounds to 1000.0 and keeps its K instead of moving
    // to a larger unit.
    g.record().data.coins = "999999";
    g.record().data.totalKeys = 2;
    // Slightly longer than the refresh interval, so at least one refresh falls inside the wait
    // wherever the last one landed.
    g.run(0.11);
    for (const char* l :
         {"coinsShowUI", "storeCoinShow", "spinnerCoinShow", "giftCoinShow", "LvlUp_coinShow"})
        EXPECT_EQ(text(g, l), "$1000.0K") << l;
    EXPECT_EQ(text(g, "homeKeyShow"), "2/3");
    // Keys fill from index 0 upwards, so a total of 2 leaves only Key_2 empty.
    EXPECT_EQ(g.find("Key_0").get<gh::Image>()->sprite, "key_full");
    EXPECT_EQ(g.find("Key_1").get<gh::Image>()->sprite, "key_full");
    EXPECT_EQ(g.find("Key_2").get<gh::Image>()->sprite, "key_empty");

    auto* sm = g.app.driver().feature<Sounds>();
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->machine_source->volume, 1.0f);
    EXPECT_EQ(sm->music_source->volume, 1.0f);  // under the machine, not only in the shop
    g.app.driver().click("Open_storePopUp");
    g.run(0.11);
    // The open shop silences the machine but leaves the music playing.
    EXPECT_EQ(sm->machine_source->volume, 0.0f);
    EXPECT_EQ(sm->music_source->volume, 1.0f);
    g.app.driver().click("Close_storePopUp");
    g.app.driver().click("Open_Spinner");
    g.run(0.11);
    EXPECT_EQ(sm->spinner_source->volume, 1.0f);
    EXPECT_EQ(sm->music_source->volume, 1.0f);
    // The spinner is still open here, so the sound setting has to override a panel that would
    // otherwise keep both sources at 1.
    g.record().data.Sound = false;
    g.run(0.11);
    EXPECT_EQ(sm->music_source->volume, 0.0f);
    EXPECT_EQ(sm->spinner_source->volume, 0.0f);
    g.record().data.Sound = true;

    // Another machine chosen elsewhere: its model, blades and colours within 0.1 s.
    g.record().data.currentShredMachine = 1;
    // Only the index in the record was changed, so the refresh has to notice the new machine by
    // itself and update everything checked below.
    g.run(0.11);
    EXPECT_FALSE(g.machine().models[0]->active_self());
    EXPECT_TRUE(g.machine().models[1]->active_self());
    EXPECT_TRUE(g.machine().model_blades[1]->active_self());
    EXPECT_FALSE(g.machine().model_blades[0]->active_self());
    EXPECT_EQ(g.machine().blade_material->color, g.machine().blade_colors[1]);
    auto* body = g.machine().body->get<gh::MeshRenderer>();
    // The body colour goes to material slots 0 and 2 of the same mesh, and both have to follow the
    // machine.
    EXPECT_EQ(body->shared_materials()[0]->color, g.machine().body_colors[1]);
    EXPECT_EQ(body->shared_materials()[2]->color, g.machine().body_colors[1]);
    // The angle is read back in the range 0 to 360, so a turn of -41 degrees appears as 319. The
    // tolerance allows for rounding in the conversion.
    EXPECT_NEAR(g.machine().housing->local_euler().y, 360 - 41, 1e-3);
}
