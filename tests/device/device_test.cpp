/*
 * Drives the haptics and toast services with no controller attached: each test makes its own
 * engine, fetches the service from it, and reads the effect back from counters, state and the
 * engine's log. An impact must be counted and logged even when nothing can rumble. Toast time
 * moves on as the test steps it with frame().
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/device/haptics.h"
#include "platform/device/toast.h"
#include "platform/engine/engine.h"

namespace {

TEST(HapticsTest, HeadlessLightImpactOnlyLogs) {
    gh::Engine e;
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
    auto& h = gh::Haptics::of(e);
    EXPECT_EQ(&gh::Haptics::of(e), &h) << "one service per engine";
    EXPECT_EQ(e.service<gh::Haptics>(), &h);

    h.light_impact(true, true, nullptr, -1);
    h.light_impact(false, false, nullptr, 0);
    EXPECT_EQ(h.light_impacts(), 2);
    EXPECT_EQ(h.rumbles(), 0);
    EXPECT_EQ(e.log().count("Haptic: LightImpact"), 2u);
}

TEST(HapticsTest, WithControllersUpButNonePluggedInNothingRumbles) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        GTEST_SKIP() << "no controller subsystem here: " << SDL_GetError();
    if (SDL_NumJoysticks() > 0) {
        // GTEST_SKIP returns at once, so the subsystem is shut down first; the headless test
        // asserts that it is not up.
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        GTEST_SKIP() << "a real joystick is attached";
    }
    {
        // The inner block destroys the engine before the controller subsystem goes down.
        gh::Engine e;
        auto& h = gh::Haptics::of(e);
        h.light_impact(true, true, nullptr, -1);
        h.light_impact(true, true, nullptr, 3);  // an index past the last pad is no error
        EXPECT_EQ(h.light_impacts(), 2);
        EXPECT_EQ(h.rumbles(), 0);
        EXPECT_EQ(e.log().count("Haptic: LightImpact"), 2u);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST(ToastTest, ShowsForTwoSecondsOfRealTime) {
    gh::Engine e;
    auto& t = gh::Toast::of(e);
    EXPECT_FALSE(t.visible());
    EXPECT_EQ(t.text(), "");

    e.set_time_scale(0);  // toasts run on the real clock
    t.show("Not enough coins");
    EXPECT_TRUE(e.log().contains("Toast: Not enough coins"));
    EXPECT_DOUBLE_EQ(t.remaining(), 2.0);
    e.frame(1.5);
    EXPECT_EQ(t.text(), "Not enough coins");
    EXPECT_NEAR(t.remaining(), 0.5, 1e-9);
    // 0.6 s overshoots the 0.5 s left, and remaining() stops at 0 rather than going to -0.1.
    e.frame(0.6);
    EXPECT_FALSE(t.visible());
    EXPECT_EQ(t.text(), "");
    EXPECT_EQ(t.remaining(), 0);
}

TEST(ToastTest, NewToastReplacesTheOldAndRestartsTheClock) {
    gh::Engine e;
    auto& t = gh::Toast::of(e);
    t.show("Saved");
    e.frame(1.5);
    t.show("Level up");
    // Now 3.0 s after the first toast, past its 2 s, but only 1.5 s into the second, which still
    // has 0.5 s to run.
    e.frame(1.5);
    EXPECT_EQ(t.text(), "Level up");
    EXPECT_EQ(t.shown_count(), 2);
    EXPECT_EQ(e.log().count("Toast: Saved"), 1u);
}

}  // namespace
