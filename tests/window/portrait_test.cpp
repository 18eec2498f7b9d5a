// A portrait or square window as a player sees it: the program opens at the size remembered in
// the setup, the HUD is laid out narrow, every control is drawn inside the window clear of the
// others, and the smallest text reads as large as in a 1280x720 window.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include <limits>
#include <string>

#include "app/game_app.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"
#include "tests/game/hud_controls.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"
#include "tests/window/screen_face.h"

namespace {

// The rows of `b` that hold light text pixels, first to last: how tall the text is drawn.
int text_height(const Picture& p, Box b) {
    int first = -1, last = -1;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            if (p.luma(x, y) > 150) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// Pixels of `b` that differ clearly from their left neighbour: a control's rim, picture or text.
int detail(const Picture& p, Box b) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = std::max(1, b.x0); x < b.x1; ++x)
            n += std::abs(p.luma(x, y) - p.luma(x - 1, y)) > 25;
    return n;
}

struct Placed {
    std::vector<gh::Rect> hud;
    gh::Rect progress_text, key_text;
};

// Where the same scene puts the HUD on a screen of this size, headless, after the same start.
Placed placed_at(gh::Vec2 size) {
    TempDir d;
    AppOptions o;
    o.data_dir = d.path();
    GameApp app(o, std::make_unique<SizedFace>(size));
    app.wait(1.5);
    app.driver().click("Close_dailyRewardPopUp");
    app.wait(0.5);
    Placed p;
    gh::Scene& s = *app.engine().scene();
    for (const char* n : kHud)
        p.hud.push_back(gh::screen_rect_of(*s.find(n)));
    p.progress_text = gh::screen_rect_of(*s.find("LVL_PROGRESS_TXT"));
    p.key_text = gh::screen_rect_of(*s.find("homeKeyShow"));
    EXPECT_TRUE(gh::canvas_of(*s.find("CoinBox"))->narrow());
    return p;
}

}  // namespace

TEST(PortraitWindow, TheHudFitsApartAndReadsAtPortraitAndSquareSizes) {
    // The small text's digits in a 1280x720 window stand about this many pixels tall; a window
    // whose short side is smaller than 720 may draw them that much smaller.
    constexpr float kReadable = 11;
    struct Size {
        int w, h;
    };
    for (Size sz : {Size{720, 1280}, Size{600, 1300}, Size{800, 800}}) {
        const std::string name = std::to_string(sz.w) + "x" + std::to_string(sz.h);
        SCOPED_TRACE(name);
        TempDir d;
        d.write("setup.json", "{\"WINDOW_WIDTH\":" + std::to_string(sz.w) +
                                  ",\"WINDOW_HEIGHT\":" + std::to_string(sz.h) + "}");
        const auto shot = d.path() / (name + ".png");
        d.write("s.txt", "wait 1.5\nclick Close_dailyRewardPopUp\nwait 0.5\nscreenshot " +
                             shot.string() + "\n");
        const Outcome r =
            run("--data-dir " + d.path().string() + " --script " + (d.path() / "s.txt").string());
        ASSERT_EQ(r.code, 0) << r.out;
        const Picture pic(shot);
        ASSERT_EQ(pic.w, sz.w);
        ASSERT_EQ(pic.h, sz.h);
        const Placed at = placed_at(gh::Vec2(float(sz.w), float(sz.h)));
        const float readable = kReadable * std::min(1.0f, float(std::min(sz.w, sz.h)) / 720);
        for (size_t i = 0; i < at.hud.size(); ++i) {
            const gh::Rect& a = at.hud[i];
            EXPECT_TRUE(a.min.x >= 0 && a.min.y >= 0 && a.max.x <= float(sz.w) &&
                        a.max.y <= float(sz.h))
                << kHud[i] << " leaves the window";
            // Drawn where the layout puts it: not one flat colour.
            EXPECT_GT(detail(pic, box_of(pic, a)), 8) << kHud[i] << " is not drawn";
            for (size_t k = i + 1; k < at.hud.size(); ++k) {
                const gh::Rect& b = at.hud[k];
                EXPECT_FALSE(a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y &&
                             b.min.y < a.max.y)
                    << kHud[i] << " overlaps " << kHud[k];
            }
        }
        EXPECT_GE(text_height(pic, box_of(pic, at.progress_text)), readable)
            << "the level's progress text";
        EXPECT_GE(text_height(pic, box_of(pic, at.key_text)), readable) << "the key count";
    }
}
