// The real program in a real window: what a person would see, read back from screenshots.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// picture.h reads the screenshots; this file holds the reader's code.
#define STB_IMAGE_IMPLEMENTATION

#include <array>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/game_app.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"
#include "tests/window/screen_face.h"

using nlohmann::json;

namespace {

Box around(const Picture& p, gh::Vec2 c, float half) {
    return box_of(p, gh::Rect{c - gh::Vec2(half), c + gh::Vec2(half)});
}

float spread(const Picture& p, Box b) {
    double sum = 0, sq = 0;
    long n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const float l = p.luma(x, y);
            sum += l;
            sq += l * l;
            ++n;
        }
    if (!n) return 0;
    const double m = sum / n;
    return float(std::sqrt(std::max(0.0, sq / n - m * m)));
}

// Where things are on a screen of this size, from the real scene and camera, headless.
struct Layout {
    gh::Rect coins;
    gh::Vec2 slot, machine;
};

Layout layout_at(gh::Vec2 size) {
    TempDir d;
    AppOptions o;
    o.data_dir = d.path();
    GameApp app(o, std::make_unique<SizedFace>(size));
    app.wait(0.5);
    Layout l;
    l.coins = gh::screen_rect_of(*app.engine().scene()->find("coinsShowUI"));
    l.slot = app.driver().target_pixel("Slot_0");
    l.machine =
        app.driver().target_pixel("Drag");  // the trigger inside the machine, below its mouth
    return l;
}

}  // namespace

TEST(Window, APlayerSeesTheTableThenPiecesFallingThroughTheMachine) {
    TempDir d;
    d.write("s.txt",
            "wait 0.5\n"
            "click Close_dailyRewardPopUp\n"  // a first run opens the daily reward
            "screenshot " +
                (d.path() / "slot.png").string() +
                "\n"
                "press Slot_0\nmove DropZone\nrelease\nwait 1.2\n"
                "screenshot " +
                (d.path() / "falling.png").string() +
                "\n"
                "wait 3\ndump " +
                (d.path() / "dump.json").string() + "\n");
    const Outcome r =
        run("--data-dir " + d.path().string() + " --script " + (d.path() / "s.txt").string());
    ASSERT_EQ(r.code, 0) << r.out;
    const Picture slot(d.path() / "slot.png"), falling(d.path() / "falling.png");
    ASSERT_EQ(slot.w, 1280);
    ASSERT_EQ(slot.h, 720);
    ASSERT_EQ(falling.w, 1280);
    const Layout at = layout_at({1280, 720});
    const Box whole{0, 0, slot.w, slot.h};
    EXPECT_GT(spread(slot, whole), 12) << "the picture is nearly one colour";
    EXPECT_GT(spread(slot, around(slot, at.slot, 40)), 6) << "nothing to see on the slot";
    EXPECT_GT(edges(slot, box_of(slot, at.coins)), 40) << "no text in the coin label";
    EXPECT_GT(changed(slot, falling, around(slot, at.machine, 120)), 0.01f)
        << "the machine looks the same while it cuts";
    const json dump = json::parse(d.read("dump.json"));
    EXPECT_EQ(dump["scene"], "Grindhall 1");
    EXPECT_EQ(dump["slots"][0], 0) << "the object left its slot";
}

TEST(Window, ARememberedTallWindowReframesTheScene) {
    TempDir d;
    // Tall, and still inside 90 % of the test's screen, so it opens at the size remembered.
    d.write("prefs.json", R"({"WINDOW_WIDTH":540,"WINDOW_HEIGHT":960})");
    d.write("s.txt", "wait 0.6\nclick Close_dailyRewardPopUp\nwait 0.3\nscreenshot " +
                         (d.path() / "tall.png").string() + "\n");
    const Outcome r =
        run("--data-dir " + d.path().string() + " --script " + (d.path() / "s.txt").string());
    ASSERT_EQ(r.code, 0) << r.out;
    const Picture tall(d.path() / "tall.png");
    ASSERT_EQ(tall.w, 540);
    ASSERT_EQ(tall.h, 960);
    // Older versions kept the size in the preferences; it now lives in the player's setup.
    EXPECT_NE(d.read("setup.json").find("\"WINDOW_WIDTH\": 540"), std::string::npos);
    EXPECT_EQ(d.read("prefs.json").find("WINDOW_WIDTH"), std::string::npos);
    const Layout at = layout_at({540, 960});
    // The slot and the machine are framed inside the tall window, and drawn there.
    for (gh::Vec2 p : {at.slot, at.machine}) {
        EXPECT_GT(p.x, 20);
        EXPECT_LT(p.x, 520);
        EXPECT_GT(p.y, 20);
        EXPECT_LT(p.y, 940);
        EXPECT_GT(spread(tall, around(tall, p, 80)), 6) << p.x << "," << p.y;
    }
    EXPECT_GT(edges(tall, box_of(tall, at.coins)), 20) << "no text in the coin label";
    // Down the sides, between the HUD and the table, the floor turns into the back wall without
    // a seam: no sudden step from one row to the next.
    for (int x : {int(0.05f * float(tall.w)), int(0.95f * float(tall.w))}) {
        float worst = 0;
        int where = 0;
        for (int y = int(0.15f * float(tall.h)); y < int(0.45f * float(tall.h)); ++y) {
            const float step = std::abs(tall.luma(x, y + 1) - tall.luma(x, y));
            if (step > worst) worst = step, where = y;
        }
        EXPECT_LT(worst, 10) << "a seam at " << x << "," << where;
    }
}

TEST(Window, TheLoadingSceneShowsItsBarAndPercentageFirst) {
    TempDir d;
    const Outcome r = run("--data-dir " + d.path().string() + " --frames 20 --screenshot " +
                          (d.path() / "loading.png").string());
    ASSERT_EQ(r.code, 0) << r.out;
    const Picture p(d.path() / "loading.png");
    ASSERT_EQ(p.w, 1280);
    // The bar's track (0.36 of the height from the bottom) against the backdrop above it.
    const Box track{300, 720 - int(0.36f * 720) - 10, 980, 720 - int(0.36f * 720) + 10};
    const Box backdrop{300, 40, 980, 60};
    float t = 0, b = 0;
    for (int x = track.x0; x < track.x1; x += 10) {
        t += p.luma(x, (track.y0 + track.y1) / 2);
        b += p.luma(x, 50);
    }
    (void)backdrop;
    EXPECT_GT(std::abs(t - b) / 68, 5) << "no bar";
    // "0%" under the bar and the title above it.
    EXPECT_GT(edges(p, Box{540, 720 - int(0.36f * 720) + 30, 740, 720 - int(0.36f * 720) + 80}), 8);
    EXPECT_GT(edges(p, Box{340, 720 - int(0.62f * 720) - 60, 940, 720 - int(0.62f * 720) + 60}),
              40);
}

TEST(Window, ARecordedWindowSessionReplaysHeadlessToTheSameState) {
    TempDir d;
    d.write("s.txt",
            "wait 0.4\nclick Close_dailyRewardPopUp\npress Slot_0\nmove DropZone\nrelease\nwait "
            "1.5\ndump " +
                (d.path() / "window.json").string() + "\n");
    TempDir data;
    const Outcome w =
        run("--seed 5 --data-dir " + data.path().string() + " --record " +
            (d.path() / "s.replay").string() + " --script " + (d.path() / "s.txt").string());
    ASSERT_EQ(w.code, 0) << w.out;
    d.write("dump.txt", "dump " + (d.path() / "headless.json").string() + "\n");
    const Outcome h = run("--headless --replay " + (d.path() / "s.replay").string() + " --script " +
                          (d.path() / "dump.txt").string());
    ASSERT_EQ(h.code, 0) << h.out;
    const json a = json::parse(d.read("window.json")), b = json::parse(d.read("headless.json"));
    EXPECT_GT(a["pieces"].get<int>(), 0);
    for (const char* key : {"record", "slots", "pieces", "time", "frame", "labels", "scene"})
        EXPECT_EQ(a[key], b[key]) << key;
}

TEST(Window, StoppingThePlayQuitsCleanlyWithTheSaveOnDisk) {
    TempDir d;
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string dir = d.path().string();
        execl(GRINDHALL_BIN, GRINDHALL_BIN, "--data-dir", dir.c_str(), "--stats",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Play until the first save is written (after the loading scene), then close.
    for (int i = 0; i < 200 && !d.exists("data.json"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(d.exists("data.json"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const json save = json::parse(d.read("data.json"));
    EXPECT_EQ(save["gameData"]["coins"], "1000");
}

TEST(Window, StatsPrintFrameTimePercentiles) {
    TempDir d;
    const Outcome r = run("--data-dir " + d.path().string() + " --frames 90 --stats");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("frame time p50 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" p99 "), std::string::npos) << r.out;
}
