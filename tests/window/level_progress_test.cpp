// The level's progress on the HUD as a person sees it in the window: a count and a bar under the
// level badge, empty at a level's start and full while the level-up dialog waits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/game_app.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"
#include "tests/window/screen_face.h"

using nlohmann::json;

TEST(WindowLooks, TheLevelsProgressShowsUnderItsBadgeAndFillsTowardTheTarget) {
    TempDir d;
    const std::string data = (d.path() / "data").string();
    // A first run's record with its daily reward claimed, so no dialog opens at the start.
    d.write("claim.txt", "wait 0.5\nclick BT_Claim_Daily\nframes 5\n");
    const Outcome c =
        run("--headless --data-dir " + data + " --script " + (d.path() / "claim.txt").string());
    ASSERT_EQ(c.code, 0) << c.out;
    auto shoot = [&](const std::string& name) {
        d.write("s.txt", "wait 0.6\nscreenshot " + (d.path() / name).string() + "\n");
        const Outcome r = run("--data-dir " + data + " --script " + (d.path() / "s.txt").string());
        EXPECT_EQ(r.code, 0) << r.out;
        return Picture(d.path() / name);
    };
    const Picture fresh = shoot("fresh.png");
    // The level-up dialog left open at the last stop: it shows again, the level's target met.
    json prefs = json::parse(d.read("data/prefs.json"));
    prefs["CURRENT_DISPLAY_LVL"] = 1;
    prefs["LVL_UP_FREE_OBJ"] = 4;
    d.write("data/prefs.json", prefs.dump());
    const Picture met = shoot("met.png");
    ASSERT_TRUE(fresh.ok());
    ASSERT_TRUE(met.ok());
    ASSERT_EQ(fresh.w, 1280);

    // Where the same scene puts the bar, headless.
    TempDir h;
    AppOptions o;
    o.data_dir = h.path();
    GameApp app(o, std::make_unique<ScreenFace>());
    app.wait(0.5);
    gh::Scene& s = *app.engine().scene();
    const Box bar = box_of(fresh, gh::screen_rect_of(*s.find("LevelProgressFill")));
    const Box count = box_of(fresh, gh::screen_rect_of(*s.find("LVL_PROGRESS_TXT")));
    ASSERT_GT(bar.area(), 1000);

    const Rgb blue{10, 132, 255};
    EXPECT_LT(near_count(fresh, bar, blue), bar.area() / 20) << "a level's start fills the bar";
    EXPECT_GT(near_count(met, bar, blue), bar.area() / 2) << "the met target leaves it empty";
    for (const Picture* p : {&fresh, &met})
        EXPECT_GT(edges(*p, count), 10) << "no count is drawn";
}
