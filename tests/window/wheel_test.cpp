// The spinner's wheel as a person sees it in the window: after a turn, the symbols read upright.
// The cross of the empty sector is the telling one: turned with the wheel by 45 degrees it would
// read as a plus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/game_app.h"
#include "game/spinner/spinner.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"
#include "tests/window/screen_face.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The wheel's rect and the symbol's side, at the window's size (they do not move as it turns).
struct Layout {
    gh::Rect wheel;
    float symbol_side;
};

Layout wheel_layout(const fs::path& data) {
    TempDir copy;
    fs::copy(data, copy.path(), fs::copy_options::recursive);
    AppOptions o;
    o.data_dir = copy.path();
    GameApp app(o, std::make_unique<ScreenFace>());
    app.driver().click("Open_Spinner");
    app.frames(1);
    gh::Scene& s = *app.engine().scene();
    return {gh::screen_rect_of(*s.find("Circle")),
            gh::screen_rect_of(*s.find("wheel_nothing")).size().x};
}

bool cross_grey(const uint8_t* c) {
    return distance(c, Rgb{208, 212, 220}) < 30;
}

// Of the 3x3 pixels about `p`, how many are the cross's light grey.
int light_near(const Picture& shot, gh::Vec2 p) {
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint8_t* c = shot.at(int(p.x) + dx, int(p.y) + dy);
            n += c[0] > 170 && c[1] > 170 && c[2] > 170;
        }
    return n;
}

}  // namespace

TEST(WindowWheel, AfterATurnTheEmptySectorsCrossStillReadsAsACross) {
    TempDir d;
    d.write("claim.txt", "wait 0.5\nclick BT_Claim_Daily\nframes 5\n");
    const Outcome c = run("--headless --data-dir " + (d.path() / "data").string() + " --script " +
                          (d.path() / "claim.txt").string());
    ASSERT_EQ(c.code, 0) << c.out;
    json file = json::parse(d.read("data/data.json"));
    file["gameData"]["spinnerCount"] = 1;
    d.write("data/data.json", file.dump(4));

    const Layout at = wheel_layout(d.path() / "data");

    // Runs with seeds from 1 until the wheel rests where a cross turned with it would not look
    // like one (six sectors in eight do; each seed always rests in the same place).
    const gh::Vec2 centre = at.wheel.center();
    const float radius = at.wheel.size().x * 0.5f;
    d.write("s.txt", "click Open_Spinner\nclick TurnButton\nwait 4.6\nscreenshot " +
                         (d.path() / "wheel.png").string() + "\n");
    std::optional<Picture> shot;
    gh::Vec2 mid(0);
    for (int seed = 1; seed <= 12 && !shot; ++seed) {
        d.write("data/data.json", file.dump(4));  // the spin back, and the same record each run
        const Outcome r =
            run("--seed " + std::to_string(seed) + " --data-dir " + (d.path() / "data").string() +
                " --script " + (d.path() / "s.txt").string());
        ASSERT_EQ(r.code, 0) << r.out;
        Picture p(d.path() / "wheel.png");
        ASSERT_TRUE(p.ok());
        ASSERT_EQ(p.w, 1280);
        ASSERT_EQ(p.h, 720);
        // The cross is where its grey is on the wheel: the middle of all of it, then of what is
        // near that (the coins' outlined digits have a little grey at their edges).
        const Box wheel_box = box_of(p, at.wheel);
        float reach = radius;
        mid = centre;
        for (int pass = 0; pass < 4; ++pass) {
            gh::Vec2 sum(0);
            int grey = 0;
            for (int y = wheel_box.y0; y < wheel_box.y1; ++y)
                for (int x = wheel_box.x0; x < wheel_box.x1; ++x)
                    if (glm::length(gh::Vec2(x, y) - mid) < reach && cross_grey(p.at(x, y)))
                        sum += gh::Vec2(x, y), ++grey;
            ASSERT_GT(grey, 200) << "no cross on the wheel";
            mid = sum / float(grey);
            reach = at.symbol_side * 0.6f;
        }
        // The wheel's turn, read from where the cross went (its wedge is 270 degrees round).
        const gh::Vec2 from = mid - centre;
        const float at_deg = std::atan2(-from.x, -from.y) * 180 / 3.14159265f;
        const float turned = std::fmod(std::fmod(at_deg - 270, 90.0f) + 90.0f, 90.0f);
        if (std::min(turned, 90 - turned) > 20) shot.emplace(std::move(p));
    }
    ASSERT_TRUE(shot) << "no seed rests the wheel where a turned cross would show";

    // A quarter of the symbol's side out from its middle: on the arms along the diagonals, on
    // the sector's slate between them along the axes.
    const float out = at.symbol_side * 0.25f;
    const float diag = out * 0.7071f;
    int on_arms = 0, between = 0;
    for (gh::Vec2 dir : {gh::Vec2(1, 1), gh::Vec2(-1, 1), gh::Vec2(1, -1), gh::Vec2(-1, -1)})
        on_arms += light_near(*shot, mid + dir * diag);
    for (gh::Vec2 dir : {gh::Vec2(1, 0), gh::Vec2(-1, 0), gh::Vec2(0, 1), gh::Vec2(0, -1)})
        between += light_near(*shot, mid + dir * out);
    EXPECT_GE(on_arms, 30) << "the cross's arms are not on the diagonals";
    EXPECT_LE(between, 4) << "the cross reads as a plus";
}
