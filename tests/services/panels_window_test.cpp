// The settings panel and the quit dialog as a player sees them: the real program in a window
// under Xvfb, its screenshots read where the headless scene puts each control.
#include <gtest/gtest.h>
#include <sys/wait.h>

// picture.h reads the screenshots; this file holds the reader's code.
#define STB_IMAGE_IMPLEMENTATION

#include <array>
#include <cstdio>

#include "platform/ui/ui.h"
#include "tests/game/harness.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"

namespace {

// Text and pictures: sharp light/dark steps along the rows of `r`.
int edges(const Picture& p, gh::Rect r) {
    int n = 0;
    for (int y = std::max(0, int(r.min.y)); y < std::min(p.h, int(r.max.y)); ++y)
        for (int x = std::max(1, int(r.min.x)); x < std::min(p.w, int(r.max.x)); ++x)
            n += std::abs(p.luma(x, y) - p.luma(x - 1, y)) > 60;
    return n;
}

enum class Hue { Blue, Green, Red };

// The colour of a control's face, just inside its left edge (clear of its caption).
bool looks(const Picture& p, gh::Rect r, Hue hue) {
    const uint8_t* c = p.at(int(r.min.x) + 12, int(r.center().y));
    const int R = c[0], G = c[1], B = c[2];
    switch (hue) {
        case Hue::Blue:
            return B > R + 80 && B > G + 20;
        case Hue::Green:
            return G > R + 60 && G > B + 40;
        case Hue::Red:
            return R > G + 80 && R > B + 80;
    }
    return false;
}

// A program run that must succeed; what it printed goes with the failure.
int run_ok(const std::string& args) {
    const Outcome o = run(args);
    if (o.code != 0) ADD_FAILURE() << o.out;
    return o.code;
}

}  // namespace

TEST(PanelsInTheWindow, SettingsQuitAndTheShareToastAreDrawnWhereTheSceneSaysTheyAre) {
    TempDir d;
    const auto shot = [&](const char* name) { return (d.path() / name).string(); };
    // A first run opens the daily reward; it is closed before the panels are looked at.
    d.write("s.txt", "wait 0.6\nclick Close_dailyRewardPopUp\nscreenshot " + shot("none.png") +
                         "\nclick Open_settingPopUp\nframes 3\nscreenshot " + shot("settings.png") +
                         "\nclick settingPopUp/User_Share_TextURL\nframes 10\nscreenshot " +
                         shot("toast.png") +
                         "\nclick Close_settingPopUp\nwait 2.5\nkey escape\nwait 0.2\n"
                         "screenshot " +
                         shot("quit.png") + "\n");
    TempDir data;
    ASSERT_EQ(run_ok("--data-dir " + data.path().string() + " --script " + shot("s.txt")), 0);
    const Picture none(shot("none.png")), settings(shot("settings.png")), toast(shot("toast.png")),
        quit(shot("quit.png"));
    ASSERT_EQ(settings.w, 1280);
    ASSERT_EQ(settings.h, 720);

    Game g(d.path() / "layout");  // the same scene headless, at the same screen size
    g.frames(2);
    auto rect = [&](const std::string& path) { return gh::screen_rect_of(g.find(path)); };
    struct Control {
        const Picture* picture;
        const char* path;
        Hue hue;
        bool caption;
    };
    const Control controls[] = {
        {&settings, "settingPopUp/User_RateUS_Click", Hue::Blue, true},
        {&settings, "settingPopUp/User_Share_TextURL", Hue::Blue, true},
        {&settings, "settingPopUp/User_MoreGame_Click", Hue::Blue, true},
        {&quit, "quitPopUp/User_RateUS_Click", Hue::Blue, true},
        {&quit, "Close_quitPopUp", Hue::Green, true},
        {&quit, "QuitApp", Hue::Red, true},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.path);
        const gh::Rect r = rect(c.path);
        EXPECT_TRUE(looks(*c.picture, r, c.hue));
        EXPECT_FALSE(looks(none, r, c.hue)) << "already there without the panel";
        EXPECT_GT(edges(*c.picture, r), 30) << "no caption";
    }
    for (const char* label : {"settingPopUp_Title", "musicSoundBt_Caption", "Vibrate_Caption"})
        EXPECT_GT(edges(settings, rect(label)), 30) << label;
    for (const char* label : {"quitPopUp_Title", "QuitText"})
        EXPECT_GT(edges(quit, rect(label)), 30) << label;
    for (const char* icon : {"musicSoundBt", "Vibrate"})
        EXPECT_GT(edges(settings, rect(icon)), 20) << icon;

    // The toast saying the link was copied, low on the screen, gone again before the quit shot.
    const gh::Rect band{{320, 560}, {960, 620}};
    EXPECT_GT(edges(toast, band), edges(settings, band) + 60);
}
