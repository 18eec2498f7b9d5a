// Rate, share, more games and quit, from the settings panel and the quit dialog of the running
// game, and the device bridge that opens addresses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "game/links/rate_share.h"
#include "platform/device/bridge.h"
#include "platform/device/toast.h"
#include "platform/engine/engine.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"
#include "tests/support/process.h"

using nlohmann::json;

namespace {

// Clicks through the settings panel and quit dialog of a running game and checks what comes out
// the other end: share intents, store pages, refused addresses, saved preferences and the exit.
// Addresses go through the device bridge to a recording launcher, whose output file is parsed back
// and compared. Launchers are separate processes, so a test has to wait for them before it reads
// that file or concludes that nothing was opened. The bridge is also tested alone on a bare
// engine, and the layout of both panels is measured.
constexpr const char* kSettings = R"({
  "store_url": "https://store.example",
  "app_id": "com.example.shred",
  "product_name": "Shred It All",
  "company_name": "Big Maker Ltd"
})";

// What the stand-in launcher wrote: one entry per start, each its parent's id and its arguments.
struct Start {
    long ppid = 0;
    std::vector<std::string> args;
};
std::vector<Start> starts(const TempDir& d, const std::string& file) {
    std::vector<Start> out;
    if (!d.exists(file)) return out;
    std::istringstream in(d.read(file));
    Start cur;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ppid=", 0) == 0) {
            // Replaces the whole entry, so arguments of the one before do not carry over; that is
            // why nothing is cleared after the push.
            cur = Start{std::stol(line.substr(5)), {}};
        } else if (line == "--") {
            out.push_back(cur);
        } else {
            cur.args.push_back(line);
        }
    }
    return out;
}

// A running game whose addresses go to the stand-in launcher.
struct Links {
    // The comma expression runs prepare() before the Game is constructed, so settings.json is
    // already on disk when the game starts. With settings_file false nothing is written and the
    // game falls back on its defaults.
    explicit Links(bool settings_file = true) : game((prepare(settings_file), dir.path())) {
        // Set before the first frames run, so that any address the game opens from then on is
        // recorded in the temporary folder.
        bridge().set_launcher({RECORD_ARGV, (dir.path() / "opened.txt").string()});
        game.run(0.5);
    }
    void prepare(bool settings_file) {
        if (settings_file) dir.write("settings.json", kSettings);
    }
    gh::DeviceBridge& bridge() { return gh::DeviceBridge::of(game.engine()); }
    // Waits first, since a launcher still running may not have written its entry yet.
    std::vector<Start> opened() {
        bridge().wait_for_launchers();
        return starts(dir, "opened.txt");
    }
    // Must stay declared above game: members are built in declaration order, and both prepare()
    // and the Game constructor use the folder. It also outlives the game, which is destroyed
    // first.
    TempDir dir;
    Game game;
};

}  // namespace

TEST(Share, TheIntentCarriesTheShareTextWhichGoesToTheClipboard) {
    struct Case {
        const char* what;
        bool settings_file;
        const char* path;  // the control clicked
        const char* text;
    };
    for (Case c : {
             // With a settings file, the expected text is built from its product_name, store_url
             // and app_id; the other case has no file and expects the built-in name, store and id.
             Case{"settings panel, the player's settings", true, "settingPopUp/User_Share_TextURL",
                  "Download Shred It All from "
                  "https://store.example/store/apps/details?id=com.example.shred&hl=en"},
             Case{"quit dialog, the content's defaults", false, "quitPopUp/User_Share_TextURL",
                  "Download Grindhall from "
                  "https://play.google.com/store/apps/details?id=com.grindhall.shredder&hl=en"},
         }) {
        SCOPED_TRACE(c.what);
        Links l(c.settings_file);
        Game& g = l.game;
        // Both panels hold controls of the same names, so the path names the panel, and that panel
        // has to be brought up first.
        if (std::string(c.path).starts_with("settingPopUp"))
            g.app.driver().click("Open_settingPopUp");
        else
            g.app.driver().key("escape");
        g.app.driver().click(c.path);
        // An assertion rather than an expectation, because the next line takes element 0.
        ASSERT_EQ(l.bridge().intents().size(), 1u);
        const gh::AndroidIntent& intent = l.bridge().intents()[0];
        EXPECT_EQ(intent.action, "android.intent.action.SEND");
        EXPECT_EQ(intent.type, "text/plain");
        ASSERT_EQ(intent.extras.size(), 1u);
        EXPECT_EQ(intent.extras[0].first, "android.intent.extra.TEXT");
        EXPECT_EQ(intent.extras[0].second, c.text);
        EXPECT_EQ(l.bridge().clipboard(), c.text);
        EXPECT_EQ(gh::Toast::of(g.engine()).text(), gh::DeviceBridge::kCopiedToast);
        EXPECT_TRUE(l.opened().empty()) << "sharing opens nothing";
    }
}

TEST(Links, RateAndMoreGamesOpenTheirStorePages) {
    // Three rate presses and two for more games follow, spread over both panels, hence five starts
    // below. RATE_CLICK stays at 1 through all three: it is a flag, not a count.
    Links l;
    Game& g = l.game;
    g.app.driver().click("Open_settingPopUp");
    EXPECT_EQ(g.app.prefs().get_int("RATE_CLICK"), 0);
    g.app.driver().click("settingPopUp/User_RateUS_Click");
    EXPECT_EQ(g.app.prefs().get_int("RATE_CLICK"), 1);
    g.app.driver().click("settingPopUp/User_RateUS_Click");
    g.app.driver().click("settingPopUp/User_MoreGame_Click");
    g.app.driver().click("Close_settingPopUp");
    g.app.driver().key("escape");
    g.app.driver().click("quitPopUp/User_RateUS_Click");
    g.app.driver().click("quitPopUp/User_MoreGame_Click");
    EXPECT_EQ(g.app.prefs().get_int("RATE_CLICK"), 1);
    EXPECT_EQ(json::parse(l.dir.read("prefs.json"))["RATE_CLICK"], 1);

    const std::string product = "https://store.example/store/apps/details?id=com.example.shred";
    // The company name goes in as it is, spaces and all, as one argument.
    const std::string developer = "https://store.example/store/apps/developer?id=Big Maker Ltd";
    // The launchers run side by side, so they may finish in any order.
    const auto s = l.opened();
    ASSERT_EQ(s.size(), 5u);
    std::vector<std::vector<std::string>> got;
    for (const Start& e : s) {
        got.push_back(e.args);
        EXPECT_EQ(e.ppid, getpid()) << "started by the game itself, not through a shell";
    }
    // Sorting removes the order of finishing. The product page comes first because "details" sorts
    // before "developer": they part at the third letter, t before v.
    std::sort(got.begin(), got.end());
    using Args = std::vector<std::string>;
    EXPECT_EQ(got, (std::vector<Args>{{product}, {product}, {product}, {developer}, {developer}}));
    // opened() has already waited for these launchers, so the 5 is a total kept by the bridge and
    // not the number that finished during this call.
    EXPECT_EQ(l.bridge().wait_for_launchers(), 5);
}

TEST(Links, AStoreAddressThatIsNotAWebAddressOpensNothingButTheRateIsNoted) {
    // Built by hand instead of through Links, which can only write kSettings. No app_id is given,
    // so the refused address in the log ends in the default id.
    TempDir d;
    d.write("settings.json", R"({"store_url": "file:///etc", "company_name": "x"})");
    Game g(d.path());
    auto& bridge = gh::DeviceBridge::of(g.engine());
    bridge.set_launcher({RECORD_ARGV, (d.path() / "opened.txt").string()});
    g.run(0.5);
    g.app.driver().click("Open_settingPopUp");
    g.app.driver().click("settingPopUp/User_RateUS_Click");
    g.app.driver().click("settingPopUp/User_MoreGame_Click");
    EXPECT_EQ(bridge.refused(), 2);
    EXPECT_EQ(g.app.prefs().get_int("RATE_CLICK"), 1);
    // Without this wait, a launcher started by mistake could write its file after the check below
    // had passed.
    bridge.wait_for_launchers();
    EXPECT_FALSE(d.exists("opened.txt"));
    EXPECT_TRUE(
        g.engine().log().contains("Open URL refused (only http and https addresses open): "
                                  "file:///etc/store/apps/details?id=com.grindhall.shredder"));
}

TEST(Bridge, OpensOnlyWebAddresses) {
    struct Case {
        std::string address;
        bool opens;
    };
    // To open, an address needs http or https in any letter case, two slashes and a host; a space
    // is accepted, a line break, carriage return or NUL is not. The last case passes its length,
    // 22 characters plus the NUL, since a plain literal would be cut before the NUL and become an
    // ordinary web address.
    const Case cases[] = {
        {"https://store.example/x?id=a b", true},
        {"http://store.example", true},
        {"HTTPS://Store.Example/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://store.example", false},
        {"mailto:someone@example.com", false},
        {"store.example/page", false},
        {"-https://store.example", false},
        {"--help", false},
        {"", false},
        {"https:", false},
        {"https://", false},
        {"http:/store.example", false},
        {"https:///etc/passwd", false},
        {"https://store.example/\nfile:///etc/passwd", false},
        {"https://store.example/\r", false},
        {std::string("https://store.example/\0x", 23), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // A new folder, engine and bridge for each address let refused() be exactly 1 and keep
        // earlier starts out of the file.
        TempDir d;
        gh::Engine e;
        gh::DeviceBridge bridge(e);
        bridge.set_launcher({RECORD_ARGV, (d.path() / "opened.txt").string()});
        const auto result = bridge.open_url(c.address);
        EXPECT_EQ(result == gh::DeviceBridge::Open::Started, c.opens);
        // The bare check and the bridge must agree on each address.
        EXPECT_EQ(gh::openable_address(c.address), c.opens);
        bridge.wait_for_launchers();
        const auto s = starts(d, "opened.txt");
        if (c.opens) {
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0].args, std::vector<std::string>{c.address});
        } else {
            EXPECT_TRUE(s.empty());
            EXPECT_EQ(bridge.refused(), 1);
            EXPECT_TRUE(bridge.opened().empty());
        }
    }
}

TEST(Bridge, ShellMetacharactersReachTheLauncherAsOneArgument) {
    TempDir d;
    const std::string mark = (d.path() / "ran").string();
    // Each numbered mark tries another shell construct: 1 command substitution, 2 a semicolon, 3
    // backticks, 4 a pipe, 5 a double ampersand, 6 a redirection. If a shell read the address, the
    // file ran1 to ran6 that appears would tell which one took effect.
    const std::string address = "https://store.example/?q=$(touch " + mark + "1);touch " + mark +
                                "2 `touch " + mark + "3` | touch " + mark + "4 && touch " + mark +
                                "5 > " + mark + "6 'a' \"b\" * ~ %s %u";
    gh::Engine e;
    gh::DeviceBridge bridge(e);
    bridge.set_launcher({RECORD_ARGV, (d.path() / "opened.txt").string()});
    ASSERT_EQ(bridge.open_url(address), gh::DeviceBridge::Open::Started);
    EXPECT_EQ(bridge.wait_for_launchers(), 1);
    const auto s = starts(d, "opened.txt");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].args, std::vector<std::string>{address});
    EXPECT_EQ(s[0].ppid, getpid());
    for (int i = 1; i <= 6; ++i)
        EXPECT_FALSE(d.exists("ran" + std::to_string(i))) << i;
    // What a shell would have made of the address's tail, in the folder the test runs in.
    for (const char* name : {"a", "b", "%s", "%u"})
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

TEST(Bridge, AMissingLauncherFailsQuietlyAndTheGameGoesOn) {
    gh::Engine e;
    gh::DeviceBridge bridge(e);
    bridge.set_launcher({"/nonexistent/grindhall-opener"});
    EXPECT_EQ(bridge.open_url("https://store.example"), gh::DeviceBridge::Open::Failed);
    EXPECT_TRUE(bridge.opened().empty());
    // The engine is new and its log empty, so one line means the failure is reported once and
    // nothing else is.
    EXPECT_EQ(e.log().lines().size(), 1u);
    EXPECT_NE(e.log().lines()[0].find("Open URL failed"), std::string::npos);
}

TEST(Quit, TheQuitControlSavesAndEndsTheGame) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    // A change the game keeps in memory for now (a shop selection is one).
    g.record().data.totalKeys = 2;
    g.app.driver().key("escape");
    ASSERT_TRUE(g.find("quitPopUp").active_self());
    g.app.driver().click("QuitApp");
    EXPECT_TRUE(g.app.quit_requested());
    EXPECT_EQ(gh::DeviceBridge::of(g.engine()).exit_code(), 0);
    // The test never saves after changing totalKeys, so finding 2 on disk shows that quitting
    // wrote the record.
    EXPECT_EQ(json::parse(d.read("data.json"))["gameData"]["totalKeys"], 2);
    const long frame = g.engine().time().frame;
    g.frames(10);
    g.run(1);
    EXPECT_EQ(g.engine().time().frame, frame) << "no frame runs after the quit";
}

TEST(Quit, StayClosesTheDialogAndHidesItsBanner) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.app.driver().key("escape");
    g.run(0.2);
    // Counted just before the click and compared as a difference, because hides logged earlier in
    // the run are in the count too.
    const size_t hides = g.log_count("Hide Banner");
    g.app.driver().click("Close_quitPopUp");
    EXPECT_FALSE(g.find("quitPopUp").active_self());
    EXPECT_FALSE(g.find("popUpRoot").active_self());
    EXPECT_EQ(g.log_count("Hide Banner"), hides + 1);
    EXPECT_FALSE(g.app.quit_requested());
}

TEST(Quit, AScriptThatQuitsThroughTheDialogEndsWithCodeZeroAndRunsNoFurther) {
    TempDir d;
    // A first run opens the daily reward; close it, then quit.
    d.write("play.txt",
            "wait 0.5\nclick Close_dailyRewardPopUp\nkey escape\nclick QuitApp\ndump -\n");
    // Runs the real program, as the exit code and the end of the script can only be seen from
    // outside. A dump that still ran would print "record" to the captured output.
    const auto [code, out] =
        run_process({GRINDHALL_BIN, "--headless", "--data-dir", d.path().string(), "--script",
                     (d.path() / "play.txt").string()});
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("\"record\""), std::string::npos) << "the dump after the quit ran:\n" << out;
    EXPECT_TRUE(d.exists("data.json"));
}

// Both panels hold their controls inside themselves, apart from each other, on the screen.
TEST(Layout, SettingsAndQuitControlsSitInsideTheirPanelsWithoutOverlapping) {
    TempDir d;
    Game g(d.path());
    g.frames(2);
    struct Panel {
        const char* name;
        std::vector<std::string> controls;
    };
    const Panel panels[] = {
        {"settingPopUp",
         {"Close_settingPopUp", "musicSoundBt", "Vibrate", "User_RateUS_Click",
          "User_Share_TextURL", "User_MoreGame_Click", "settingPopUp_Title", "musicSoundBt_Caption",
          "Vibrate_Caption"}},
        {"quitPopUp",
         {"quitPopUp_Title", "QuitText", "User_RateUS_Click", "User_Share_TextURL",
          "User_MoreGame_Click", "Close_quitPopUp", "QuitApp"}},
    };
    const gh::Vec2 screen = g.engine().screen_size();
    for (const Panel& p : panels) {
        SCOPED_TRACE(p.name);
        gh::SceneObject& panel = g.find(p.name);
        const gh::Rect pr = gh::screen_rect_of(panel);
        EXPECT_GE(pr.min.x, 0);
        EXPECT_GE(pr.min.y, 0);
        EXPECT_LE(pr.max.x, screen.x);
        EXPECT_LE(pr.max.y, screen.y);
        std::vector<gh::Rect> rects;
        for (const auto& name : p.controls) {
            SCOPED_TRACE(name);
            // The quit dialog lies one level deeper, under popUpRoot. Full paths are needed
            // because names such as User_RateUS_Click occur in both panels; the std::string makes
            // this compare text, not pointers.
            gh::SceneObject* o = g.scene().find_path(
                std::string("UI/") +
                (p.name == std::string("quitPopUp") ? "popUpRoot/quitPopUp/" : "settingPopUp/") +
                name);
            ASSERT_NE(o, nullptr);
            const gh::Rect r = gh::screen_rect_of(*o);
            EXPECT_GE(r.min.x, pr.min.x);
            EXPECT_GE(r.min.y, pr.min.y);
            EXPECT_LE(r.max.x, pr.max.x);
            EXPECT_LE(r.max.y, pr.max.y);
            // Each control is compared with those before it, so every pair is met once: 36 pairs
            // for the nine settings controls. Index k fits both lists because a control that is
            // not found ends the test before they can drift apart.
            for (size_t k = 0; k < rects.size(); ++k) {
                // Two rectangles are apart if one ends where the other begins, or sooner, on
                // either axis. Shared edges pass: spans 0 to 100 and 100 to 180 do not overlap, 0
                // to 101 and 100 to 180 do unless the y spans are apart.
                const bool apart = r.max.x <= rects[k].min.x || rects[k].max.x <= r.min.x ||
                                   r.max.y <= rects[k].min.y || rects[k].max.y <= r.min.y;
                EXPECT_TRUE(apart) << "overlaps " << p.controls[k];
            }
            rects.push_back(r);
        }
    }
}
