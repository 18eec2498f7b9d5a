// The settings panel's display switches in a real window: fullscreen fills the screen at once,
// F11 and the switch agree, and the next start opens the way the player left it.
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "app/window_face.h"
#include "game/controller/wire.h"
#include "game/daily/daily_reward.h"
#include "platform/storage/setup_store.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"

namespace {

AppOptions window_options(const std::filesystem::path& dir) {
    AppOptions o;
    o.headless = false;
    o.data_dir = dir;
    return o;
}

std::unique_ptr<Face> window() {
    WindowFaceOptions w;
    w.interactive = false;
    return make_window_face(w);
}

gh::Vec2 screen_bounds() {
    SDL_Rect r{};
    SDL_GetDisplayBounds(0, &r);
    return {float(r.w), float(r.h)};
}

void quiet_daily(GameApp& app) {
    for (auto* tm : app.engine().scene()->all<DailyReward>())
        tm->set_enabled(false);
}

}  // namespace

TEST(SetupInTheWindow, TheFullscreenSwitchFillsTheScreenAndTheNextStartOpensThatWay) {
    TempDir d;
    {
        GameApp app(window_options(d.path()), window());
        quiet_daily(app);
        app.wait(1.5);
        const gh::Vec2 screen = screen_bounds();
        ASSERT_LT(app.engine().screen_size().x, screen.x);  // a window to begin with
        app.driver().click("Open_settingPopUp");
        app.driver().click("settingPopUp/Fullscreen");
        app.frames(5);
        EXPECT_EQ(app.engine().screen_size(), screen);
        EXPECT_TRUE(gh::DisplaySetup::of(app.engine()).fullscreen);
        // F11 goes back to the window, and the switch says so.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_F11;
        e.key.keysym.scancode = SDL_SCANCODE_F11;
        SDL_PushEvent(&e);
        app.frames(5);
        EXPECT_LT(app.engine().screen_size().x, screen.x);
        gh::SceneObject* o = app.engine().scene()->find("Fullscreen");
        ASSERT_TRUE(o && o->get<gh::Toggle>());
        EXPECT_FALSE(o->get<gh::Toggle>()->is_on());
        app.driver().click("settingPopUp/Fullscreen");  // and fullscreen again for the restart
        app.frames(5);
        EXPECT_EQ(app.engine().screen_size(), screen);
    }
    GameApp app(window_options(d.path()), window());
    app.frames(3);
    EXPECT_EQ(app.engine().screen_size(), screen_bounds());
    EXPECT_TRUE(gh::DisplaySetup::of(app.engine()).fullscreen);
}

TEST(SetupInTheWindow, VsyncSwitchedOffIsKept) {
    TempDir d;
    {
        GameApp app(window_options(d.path()), window());
        quiet_daily(app);
        app.wait(1.5);
        app.driver().click("Open_settingPopUp");
        app.driver().click("settingPopUp/VSync");
        app.frames(3);
        EXPECT_FALSE(gh::DisplaySetup::of(app.engine()).vsync);
        app.frames(30);  // frames go on without waiting for the display
    }
    GameApp app(window_options(d.path()), window());
    app.frames(2);
    EXPECT_FALSE(gh::DisplaySetup::of(app.engine()).vsync);
}
