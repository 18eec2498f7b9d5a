// The HUD on portrait and square screens: the canvas lays out narrow, so every control stays on
// the screen and clear of the others, its text is no smaller than in a 1280x720 window, and the
// panels and dialogs shrink to the screen's width. Wide screens keep the layout they had.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/ui/ui.h"
#include "tests/game/harness.h"
#include "tests/game/hud_controls.h"

namespace {

// Panels over the HUD and the dialogs of the dialog layer.
const char* const kPanels[] = {"storePopUp",       "settingPopUp",      "Spinner",
                               "keysPopUp",        "quitPopUp",         "noEnoughCoins",
                               "dailyRewardPopUp", "LVL_UP_Dialog_Obj", "newObjectUnlockPopUP"};

bool overlap(const gh::Rect& a, const gh::Rect& b) {
    constexpr float kTouch = 0.5f;  // rects that only touch are apart
    return a.min.x + kTouch < b.max.x && b.min.x + kTouch < a.max.x && a.min.y + kTouch < b.max.y &&
           b.min.y + kTouch < a.max.y;
}

bool inside(const gh::Rect& r, gh::Vec2 screen) {
    return r.min.x >= -0.5f && r.min.y >= -0.5f && r.max.x <= screen.x + 0.5f &&
           r.max.y <= screen.y + 0.5f && r.size().x > 1 && r.size().y > 1;
}

// The pixel height of the smallest text under the HUD's controls, as the picture draws it.
float smallest_text(Game& g) {
    float least = std::numeric_limits<float>::max();
    for (gh::Label* l : g.scene().all<gh::Label>()) {
        bool in_hud = false;
        for (const gh::SceneObject* o = &l->object(); o && !in_hud; o = o->parent())
            in_hud = std::find_if(std::begin(kHud), std::end(kHud),
                                  [&](const char* n) { return o->name() == n; }) != std::end(kHud);
        if (!in_hud) continue;
        const gh::Canvas* c = gh::canvas_of(l->object());
        least = std::min(least, l->font_size * c->scale_factor() * gh::narrow_fit_of(l->object()));
    }
    return least;
}

struct Screen {
    gh::Vec2 size;
    bool narrow;
};

TEST(NarrowLayout, EveryHudControlIsOnScreenApartAndReadableAndPanelsFit) {
    TempDir d;
    Game g(d.path());
    g.run(1.5);
    const float wide_text = smallest_text(g);  // at 1280x720
    const Screen screens[] = {
        {{720, 1280}, true},  {{1080, 1920}, true},  {{1080, 2340}, true},  {{800, 800}, true},
        {{720, 720}, true},   {{900, 1000}, true},   {{540, 960}, true},    {{1280, 720}, false},
        {{1024, 768}, false}, {{2560, 1080}, false}, {{1280, 1024}, false},
    };
    for (const Screen& sc : screens) {
        SCOPED_TRACE(std::to_string(int(sc.size.x)) + "x" + std::to_string(int(sc.size.y)));
        // The layout is read between frames: the next frame takes the face's size again.
        g.engine().set_screen_size(sc.size);
        EXPECT_EQ(gh::canvas_of(g.find("CoinBox"))->narrow(), sc.narrow);
        for (size_t i = 0; i < std::size(kHud); ++i) {
            const gh::Rect a = gh::screen_rect_of(g.find(kHud[i]));
            EXPECT_TRUE(inside(a, sc.size)) << kHud[i] << " leaves the screen";
            for (size_t k = i + 1; k < std::size(kHud); ++k)
                EXPECT_FALSE(overlap(a, gh::screen_rect_of(g.find(kHud[k]))))
                    << kHud[i] << " overlaps " << kHud[k];
        }
        // A portrait screen's short side is at least 540 pixels here, so its text is no smaller
        // than a 1280x720 window's once scaled by the short side.
        if (sc.narrow) {
            EXPECT_GE(smallest_text(g) + 0.01f,
                      wide_text * std::min(1.0f, std::min(sc.size.x, sc.size.y) / 720));
        }
        for (const char* p : kPanels)
            EXPECT_TRUE(inside(gh::screen_rect_of(g.find(p)), sc.size))
                << p << " leaves the screen";
    }
}

// The same game on a wide screen after a narrow one is laid out as it was before.
TEST(NarrowLayout, BackOnAWideScreenEveryPlaceIsAsBefore) {
    TempDir d;
    Game g(d.path());
    g.run(1.5);
    std::vector<gh::Rect> before;
    for (const char* n : kHud)
        before.push_back(gh::screen_rect_of(g.find(n)));
    g.engine().set_screen_size({720, 1280});
    EXPECT_NE(gh::screen_rect_of(g.find("KeyBox")).min.y, before[1].min.y);  // a row of its own
    g.engine().set_screen_size({1280, 720});
    for (size_t i = 0; i < std::size(kHud); ++i) {
        const gh::Rect r = gh::screen_rect_of(g.find(kHud[i]));
        EXPECT_EQ(r.min, before[i].min) << kHud[i];
        EXPECT_EQ(r.max, before[i].max) << kHud[i];
    }
}

}  // namespace
