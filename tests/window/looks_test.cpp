// The shop as a person sees it in the window: the tab shown is marked, and a price the balance
// cannot pay is drawn in another colour than one it can.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/game_app.h"
#include "game/shop/shop.h"
#include "game/shop/shop_entries.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"
#include "tests/window/screen_face.h"

using nlohmann::json;

namespace {

// Pixels of the box that read red: far more red than green.
int reddish(const Picture& p, Box b) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const uint8_t* c = p.at(x, y);
            n += c[0] > 180 && c[1] < 140 && c[2] < 140;
        }
    return n;
}

}  // namespace

TEST(WindowLooks, TheShownTabIsMarkedAndPricesBeyondTheBalanceReadRed) {
    TempDir d;
    // A first run's record, its daily reward claimed, with 600 coins: the brick (120) and the
    // phone (600) can be paid, the barrel (850) cannot.
    d.write("claim.txt", "wait 0.5\nclick BT_Claim_Daily\nframes 5\n");
    const Outcome c = run("--headless --data-dir " + (d.path() / "data").string() + " --script " +
                          (d.path() / "claim.txt").string());
    ASSERT_EQ(c.code, 0) << c.out;
    json file = json::parse(d.read("data/data.json"));
    file["gameData"]["coins"] = "600";
    d.write("data/data.json", file.dump(4));
    d.write("s.txt", "wait 0.6\nclick Open_storePopUp\nwait 0.4\nscreenshot " +
                         (d.path() / "shop.png").string() + "\n");
    const Outcome r = run("--data-dir " + (d.path() / "data").string() + " --script " +
                          (d.path() / "s.txt").string());
    ASSERT_EQ(r.code, 0) << r.out;
    const Picture shot(d.path() / "shop.png");
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.w, 1280);

    // Where the same scene puts things, headless.
    TempDir h;
    AppOptions o;
    o.data_dir = h.path();
    GameApp app(o, std::make_unique<ScreenFace>());
    app.wait(0.5);
    app.driver().click("Open_storePopUp");
    app.frames(1);
    gh::Scene& s = *app.engine().scene();
    auto rect_in = [&](const char* parent, const char* child) {
        return gh::screen_rect_of(*s.find(parent)->find_child(child));
    };
    const Rgb gold{255, 214, 10};
    EXPECT_GT(near_count(shot, box_of(shot, rect_in("Tab_Objects", "Selected")), gold), 200)
        << "the objects tab is not underlined";
    for (const char* other : {"Tab_Machines", "Tab_Stats"})
        EXPECT_EQ(near_count(shot, box_of(shot, rect_in(other, "Selected"), 2), gold), 0) << other;

    auto& cards = app.driver().feature<Shop>()->object_entries;
    auto price_box = [&](size_t i) {
        return box_of(shot, gh::screen_rect_of(*cards[i]->find_path("onBuy/price")));
    };
    EXPECT_EQ(reddish(shot, price_box(1)), 0) << "the brick's price reads red";
    EXPECT_EQ(reddish(shot, price_box(4)), 0) << "the phone's price reads red";
    EXPECT_GT(reddish(shot, price_box(5)), 20) << "the barrel's price does not read red";
}
