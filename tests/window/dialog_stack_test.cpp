// One dialog at a time, seen in the window: the back key on the daily reward, back on the top only,
// and no dialog showing through another, judged from screenshots.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include <fstream>
#include <string>

#include "tests/game/harness.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"

namespace fs = std::filesystem;

namespace {

// Mean brightness of a box.
float mean_luma(const Picture& p, Box b) {
    double sum = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            sum += p.luma(x, y);
    return float(sum / double(b.area()));
}

// Share of a box's pixels that differ clearly between two shots.
float differing(const Picture& a, const Picture& b, Box r) {
    long n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            n += distance(a.at(x, y), b.at(x, y)) > 40;
    return float(n) / float(r.area());
}

Outcome play(const fs::path& data, const fs::path& script, const std::string& text) {
    std::ofstream(script) << text;
    return run("--data-dir " + data.string() + " --seed 1 --script " + script.string());
}

}  // namespace

TEST(DialogStackInTheWindow, BackClosesOnlyTheTopAndNoDialogShowsThroughAnother) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir a, b;
    const fs::path shots = a.path();
    auto shot = [&](const char* name) { return (shots / name).string(); };
    // A first run opens on its daily reward (opened by hand too, should the time answer be
    // late); then back, back again (the quit dialog alone), back once more.
    const Outcome first =
        play(a.path() / "data", a.path() / "a.txt",
             "wait 0.5\nclick Open_dailyRewardPopUp\nwait 0.4\nscreenshot " + shot("daily.png") +
                 "\nkey escape\nwait 0.4\nscreenshot " + shot("after_back.png") +
                 "\nkey escape\nwait 0.4\nscreenshot " + shot("quit.png") +
                 "\nkey escape\nwait 0.4\nscreenshot " + shot("closed.png") + "\nquit\n");
    ASSERT_EQ(first.code, 0) << first.out;
    // The quit dialog on a run whose daily reward was claimed by its own button first.
    const Outcome second =
        play(b.path() / "data", b.path() / "b.txt",
             "wait 0.5\nclick Open_dailyRewardPopUp\nwait 0.4\nclick BT_Claim_Daily\nwait 0.4\n"
             "key escape\nwait 0.4\nscreenshot " +
                 (b.path() / "quit_alone.png").string() + "\nquit\n");
    ASSERT_EQ(second.code, 0) << second.out;

    const Picture daily(shots / "daily.png"), after_back(shots / "after_back.png"),
        quit(shots / "quit.png"), game(shots / "closed.png"),
        quit_alone(b.path() / "quit_alone.png");
    for (const Picture* p : {&daily, &after_back, &quit, &game, &quit_alone})
        ASSERT_TRUE(p->ok() && p->w == 1280 && p->h == 720);

    // The middle of the screen, where every dialog sits, and a strip of the game beside them.
    const Box middle{360, 200, 920, 520};
    const Box beside{40, 300, 280, 420};
    // The daily reward covers the middle and dims the game beside it.
    EXPECT_GT(differing(game, daily, middle), 0.3f);
    EXPECT_LT(mean_luma(daily, beside), mean_luma(game, beside) - 15);
    // One back: the daily reward is gone and nothing took its place, dim layer included.
    EXPECT_LT(differing(game, after_back, middle), 0.15f) << "a dialog is left after back";
    EXPECT_NEAR(mean_luma(after_back, beside), mean_luma(game, beside), 8);
    // The next back asks to quit, and the quit dialog looks as it does on the other run: no other
    // dialog under or over it shows through.
    EXPECT_GT(differing(game, quit, middle), 0.3f);
    EXPECT_LT(mean_luma(quit, beside), mean_luma(game, beside) - 15);
    const Box quit_face{344, 184, 936, 536};
    EXPECT_LT(differing(quit, quit_alone, quit_face), 0.02f) << "another dialog shows through";
}
