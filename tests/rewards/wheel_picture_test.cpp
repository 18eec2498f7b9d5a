// The wheel as a person sees it: the real scene drawn by the OpenGL renderer in a hidden window
// (under Xvfb), the picture turned by the wheel's angle, so the prize's sector rests under the
// pointer.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "game/spinner/spinner.h"
#include "platform/engine/random.h"
#include "platform/render/draw_list.h"
#include "platform/render/gl/renderer.h"
#include "platform/render/icons.h"
#include "tests/render_gl/gl_context.h"
#include "tests/rewards/rewards_fixture.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr float kPi = 3.14159265f;
using Rgb = std::array<int, 3>;

uint64_t seed_for(int index) {
    for (uint64_t s = 1;; ++s)
        if (gh::Random(s).range(0, 8) == index) return s;
}

// The point `radius` (a share of the wheel's height) out from `centre` at `deg` degrees
// counter-clockwise from the top, on a y-down picture.
gh::Vec2 on_wheel(gh::Vec2 centre, float size, float deg, float radius) {
    const float a = deg * kPi / 180;
    return centre + gh::Vec2(-std::sin(a), -std::cos(a)) * radius * size;
}

// Which of the picture's eight sectors a colour belongs to: the nearest middle colour.
struct Sectors {
    std::array<Rgb, 8> middle;
    explicit Sectors(const gh::IconImage& img) {
        const float s = float(img.h);
        for (int k = 0; k < 8; ++k) {
            const gh::Vec2 p = on_wheel(gh::Vec2(s / 2), s, 45.0f * float(k), 0.44f);
            const size_t i = (size_t(p.y) * size_t(img.w) + size_t(p.x)) * 4;
            middle[size_t(k)] = {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
        }
    }
    int of(const Rgb& c) const {
        int best = -1, best_d = 1 << 30;
        for (int k = 0; k < 8; ++k) {
            int d = 0;
            for (int ch = 0; ch < 3; ++ch)
                d += (c[ch] - middle[size_t(k)][ch]) * (c[ch] - middle[size_t(k)][ch]);
            if (d < best_d) best_d = d, best = k;
        }
        return best;
    }
};

// The sector of the unturned picture at `deg`: k for k*45 - 22.5 .. k*45 + 22.5.
int art_sector(float deg) {
    float a = std::fmod(deg + 22.5f, 360.0f);
    if (a < 0) a += 360;
    return int(a / 45) % 8;
}

}  // namespace

TEST(WheelPicture, TheDrawnWheelIsTurnedByItsAngle) {
    HiddenGlWindow win(kW, kH);
    ASSERT_TRUE(win.ok()) << win.error();
    gh::gl::Renderer renderer;
    struct Case {
        const char* what;
        int index;
        double seconds;  // after the press
    };
    const Case cases[] = {
        {"resting at -95", 1, 4.2}, {"resting at -310", 6, 4.2}, {"half way round", 4, 1.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RewardsGame t([](nlohmann::json& r) { r["spinnerCount"] = 3; });
        t.g().engine().set_screen_size({float(kW), float(kH)});
        t.g().app.driver().click("Open_Spinner");
        t.g().engine().random().seed(seed_for(c.index));
        t.g().app.driver().click("TurnButton");
        t.g().run(c.seconds);

        gh::DrawSettings settings;
        settings.screen = {float(kW), float(kH)};
        const gh::DrawList list = gh::build_draw_list(t.g().scene(), settings);
        renderer.draw(list, kW, kH);
        renderer.draw(list, kW, kH);
        int w = 0, h = 0;
        const std::vector<uint8_t> px = renderer.read_rgba(w, h);
        ASSERT_EQ(w, kW);

        const gh::Rect wheel = gh::screen_rect_of(t.g().find("Circle"));
        const float size = wheel.size().y;
        const Sectors sectors(gh::make_icon("spinner_wheel", int(std::ceil(size / 8)) * 8));
        // The wheel's angle as the game holds it, counter-clockwise.
        const float turned = t.g().find("Circle").local_euler().z;
        int checked = 0, right = 0;
        for (int step = 0; step < 48; ++step) {
            const float screen_deg = 7.5f * float(step);
            if (screen_deg < 20 || screen_deg > 340) continue;  // the pointer covers the top
            const float art_deg = screen_deg - turned;
            const float into = std::fmod(std::fmod(art_deg, 45.0f) + 45.0f + 22.5f, 45.0f);
            if (into < 8 || into > 37) continue;  // too near a sector line to tell
            const gh::Vec2 p = on_wheel(wheel.center(), size, screen_deg, 0.44f);
            const size_t i = (size_t(p.y) * size_t(w) + size_t(p.x)) * 4;
            ++checked;
            right += sectors.of({px[i], px[i + 1], px[i + 2]}) == art_sector(art_deg);
        }
        ASSERT_GT(checked, 20);
        EXPECT_GE(right, checked - 1) << right << " of " << checked << " points";
    }
}
