// The player's setup in the settings panel: each control changes what it says at once, is
// stored in setup.json and is there again after a restart.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/controller/wire.h"
#include "game/sound/sound_manager.h"
#include "platform/audio/audio.h"
#include "platform/storage/prefs.h"
#include "platform/storage/setup_store.h"
#include "platform/ui/focus.h"
#include "tests/game/harness.h"

namespace {

using json = nlohmann::json;
namespace wire = controller_wire;

// Reads the file from disk at each call, so it shows what was stored and not what the game holds
// in memory. With exceptions off, broken text gives a discarded value instead of a throw.
json setup_file(const TempDir& dir) {
    return json::parse(dir.read(gh::SetupStore::kFileName), nullptr, false);
}

// A missing object already throws in find(); the check here is for an object that has no slider on
// it.
gh::Slider& slider(Game& g, const std::string& name) {
    auto* s = g.find("settingPopUp/" + name).get<gh::Slider>();
    if (!s) throw std::logic_error("no slider " + name);
    return *s;
}

// A pixel at `t` (0..1) along a control's track, as "X,Y" for the driver.
std::string along(Game& g, const std::string& name, float t) {
    // Takes the middle of the height, so only x depends on `t`: a track from x = 100 that is 200
    // wide gives x = 150 at 0.25.
    const gh::Rect r = gh::screen_rect_of(g.find("settingPopUp/" + name));
    const gh::Vec2 p(r.min.x + t * r.size().x, r.center().y);
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

void open_settings(Game& g) {
    g.run(1.5);
    g.app.driver().click("Open_settingPopUp");
}

}  // namespace

TEST(Settings, VolumeSlidersFollowTheDragAreHeardAndComeBackAfterARestart) {
    TempDir dir;
    struct Case {
        const char* slider;
        const char* key;
        gh::AudioBus bus;
    };
    // The master volume has no bus of its own in this table: its sample is expected on the effects
    // bus.
    const Case cases[] = {{"MasterVolume", wire::kMasterVolumeKey, gh::AudioBus::Effects},
                          {"MusicVolume", wire::kMusicVolumeKey, gh::AudioBus::Music},
                          {"EffectsVolume", wire::kEffectsVolumeKey, gh::AudioBus::Effects}};
    {
        // The inner block destroys this game before the second one is built on the same folder,
        // which makes that one a restart.
        Game g(dir.path());
        open_settings(g);
        gh::AudioBackend& audio = gh::audio_backend(g.engine());
        gh::SilentAudio* silent = gh::silent_audio(g.engine());
        ASSERT_NE(silent, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.slider);
            EXPECT_FLOAT_EQ(slider(g, c.slider).value(), 1.0f);  // nothing stored: full volume
            // Emptied for each slider, so that the last play found below was caused by this one
            // and not by the slider before it.
            silent->clear_log();
            // The press lands at 0.9, well away from the final 0.25, so the value checked at the
            // end must come from the move and not from the press.
            g.app.driver().press(along(g, c.slider, 0.9f));
            g.app.driver().move(along(g, c.slider, 0.25f));
            // Heard while it moves, although the open panel keeps the game itself silent.
            EXPECT_EQ(gh::AudioListener::volume(g.engine()), 0.0f);
            // Must stop the test here: back() on an empty list is undefined.
            ASSERT_FALSE(silent->plays().empty());
            const auto& sample = silent->plays().back();
            EXPECT_TRUE(sample.preview);
            EXPECT_EQ(sample.bus, c.bus);
            EXPECT_GT(sample.heard, 0.0f);
            g.app.driver().release();
            EXPECT_NEAR(slider(g, c.slider).value(), 0.25f, 0.02f);
            // The game is still running at this point, so the value has to be in the file once the
            // pointer lets go, not just after a shutdown.
            EXPECT_NEAR(setup_file(dir)[c.key].get<float>(), 0.25f, 0.02f);
        }
        EXPECT_NEAR(audio.master_volume(), 0.25f, 0.02f);
        EXPECT_NEAR(audio.bus_volume(gh::AudioBus::Music), 0.25f, 0.02f);
        // The effects slider sets the machine's running sounds too.
        EXPECT_NEAR(audio.bus_volume(gh::AudioBus::Loops), 0.25f, 0.02f);
        // Master and music both stand at 0.25 by now and multiply: 0.25 * 0.25 leaves 0.0625 of
        // the mix's own level.
        EXPECT_NEAR(audio.gain(gh::AudioBus::Music, true),
                    audio.mix().level(gh::AudioBus::Music) * 0.25f * 0.25f, 0.01f);
    }
    // The panel stays closed at first here: the stored volumes must reach the audio at start,
    // without a slider being touched.
    Game g(dir.path());
    g.run(1.5);
    const gh::AudioBackend& audio = gh::audio_backend(g.engine());
    EXPECT_NEAR(audio.master_volume(), 0.25f, 0.02f);
    EXPECT_NEAR(audio.bus_volume(gh::AudioBus::Music), 0.25f, 0.02f);
    EXPECT_NEAR(audio.bus_volume(gh::AudioBus::Effects), 0.25f, 0.02f);
    for (const Case& c : cases)
        EXPECT_NEAR(slider(g, c.slider).value(), 0.25f, 0.02f) << c.slider;
    // The setup is not the game's progress: nothing of it went into the preferences.
    EXPECT_EQ(dir.read(gh::Prefs::kFileName).find("VOLUME"), std::string::npos);
}

TEST(Settings, NoSampleIsHeardWithTheSoundSwitchedOff) {
    TempDir dir;
    Game g(dir.path());
    open_settings(g);
    g.app.driver().click("settingPopUp/musicSoundBt");
    // Makes sure the click really switched the sound off; otherwise the loop at the end would test
    // the wrong state.
    ASSERT_FALSE(g.record().data.Sound);
    gh::SilentAudio* silent = gh::silent_audio(g.engine());
    silent->clear_log();
    g.app.driver().press(along(g, "MusicVolume", 0.5f));
    g.app.driver().release();
    // The slider still follows the press, which proves that the silence below is not just a press
    // that missed the track.
    EXPECT_NEAR(slider(g, "MusicVolume").value(), 0.5f, 0.02f);
    // Other sounds may be in the log; just samples are ruled out. An empty log passes too.
    for (const auto& p : silent->plays())
        EXPECT_FALSE(p.preview) << p.clip;
}

TEST(Settings, DisplaySwitchesSayWhatTheyDoAndAreKept) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* key;
        // A pointer to member, so one loop can read a different field of the setup for each switch
        // with `.*c.field`.
        bool gh::DisplaySetup::*field;
        // The state with nothing stored. Each check after the click expects its opposite.
        bool at_first;
    };
    const Case cases[] = {
        {"Fullscreen", wire::kFullscreenKey, &gh::DisplaySetup::fullscreen, false},
        {"VSync", wire::kVsyncKey, &gh::DisplaySetup::vsync, true},
        {"ReducedMotion", wire::kReducedMotionKey, &gh::DisplaySetup::reduced_motion, false},
    };
    {
        Game g(dir.path());
        open_settings(g);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto* toggle = g.find(std::string("settingPopUp/") + c.name).get<gh::Toggle>();
            ASSERT_NE(toggle, nullptr);
            EXPECT_EQ(toggle->is_on(), c.at_first);
            EXPECT_EQ(gh::DisplaySetup::of(g.engine()).*c.field, c.at_first);
            g.app.driver().click(std::string("settingPopUp/") + c.name);
            EXPECT_EQ(toggle->is_on(), !c.at_first);
            EXPECT_EQ(gh::DisplaySetup::of(g.engine()).*c.field, !c.at_first);
            // Switches are stored as the numbers 0 and 1. VSync starts on, so one click stores 0;
            // Fullscreen starts off and stores 1.
            EXPECT_EQ(setup_file(dir)[c.key], c.at_first ? 0 : 1);
        }
    }
    // Each switch was clicked once, so after the restart each must stand opposite to its first
    // state, in the setup and on its toggle alike.
    Game g(dir.path());
    g.run(1.5);
    for (const Case& c : cases) {
        EXPECT_EQ(gh::DisplaySetup::of(g.engine()).*c.field, !c.at_first) << c.name;
        EXPECT_EQ(g.find(std::string("settingPopUp/") + c.name).get<gh::Toggle>()->is_on(),
                  !c.at_first)
            << c.name;
    }
}

TEST(Settings, TheUiScaleSliderTakesTheKeyboardAndScalesEveryControl) {
    TempDir dir;
    // Declared outside the block because the restarted game is measured against the same width,
    // taken before the scale was changed.
    float wide_before = 0;
    {
        Game g(dir.path());
        open_settings(g);
        wide_before = gh::screen_rect_of(g.find("Close_settingPopUp")).size().x;
        // Tab through the panel to the slider; right then moves its value, not the focus.
        auto* focus = g.scene().find_system<gh::FocusSystem>();
        ASSERT_NE(focus, nullptr);
        gh::Slider* scale = &slider(g, "UiScale");
        // The limit of 30 turns a slider that Tab can't reach into a failed assertion instead of
        // an endless loop.
        for (int i = 0; i < 30 && focus->focused() != scale; ++i)
            g.app.driver().key("tab");
        ASSERT_EQ(focus->focused(), scale);
        // Each key press moves the value by 0.05: two to the right go from 1.0 to 1.1, and the one
        // to the left further down ends at 1.05.
        g.app.driver().key("right");
        g.app.driver().key("right");
        EXPECT_EQ(focus->focused(), scale);
        EXPECT_NEAR(scale->value(), 1.1f, 1e-4f);
        EXPECT_NEAR(gh::DisplaySetup::of(g.engine()).ui_scale, 1.1f, 1e-4f);
        // The setup holds the new scale at once; the control's width is measured after a frame has
        // run with it.
        g.frames(1);
        EXPECT_NEAR(gh::screen_rect_of(g.find("Close_settingPopUp")).size().x, wide_before * 1.1f,
                    0.5f);
        g.app.driver().key("left");
        EXPECT_NEAR(scale->value(), 1.05f, 1e-4f);
    }
    // Expects 1.05, the value after the last key, so a file that kept the earlier 1.1 would fail.
    EXPECT_NEAR(setup_file(dir)[wire::kUiScaleKey].get<float>(), 1.05f, 1e-4f);
    Game g(dir.path());
    g.run(1.5);
    EXPECT_NEAR(gh::DisplaySetup::of(g.engine()).ui_scale, 1.05f, 1e-4f);
    EXPECT_NEAR(gh::screen_rect_of(g.find("Close_settingPopUp")).size().x, wide_before * 1.05f,
                0.5f);
}

TEST(Settings, StoredValuesOutOfRangeOrOfTheWrongKindFallBack) {
    TempDir dir;
    // Written before any game exists, so the first start loads it. 7.5 and "loud" both end at full
    // volume, 0.1 ends at the smallest scale allowed, and "no" leaves VSync on.
    dir.write(gh::SetupStore::kFileName,
              R"({"MASTER_VOLUME": 7.5, "MUSIC_VOLUME": "loud", "UI_SCALE": 0.1, "VSYNC": "no"})");
    Game g(dir.path());
    g.run(1.5);
    const gh::AudioBackend& audio = gh::audio_backend(g.engine());
    EXPECT_EQ(audio.master_volume(), 1.0f);
    EXPECT_EQ(audio.bus_volume(gh::AudioBus::Music), 1.0f);
    EXPECT_EQ(gh::DisplaySetup::of(g.engine()).ui_scale, gh::DisplaySetup::kMinUiScale);
    EXPECT_TRUE(gh::DisplaySetup::of(g.engine()).vsync);
}
