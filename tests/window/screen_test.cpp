// The window on a small screen with no window manager (an 800x600 Xvfb display): the first window
// fits the screen, and fullscreen covers the screen and comes back, judged from what the display
// itself shows.
#include <SDL.h>
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION

#include <array>
#include <cstdlib>

#include "app/game_app.h"
#include "platform/render/draw_list.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"
#include "tests/game/harness.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"
#include "tests/window/screen_face.h"
#include "tests/window/x_screen.h"

namespace gh {
void PrintTo(const WindowPlace& p, std::ostream* os) {
    *os << p.w << "x" << p.h << " at " << p.x << "," << p.y;
}
}  // namespace gh

namespace {

using ClearColor = void (*)(float, float, float, float);
using Clear = void (*)(unsigned);
using Viewport = void (*)(int, int, int, int);

// Paints the whole drawable one colour and shows it.
void paint(gh::Window& w, float r, float g, float b) {
    auto clear_color = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
    auto viewport = reinterpret_cast<Viewport>(SDL_GL_GetProcAddress("glViewport"));
    int dw = 0, dh = 0;
    w.drawable_size(dw, dh);
    viewport(0, 0, dw, dh);
    clear_color(r, g, b, 1);
    clear(0x00004000);  // the colour buffer
    w.swap();
}

// Lets the display server and SDL catch up with what was asked of them.
void settle() {
    for (int i = 0; i < 20; ++i) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Delay(15);
    }
}

bool near(std::array<int, 3> c, std::array<int, 3> want) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(c[k] - want[k]) > 40) return false;
    return true;
}

}  // namespace

TEST(WindowPlace, AWindowFitsNinetyPercentOfItsScreenCentredAndKeepsItsShape) {
    struct Case {
        int w, h;
        gh::WindowPlace screen, want;
    };
    const Case cases[] = {
        {1280, 720, {0, 0, 800, 600}, {40, 97, 720, 405}},            // the small screen
        {1280, 720, {0, 0, 1920, 1080}, {320, 180, 1280, 720}},       // room enough: as asked
        {1280, 720, {0, 0, 1280, 720}, {64, 36, 1152, 648}},          // exactly the screen: 90 %
        {720, 1000, {0, 0, 1280, 720}, {406, 36, 467, 648}},          // a tall one on a wide screen
        {1280, 720, {1920, 28, 1280, 1024}, {1984, 216, 1152, 648}},  // a second screen, a bar
        {1280, 720, {0, 0, 300, 200}, {15, 24, 270, 152}},  // smaller than the smallest window
    };
    for (const Case& c : cases)
        EXPECT_EQ(gh::fit_window(c.w, c.h, c.screen), c.want)
            << c.w << "x" << c.h << " on " << c.screen.w << "x" << c.screen.h;
}

// The canvas scales with the screen's short side, as far as the layout's minimum still fits;
// without a minimum of its own the whole reference layout stays on screen.
TEST(CanvasScale, TheShortSideWithinTheLayoutsMinimum) {
    struct Case {
        gh::Vec2 screen, min_layout;
        float want;
    };
    const gh::Vec2 ref(1280, 720), none(0);
    const Case cases[] = {
        {{1280, 720}, none, 1.0f},
        {{2560, 1440}, none, 2.0f},
        {{1024, 768}, none, 0.8f},
        {{2520, 1080}, none, 1.5f},
        {{540, 960}, none, 0.421875f},
        {{1280, 720}, {720, 720}, 1.0f},
        {{1024, 768}, {720, 720}, 1.0f + 48.0f / 720},  // 4:3: by the short side
        {{540, 960}, {720, 720}, 0.75f},                // portrait: by the short side
        {{405, 720}, {720, 720}, 0.5625f},
        {{540, 960}, {1100, 640}, 540.0f / 1100},  // held by the layout's width
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(gh::Canvas::scale_factor(c.screen, ref, c.min_layout), c.want)
            << c.screen.x << "x" << c.screen.y << " needing " << c.min_layout.x;
}

TEST(Screen, TheFirstWindowFitsTheScreenItOpensOn) {
    TempDir d;
    const Outcome r = run("--data-dir " + d.path().string() + " --frames 90 --screenshot " +
                          (d.path() / "first.png").string());
    ASSERT_EQ(r.code, 0) << r.out;
    const Picture first(d.path() / "first.png");
    EXPECT_EQ(first.w, 720);
    EXPECT_EQ(first.h, 405);
    // A size remembered from a larger screen shrinks to this one too.
    TempDir big;
    big.write("prefs.json", R"({"WINDOW_WIDTH":1280,"WINDOW_HEIGHT":1000})");
    const Outcome b = run("--data-dir " + big.path().string() + " --frames 90 --screenshot " +
                          (big.path() / "big.png").string());
    ASSERT_EQ(b.code, 0) << b.out;
    const Picture shrunk(big.path() / "big.png");
    EXPECT_EQ(shrunk.w, 691);
    EXPECT_EQ(shrunk.h, 540);
    // Started fullscreen, the picture is the whole screen, and that size is not remembered as
    // the window's.
    TempDir full;
    const Outcome f =
        run("--data-dir " + full.path().string() + " --fullscreen --frames 90 --screenshot " +
            (full.path() / "full.png").string());
    ASSERT_EQ(f.code, 0) << f.out;
    const Picture whole(full.path() / "full.png");
    EXPECT_EQ(whole.w, 800);
    EXPECT_EQ(whole.h, 600);
    EXPECT_EQ(full.read("prefs.json").find("WINDOW_WIDTH"), std::string::npos);
}

TEST(Screen, FullscreenWithoutAWindowManagerCoversTheScreenAndComesBack) {
    gh::WindowSettings ws;
    ws.vsync = false;
    gh::Window w(ws);
    ASSERT_TRUE(on_x11(w.sdl())) << "an X11 display";
    settle();
    const gh::WindowPlace windowed = real_place(w.sdl());
    EXPECT_EQ(windowed, (gh::WindowPlace{40, 97, 720, 405})) << "centred on the 800x600 screen";
    EXPECT_EQ(w.place(), windowed);
    paint(w, 1, 0, 0);
    settle();
    EXPECT_TRUE(near(screen_pixel(w.sdl(), 400, 300), {255, 0, 0}));
    EXPECT_FALSE(near(screen_pixel(w.sdl(), 5, 5), {255, 0, 0}))
        << "the window does not cover the corner";

    w.set_fullscreen(true);
    settle();
    EXPECT_TRUE(w.fullscreen());
    EXPECT_EQ(real_place(w.sdl()), (gh::WindowPlace{0, 0, 800, 600}));
    int dw = 0, dh = 0;
    w.drawable_size(dw, dh);
    EXPECT_EQ(dw, 800);
    EXPECT_EQ(dh, 600);
    paint(w, 0, 1, 0);
    settle();
    for (auto [x, y] : {std::pair{2, 2}, {797, 2}, {2, 597}, {797, 597}, {400, 300}})
        EXPECT_TRUE(near(screen_pixel(w.sdl(), x, y), {0, 255, 0})) << x << "," << y;

    w.set_fullscreen(false);
    settle();
    EXPECT_FALSE(w.fullscreen());
    EXPECT_EQ(real_place(w.sdl()), windowed);
    EXPECT_EQ(w.place(), windowed);
    w.drawable_size(dw, dh);
    EXPECT_EQ(dw, windowed.w);
    EXPECT_EQ(dh, windowed.h);
    paint(w, 0, 0, 1);
    settle();
    EXPECT_TRUE(near(screen_pixel(w.sdl(), 400, 300), {0, 0, 255}));
    EXPECT_FALSE(near(screen_pixel(w.sdl(), 5, 5), {0, 0, 255}));
}

// The statistics panel (F3) finds a place on the screen's edge where it covers none of the
// HUD's controls, whatever the window's shape; the box is as large as the panel draws it.
TEST(StatsPanel, SitsWhereItCoversNoControl) {
    for (gh::Vec2 size :
         {gh::Vec2(1280, 720), gh::Vec2(1024, 768), gh::Vec2(1680, 720), gh::Vec2(720, 960)}) {
        SCOPED_TRACE(std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
        TempDir d;
        AppOptions o;
        o.data_dir = d.path();
        GameApp app(o, std::make_unique<SizedFace>(size));
        app.wait(0.6);
        app.driver().click("Close_dailyRewardPopUp");
        app.wait(0.2);
        const gh::DrawList list = gh::build_draw_list(*app.engine().scene(), {size, 1, 0});
        const float scale = std::max(1.0f, size.y / 720);
        // About the size the panel draws at: eight short rows of 18 px text.
        const gh::Vec2 box(240 * scale, 8 * 18 * 1.35f * scale + 16 * scale);
        const gh::Rect at = gh::free_corner(list, box, 12 * scale);
        if (size.x >= size.y * 16 / 9) {  // a wide window has a free corner: the lower left
            EXPECT_EQ(at.min, gh::Vec2(12 * scale, size.y - 12 * scale - box.y));
        }
        EXPECT_GE(at.min.x, 0);
        EXPECT_GE(at.min.y, 0);
        EXPECT_LE(at.max.x, size.x);
        EXPECT_LE(at.max.y, size.y);
        EXPECT_TRUE(at.min.x <= 12 * scale + 1 || at.max.x >= size.x - 12 * scale - 1 ||
                    at.min.y <= 12 * scale + 1 || at.max.y >= size.y - 12 * scale - 1)
            << "on an edge";
        for (const char* control :
             {"BT_UPG_Add_Object", "BT_UPG_MERGE_Object", "BT_UPGRADE_Income",
              "BT_Tap_To_Speed_Inc", "Open_storePopUp", "Open_settingPopUp", "Open_Spinner",
              "Open_keysPopUp", "Open_dailyRewardPopUp", "CoinBox", "KeyBox"}) {
            gh::SceneObject* c = app.engine().scene()->find(control);
            ASSERT_NE(c, nullptr) << control;
            const gh::Rect r = gh::screen_rect_of(*c);
            const bool apart = r.max.x <= at.min.x || r.min.x >= at.max.x || r.max.y <= at.min.y ||
                               r.min.y >= at.max.y;
            EXPECT_TRUE(apart) << control << " is under the panel";
        }
    }
}
