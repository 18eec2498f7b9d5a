// The program itself: its command line, scripts and dumps, run as a player or CI would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/game_app.h"
#include "app/script.h"
#include "game/dragging/slot.h"
#include "game/record/wire.h"
#include "game/upgrades/upgrade_panel.h"
#include "platform/device/bridge.h"
#include "platform/device/toast.h"
#include "platform/storage/json_text.h"
#include "platform/storage/prefs.h"
#include "platform/storage/settings.h"
#include "scenes/content.h"
#include "tests/daily/fake_endpoint.h"
#include "tests/game/harness.h"
#include "tests/storage/file_size_limit.h"
#include "tests/storage/unprivileged.h"
#include "tests/window/program.h"

using nlohmann::json;

namespace {

// The program the tests run. Tests that drop to another user first share a copy of it (and of
// its assets) in a folder every user can read: the build tree may sit where only its owner can
// go (under /root, say).
struct SharedProgram {
    std::filesystem::path dir;
    ~SharedProgram() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

void share_program() {
    static SharedProgram shared;
    if (!shared.dir.empty()) return;
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "grindhall-program-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    shared.dir = tmpl;
    // Laid out as an installed game, so the copy finds its assets beside it.
    const fs::path bin = shared.dir / "bin" / "grindhall";
    const fs::path assets = (bin.parent_path() / GH_INSTALLED_ASSETS).lexically_normal();
    fs::create_directories(bin.parent_path());
    fs::create_directories(assets.parent_path());
    fs::copy_file(GRINDHALL_BIN, bin);
    fs::copy(assets_dir(), assets, fs::copy_options::recursive);
    const auto dir_perms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    for (const auto& e : fs::recursive_directory_iterator(shared.dir))
        fs::permissions(e.path(), e.is_directory() || e.path() == bin
                                      ? dir_perms
                                      : fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::others_read);
    fs::permissions(shared.dir, dir_perms);
    program_path() = bin.string();
}

}  // namespace

TEST(CommandLine, HelpVersionAndMistakes) {
    struct Case {
        const char* args;
        int code;
        const char* says;
    };
    for (Case c :
         {Case{"--help", 0, "--data-dir"}, Case{"--version", 0, "grindhall 0."},
          Case{"--frobnicate", 2, "--frobnicate"}, Case{"--frames -3", 2, "--frames"},
          Case{"--frames", 2, "--frames"}, Case{"--seed banana", 2, "--seed"},
          Case{"--script /nonexistent/file", 2, "/nonexistent/file"},
          Case{"--headless --screenshot /tmp/never.png", 2, "--screenshot needs the window"},
          Case{"--record /tmp/never.replay --replay /etc/hostname", 2, "excludes"},
          Case{"--headless --replay /etc/hostname", 2, "not a Grindhall replay"}}) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
}

// A bad value is one readable line and exit 2, whatever the value.
TEST(CommandLine, ABadValueIsOneReadableLineAndExit2) {
    struct Case {
        std::vector<std::string> args;  // each one argument, as the program gets it
        const char* says;
    };
    TempDir d;
    d.write("file", "x");
    const std::string blocked = (d.path() / "file" / "sub").string();
    const Case cases[] = {
        {{"--frobnicate"}, "--frobnicate"},
        {{"--frames"}, "--frames"},
        {{"--frames", "-3"}, "--frames needs a whole number from 0 to 1000000000, not \"-3\""},
        {{"--frames", "abc"}, "--frames needs a whole number from 0 to 1000000000, not \"abc\""},
        {{"--frames", "1e3"}, "--frames needs a whole number"},
        {{"--frames", "1000000001"}, "--frames needs a whole number"},
        {{"--frames", "99999999999999999999"}, "not \"99999999999999999999\""},
        {{"--seed", "banana"}, "--seed needs a whole number from 0 to 18446744073709551615"},
        {{"--seed", "-1"},
         "--seed needs a whole number from 0 to 18446744073709551615, not \"-1\""},
        {{"--seed", "18446744073709551616"}, "not \"18446744073709551616\""},
        {{"--seed", "340282366920938463463374607431768211456"}, "--seed needs a whole number"},
        {{"--data-dir", ""}, "--data-dir needs a folder, not \"\""},
        {{"--script", "/nonexistent/file"}, "/nonexistent/file"},
        {{"--data-dir", blocked, "--frames", "1"}, "cannot create the data folder"},
        {{"--seed", "1\n2"}, "not \"1\\x0a2\""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += " [" + a + "]";
        SCOPED_TRACE(shown);
        std::vector<std::string> argv{GRINDHALL_BIN, "--headless"};
        if (std::find(c.args.begin(), c.args.end(), "--data-dir") == c.args.end())
            argv.insert(argv.end(), {"--data-dir", d.path().string()});
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Outcome r = run_process(argv);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_EQ(r.out.rfind("grindhall: ", 0), 0u) << r.out;
        EXPECT_LT(r.out.size(), 400u) << r.out;
    }
}

// Scripts and replays that are too large, have a line too long, name a point that is not one or
// quote hostile bytes: exit 2 with one short line, whatever the file holds.
TEST(CommandLine, OversizedAndHostileScriptsAndReplaysAreOneShortLine) {
    struct Case {
        std::string args;
        std::string says;
    };
    TempDir d;
    const std::string head = "grindhall-replay 1\nseed 1\nscene Grindhall 1\n";
    d.write("long_line.txt", "wait 1\nclick " + std::string(5000, 'x') + "\n");
    d.write("nan.txt", "press nan,3\n");
    d.write("inf.txt", "move 10,-inf\n");
    d.write("named.txt", "click \x1b]0;evil\x07\xff\xfe" + std::string(3000, 'y') + "\n");
    d.write("long.replay", head + "frame " + std::string(10 << 20, '1') + "\n");
    d.write("seed.replay", "grindhall-replay 1\nseed \x1b[31m\xc3\n");
    const std::string dir = " --data-dir " + d.path().string() + " ";
    auto at = [&](const char* f) { return (d.path() / f).string(); };
    const Case cases[] = {
        {"--script /dev/zero", "cannot read the script: it is larger than 4 MiB"},
        {"--replay /dev/zero", "the replay is larger than 64 MiB"},
        {"--script " + at("long_line.txt"), "line 2: longer than 4096 bytes"},
        {"--script " + at("nan.txt"), "line 1: \"nan,3\" is not a point"},
        {"--script " + at("inf.txt"), "line 1: \"10,-inf\" is not a point"},
        {"--script " + at("named.txt"), "no UI control named \"\\x1b]0;evil\\x07\\xff\\xfeyyy"},
        {"--replay " + at("long.replay"), "line 4: longer than 4096 bytes"},
        {"--replay " + at("seed.replay"), "line 2: bad seed \"\\x1b[31m\\xc3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const bool replay = c.args.starts_with("--replay");
        const Outcome r = run("--headless" + (replay ? std::string(" ") : dir) + c.args);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_EQ(r.out.rfind("grindhall: ", 0), 0u) << r.out;
        EXPECT_LT(r.out.size(), 600u) << r.out;
        EXPECT_TRUE(std::none_of(r.out.begin(), r.out.end() - 1, [](char ch) {
            return static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e;
        })) << r.out;
    }
}

TEST(CommandLine, NumbersAtTheirLimitsAreFine) {
    for (const char* args : {"--seed 0 --frames 0", "--seed 18446744073709551615 --frames 2"}) {
        TempDir d;
        const Outcome r = run("--headless --data-dir " + d.path().string() + " " + args);
        EXPECT_EQ(r.code, 0) << args << "\n" << r.out;
    }
}

TEST(CommandLine, HeadlessFramesWriteTheSaveIntoTheDataDir) {
    TempDir d;
    const Outcome r = run("--headless --data-dir " + d.path().string() + " --frames 90");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(d.exists("data.json"));
    EXPECT_EQ(json::parse(d.read("prefs.json"))["FirstTime_New1"], 100);
}

TEST(CommandLine, WithoutADisplayItSaysSoOnceAndRunsHeadless) {
    TempDir d;
    const auto [code, out] = run("--data-dir " + d.path().string() + " --frames 30",
                                 {{}, {"DISPLAY", "WAYLAND_DISPLAY"}});
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out,
              "grindhall: no display (DISPLAY and WAYLAND_DISPLAY are unset), running headless\n");
    EXPECT_TRUE(d.exists("data.json"));
}

TEST(CommandLine, AnUnusableDataDirIsReported) {
    TempDir d;
    d.write("file", "x");
    const Outcome r =
        run("--headless --data-dir " + (d.path() / "file" / "sub").string() + " --frames 1");
    EXPECT_EQ(r.code, 2);  // a bad value, like every other
    EXPECT_NE(r.out.find("data folder"), std::string::npos) << r.out;
}

TEST(CommandLine, BrokenContentIsReportedByFileAndFault) {
    struct Case {
        const char* text;
        const char* says;
    };
    for (Case c :
         {Case{"{ nope", "not valid JSON"},
          Case{R"({"objects": [], "machines": []})", "\"objects\" must be a non-empty list"},
          Case{R"({"objects": [{"name": "A", "price": 1, "crushCoins": 1, "material": "Cheese",
                       "parts": [{"box": [1, 1, 1]}]}], "machines": []})",
               "unknown material \"Cheese\""}}) {
        TempDir assets, data;
        assets.write("content.json", c.text);
        const Outcome r = run("GRINDHALL_ASSETS=" + assets.path().string() +
                              " --headless --data-dir " + data.path().string() + " --frames 1");
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find("content.json"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_FALSE(data.exists("data.json"));  // nothing was written on a game that never ran
    }
}

TEST(Script, BadLinesStopTheRunWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* says;
    };
    for (Case c :
         {Case{"wait 1\nwiat 2\n", "line 2: unknown command \"wiat\""},
          Case{"# fine\n\nwait soon\n", "line 3: \"wait\" needs a number of seconds"},
          Case{"frames 2.5", "line 1: \"frames\" needs a whole number"},
          Case{"key hyperspace", "line 1: unknown key \"hyperspace\""},
          Case{"release now", "line 1: \"release\" takes no argument"},
          Case{"click", "line 1: \"click\" needs"},
          Case{"frames 1e300", "line 1: \"frames\" needs a whole number from 0 to 1000000000"},
          Case{"frames 9223372036854775808", "not \"9223372036854775808\""},
          Case{"frames -1", "line 1: \"frames\" needs a whole number"},
          Case{"frames +5", "line 1: \"frames\" needs a whole number"},
          Case{"wait 1e300", "line 1: \"wait\" needs a number of seconds from 0 to 10000000"},
          Case{"wait nan", "line 1: \"wait\" needs a number of seconds"},
          Case{"\n\nfames 3", "line 3: unknown command \"fames\", in: fames 3"}}) {
        try {
            parse_script(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Lines that parse but cannot be carried out fail when they come, through the binary.
    TempDir d;
    d.write("s.txt", "wait 0.5\nclick NoSuchButton\n");
    const Outcome r = run("--headless --data-dir " + d.path().string() + " --script " +
                          (d.path() / "s.txt").string());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("line 2: no UI control named \"NoSuchButton\", in: click NoSuchButton"),
              std::string::npos)
        << r.out;
    d.write("t.txt", "press Slot_3\n");
    const Outcome empty = run("--headless --data-dir " + d.path().string() + " --script " +
                              (d.path() / "t.txt").string());
    EXPECT_EQ(empty.code, 2);
    EXPECT_NE(empty.out.find("line 1: slot \"Slot_3\" is empty"), std::string::npos) << empty.out;
}

TEST(Script, EscapeThenDumpShowsTheQuitDialogAndTheBanner) {
    TempDir d;
    // The first back closes the first run's daily reward; the second asks to quit.
    d.write("s.txt", "wait 0.5\nkey escape\nkey escape\nwait 0.1\ndump -\nquit\nwait 100\n");
    const Outcome r = run("--headless --data-dir " + d.path().string() + " --script " +
                          (d.path() / "s.txt").string());
    ASSERT_EQ(r.code, 0) << r.out;
    const json j = json::parse(r.out);
    for (const char* key :
         {"record", "prefs", "time_scale", "shown", "labels", "log", "slots", "pieces"})
        EXPECT_TRUE(j.contains(key)) << key;
    auto has = [](const json& list, const std::string& v) {
        return std::find(list.begin(), list.end(), v) != list.end();
    };
    EXPECT_TRUE(has(j["shown"], "quitPopUp"));
    EXPECT_TRUE(has(j["shown"], "popUpRoot"));
    EXPECT_TRUE(has(j["log"], "Show Banner"));
    EXPECT_EQ(j["record"]["gameData"]["coins"], "1000");
    EXPECT_EQ(j["prefs"]["FirstTime_New1"], 100);
    EXPECT_EQ(j["time_scale"], 1.0);
    EXPECT_EQ(j["labels"]["coinsShowUI"], "$1.0K");
    EXPECT_EQ(j["slots"][0], 1);
    EXPECT_LT(j["time"].get<double>(), 1.0);  // quit stopped the run before the long wait
}

TEST(Script, ASeedAndAScriptReplayExactly) {
    const std::string script = "wait 0.5\npress Slot_0\nmove DropZone\nrelease\nwait 4\ndump -\n";
    const std::string dead_url = closed_port_url() + "time";
    std::string first;
    for (int i = 0; i < 2; ++i) {
        TempDir d;
        d.write("s.txt", script);
        // Nothing answers the time: whatever else listens on this machine plays no part.
        const Outcome r = run("--headless --seed 7 --time-url " + dead_url + " --data-dir " +
                              d.path().string() + " --script " + (d.path() / "s.txt").string());
        ASSERT_EQ(r.code, 0) << r.out;
        json j = json::parse(r.out);
        // The daily reward's web request ends on another thread, in whichever frame it does: its
        // lines are outside what a seed and a script repeat.
        json log = json::array();
        for (const auto& line : j["log"]) {
            const std::string l = line.get<std::string>();
            if (l != "Error" && !l.starts_with("==> The time request failed: ")) log.push_back(l);
        }
        const std::string state = j["record"].dump() + j["pieces"].dump() + log.dump();
        if (i == 0)
            first = state;
        else
            EXPECT_EQ(state, first);
    }
}

// The offending line is shown as written, but cut short and with control bytes escaped, so the
// message is one line a terminal shows as it is.
TEST(Script, ErrorsShowTheLineCutShortAndEscaped) {
    const std::string line = "wiat \x01\x1b[31m red " + std::string(500, 'x');
    try {
        parse_script("wait 1\n" + line + "\n");
        ADD_FAILURE() << "accepted";
    } catch (const ScriptError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("line 2: unknown command \"wiat\", in: wiat \\x01\\x1b[31m red x", 0),
                  0u)
            << what;
        EXPECT_LT(what.size(), 120u) << what;
        EXPECT_EQ(what.substr(what.size() - 3), "...");
        EXPECT_TRUE(std::none_of(what.begin(), what.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
    }
    EXPECT_EQ(printable("a\tb\x7f", 10), "a\\x09b\\x7f");
    EXPECT_EQ(printable("abcdef", 3), "abc...");
    // Valid UTF-8 stays as it is; broken sequences, overlong forms and surrogates are escaped.
    struct Case {
        std::string in, out;
    };
    for (const Case& c : {Case{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2",
                               "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2"},
                          Case{"\xc3", "\\xc3"}, Case{"\xc0\xaf", "\\xc0\\xaf"},
                          Case{"\xed\xa0\x80", "\\xed\\xa0\\x80"}, Case{"\xff\n", "\\xff\\x0a"},
                          Case{"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}}) {
        EXPECT_EQ(gh::printable(c.in), c.out);
        EXPECT_EQ(gh::printable(gh::printable(c.in)), c.out);  // once is enough
    }
    EXPECT_EQ(gh::printable(std::string(1000, 'z')).size(), gh::kPrintableChars + 3);
}

TEST(Script, NumbersRunAsWritten) {
    const std::vector<ScriptCommand> c =
        parse_script("frames 1000000000\nframes 0\nwait 10000000\n");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].number, 1e9);
    EXPECT_EQ(c[1].number, 0);
    EXPECT_EQ(c[2].number, 1e7);
}

// A long wait runs to its end: past the hour after which waits used to give up. The wait's
// rule is the program's, not the scene's, so an empty scene keeps the many frames cheap.
TEST(Script, AWaitLongerThanAnHourRunsToItsEnd) {
    TempDir d;
    Game g(d.path());
    g.engine().register_scene("Empty", [](gh::Scene&) {});
    g.engine().load_scene("Empty");
    g.frames(2);
    ASSERT_EQ(g.engine().scene()->name(), "Empty");
    const double start = g.engine().time().time;
    EXPECT_TRUE(g.app.driver().run_script(parse_script("wait 3601\n"), std::cout));
    EXPECT_GE(g.engine().time().time - start, 3601.0 - 1e-6);
}

TEST(Script, AWaitThatCannotEndIsAnError) {
    TempDir d;
    Game g(d.path());
    g.frames(2);
    g.engine().set_time_scale(0);
    try {
        g.app.driver().run_script(parse_script("frames 1\nwait 2\n"), std::cout);
        ADD_FAILURE() << "a paused wait ended";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.line, 2);
        EXPECT_NE(std::string(e.what()).find("paused"), std::string::npos) << e.what();
    }
}

TEST(Script, AScriptThatCannotBeReadIsAnError) {
    TempDir d;
    d.write("s.txt", "wait 1\n");
    std::filesystem::create_directory(d.path() / "folder.txt");
    // Permission bits hold for an ordinary user only, so the program runs as one.
    share_program();
    const std::string seen = unprivileged(d.path(), [&] {
        std::filesystem::permissions(d.path() / "s.txt", std::filesystem::perms::none);
        const Outcome unreadable = run("--headless --data-dir " + d.path().string() + " --script " +
                                       (d.path() / "s.txt").string());
        const Outcome folder = run("--headless --data-dir " + d.path().string() + " --script " +
                                   (d.path() / "folder.txt").string());
        return std::to_string(unreadable.code) + " " + unreadable.out +
               std::to_string(folder.code) + " " + folder.out;
    });
    EXPECT_NE(seen.find("2 grindhall: " + (d.path() / "s.txt").string() +
                        ": cannot read the script: Permission denied\n"),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find("\n2 grindhall: "), std::string::npos) << seen;  // a folder is no script
}

// ---- the save at start, through the real game ---------------------------------------------------

namespace {

json saved(const TempDir& d) {
    return json::parse(d.read("data.json"))["gameData"];
}

// A finished first run whose save then holds 4321 coins, in data.json and its backup.
void play_a_first_run(const TempDir& d) {
    Game g(d.path());
    g.frames(30);
    g.record().data.coins = "4321";
    g.record().save();
    g.record().save();
}

const std::string kDeep = std::string(100000, '[') + std::string(100000, ']');

}  // namespace

// Lost or broken preferences lose the first-run mark; the save still holds the progress, and
// the first-run values must not be written over it.
TEST(SaveAtStart, BrokenPreferencesKeepTheProgress) {
    struct Case {
        const char* name;
        std::optional<std::string> prefs;  // nullopt: no prefs.json
        bool remove_save;                  // only data.json.bak is left
    };
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"empty", "", false},
        {"not JSON", "{\"UPG_INCOME\": 1.5,", false},
        {"a list", "[100]", false},
        {"the gate of the wrong type", "{\"FirstTime_New1\": \"100\"}", false},
        {"the gate at 0", "{\"FirstTime_New1\": 0}", false},
        {"nested 100000 deep", kDeep, false},
        {"missing, and only the backup left", std::nullopt, true},
    };
    const std::string kept =
        "No first-run mark in the preferences, but a save is there: keeping it";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        play_a_first_run(d);
        // Without their backup too: with it the preferences come back whole.
        std::filesystem::remove(d.path() / "prefs.json");
        std::filesystem::remove(d.path() / "prefs.json.bak");
        if (c.prefs) d.write("prefs.json", *c.prefs);
        if (c.remove_save) std::filesystem::remove(d.path() / "data.json");
        Game g(d.path());
        g.frames(30);
        EXPECT_EQ(g.record().data.coins, "4321");
        EXPECT_EQ(saved(d)["coins"], "4321");
        EXPECT_EQ(json::parse(d.read("data.json.bak"))["gameData"]["coins"], "4321");
        EXPECT_EQ(g.app.prefs().get_int("FirstTime_New1"), 100);
        EXPECT_EQ(g.log_count(kept), 1u);
    }
}

// With nothing to lose, a missing gate still starts a new player.
TEST(SaveAtStart, NoProgressStartsANewPlayer) {
    for (const char* save : {"", "junk"}) {
        SCOPED_TRACE(save);
        TempDir d;
        if (*save) d.write("data.json", save);
        Game g(d.path());
        g.frames(30);
        EXPECT_EQ(saved(d)["coins"], "1000");
        EXPECT_EQ(g.log_count("No first-run mark in the preferences, but a save is there: "
                              "keeping it"),
                  0u);
        if (*save) {
            EXPECT_EQ(d.read("data.json.corrupt"), save);
        }
    }
}

TEST(SaveAtStart, JsonNestedTooDeepInAnyFileIsABadFile) {
    for (const char* file : {"data.json", "data.json.bak", "prefs.json"}) {
        SCOPED_TRACE(file);
        TempDir d;
        play_a_first_run(d);
        d.write(file, kDeep);
        Game g(d.path());
        g.frames(30);
        EXPECT_EQ(g.record().data.coins, "4321");
        EXPECT_EQ(saved(d)["coins"], "4321");
    }
}

// A save whose coin text is not a bare number keeps the rest of the progress.
TEST(SaveAtStart, ABadCoinTextKeepsTheRestOfTheSave) {
    TempDir d;
    play_a_first_run(d);
    json file = json::parse(d.read("data.json"));
    file["gameData"]["coins"] = "abc";
    file["gameData"]["totalKeys"] = 2;
    file["gameData"]["objectSpec"][3]["isPurchase"] = true;
    d.write("data.json", file.dump(4));
    Game g(d.path());
    g.frames(30);
    const json r = saved(d);
    EXPECT_EQ(r["coins"], "4321");  // from data.json.bak
    EXPECT_EQ(r["totalKeys"], 2);
    EXPECT_EQ(r["objectSpec"][3]["isPurchase"], true);
    EXPECT_EQ(d.read("data.json.corrupt"), file.dump(4));
    EXPECT_EQ(g.log_count("Unable to use gameData.coins of the save data: it is not a whole "
                          "number in the signed 32-bit range: \"abc\"; took the value in "
                          "data.json.bak"),
              1u);
}

// What the child saw, as "name=value" lines.
std::string field(const std::string& seen, const std::string& name) {
    const size_t at = seen.find(name + "=");
    if (at == std::string::npos) return "(none)";
    const size_t from = at + name.size() + 1;
    return seen.substr(from, seen.find('\n', from) - from);
}

// Progress that cannot be written is told to the player, the files stay as they were, and the
// next save writes it once it can.
TEST(SaveAtStart, ASaveThatCannotBeWrittenIsToldAndRetried) {
    TempDir d;
    play_a_first_run(d);
    const std::string before = d.read("data.json"), bak_before = d.read("data.json.bak");
    share_program();
    const std::string seen = unprivileged(d.path(), [&] {
        namespace fs = std::filesystem;
        std::string out;
        Game g(d.path());
        g.frames(30);
        fs::permissions(d.path(), fs::perms::owner_read | fs::perms::owner_exec);
        g.record().add_coins(5);
        out += "toast=" + gh::Toast::of(g.engine()).text() + "\n";
        out += "files=" + std::string(d.read("data.json") == before ? "kept" : "changed") + "\n";
        const size_t failed = std::count_if(g.log().begin(), g.log().end(), [](const auto& l) {
            return l.rfind("Unable to write the save data, ", 0) == 0;
        });
        out += "failed=" + std::to_string(failed) + "\n";
        fs::permissions(d.path(), fs::perms::owner_all);
        g.record().add_coins(5);
        out += "again=" +
               std::to_string(g.log_count("Saved the save data again after 1 failed attempt(s)")) +
               "\n";
        return out;
    });
    EXPECT_EQ(field(seen, "toast"), record_wire::kSaveFailedToast) << seen;
    EXPECT_EQ(field(seen, "files"), "kept") << seen;
    EXPECT_EQ(field(seen, "failed"), "1") << seen;
    EXPECT_EQ(field(seen, "again"), "1") << seen;
    EXPECT_EQ(saved(d)["coins"], "4331");
    EXPECT_EQ(d.read("data.json.bak"), bak_before);
}

// A purchase on a disk with room for the preferences and not for the save: both files stay as
// they were (never the upgrade without its price), the player is told, and the next change once
// there is room writes both. A preference that cannot be written is told the same way.
TEST(SaveAtStart, ANearlyFullDiskNeverWritesThePrefsWithoutTheSave) {
    TempDir d;
    play_a_first_run(d);
    Game g(d.path());
    g.frames(30);
    auto* upgrades = g.app.driver().feature<UpgradePanel>();
    ASSERT_NE(upgrades, nullptr);
    const std::string save = d.read("data.json"), prefs = d.read("prefs.json");
    const int32_t slot = g.app.prefs().get_int("UPG_INCOME_SLOT");
    const int32_t price = upgrades->prices[2];
    ASSERT_GT(save.size(), prefs.size() + 400);
    {
        FileSizeLimit nearly_full(prefs.size() + 200);
        upgrades->buy_income();
        EXPECT_EQ(g.app.prefs().get_int("UPG_INCOME_SLOT"), slot + 1);  // the game goes on
        EXPECT_EQ(d.read("prefs.json"), prefs);
        EXPECT_EQ(d.read("data.json"), save);
        EXPECT_EQ(gh::Toast::of(g.engine()).text(), record_wire::kSaveFailedToast);
    }
    g.record().add_coins(1);
    EXPECT_EQ(saved(d)["coins"], std::to_string(4321 - price + 1));
    EXPECT_EQ(json::parse(d.read("prefs.json"))["UPG_INCOME_SLOT"], slot + 1);

    g.run(3);  // the toast runs out
    ASSERT_FALSE(gh::Toast::of(g.engine()).visible());
    {
        FileSizeLimit full(16);
        g.app.prefs().set_int("RATE_CLICK", 1);
    }
    EXPECT_EQ(gh::Toast::of(g.engine()).text(), record_wire::kSaveFailedToast);
}

// Headless, the toast is a line on standard error.
TEST(SaveAtStart, HeadlessTellsAnUnwritableSaveOnStandardError) {
    TempDir d;
    share_program();
    const std::string seen = unprivileged(d.path(), [&] {
        std::filesystem::permissions(
            d.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        const Outcome r = run("--headless --data-dir " + d.path().string() + " --frames 30");
        std::filesystem::permissions(d.path(), std::filesystem::perms::owner_all);
        return std::to_string(r.code) + "\n" + r.out;
    });
    EXPECT_EQ(seen.rfind("0\n", 0), 0u) << seen;
    EXPECT_NE(seen.find(std::string("grindhall: ") + record_wire::kSaveFailedToast + "\n"),
              std::string::npos)
        << seen;
}

// A good save that cannot be read is not a broken one: it is left as it is, the backup is not
// replaced, and the game plays on the backup.
TEST(SaveAtStart, AnUnreadableSaveIsLeftAlone) {
    TempDir d;
    play_a_first_run(d);
    {
        Game g(d.path());
        g.frames(5);
        g.record().data.coins = "5555";
        g.record().save();  // data.json: 5555, data.json.bak: 4321
    }
    const std::string good = d.read("data.json"), bak = d.read("data.json.bak");
    share_program();
    const std::string seen = unprivileged(d.path(), [&] {
        std::filesystem::permissions(d.path() / "data.json", std::filesystem::perms::none);
        Game g(d.path());
        g.frames(30);
        g.record().add_coins(1);
        std::filesystem::permissions(
            d.path() / "data.json",
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return "coins=" + g.record().data.coins.value_or("") +
               "\ntoast=" + gh::Toast::of(g.engine()).text() + "\n";
    });
    EXPECT_EQ(field(seen, "coins"), "4322") << seen;
    EXPECT_EQ(field(seen, "toast"), record_wire::kSaveFailedToast) << seen;
    EXPECT_EQ(d.read("data.json"), good);
    EXPECT_EQ(d.read("data.json.bak"), bak);
    EXPECT_FALSE(d.exists("data.json.corrupt"));
}

// Values a player can edit up to the 32-bit limit stay there instead of wrapping.
TEST(SaveAtStart, CountsAtThe32BitLimitHold) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir d;
    play_a_first_run(d);
    json file = json::parse(d.read("data.json"));
    file["gameData"]["objectCrushCount"] = INT_MAX;
    d.write("data.json", file.dump(4));
    {
        gh::Storage storage(d.path());
        gh::Prefs prefs(storage);
        prefs.set_int("UPG_ADD_OBJECT_SLOT", INT_MAX);
    }
    Game g(d.path());
    g.run(0.5);
    EXPECT_EQ(g.find("UPG_LVL_TXT_0").get<gh::Label>()->text, "LVL 2147483648");
    EXPECT_EQ(g.app.driver().feature<UpgradePanel>()->prices[0], INT_MAX);  // not a wrapped price
    g.record().data.coins = "2147483647";
    g.app.driver().feature<UpgradePanel>()->buy_add();
    EXPECT_EQ(g.app.prefs().get_int("UPG_ADD_OBJECT_SLOT"), INT_MAX);

    // The next crush passes ten and gives a key instead of wrapping the count negative.
    while (g.machine().running || g.machine().contents_root->child_count() > 0)
        g.frames(1);
    for (int f = 0; f < 60 && g.find("Slot_0").get<Slot>()->object_number == 0; ++f)
        g.frames(1);
    g.drag("Slot_0");
    for (int f = 0; f < 20 * 60 && (f < 60 || g.machine().running); ++f)
        g.frames(1);
    EXPECT_EQ(saved(d)["objectCrushCount"], 0);
    EXPECT_EQ(saved(d)["totalKeys"], 1);
    unsetenv("GRINDHALL_OFFLINE");
}

TEST(Log, ALongSessionKeepsABoundedTail) {
    gh::Log log;
    const size_t n = 10 * gh::Log::kKeptLines;
    for (size_t i = 0; i < n; ++i)
        log.write("line " + std::to_string(i));
    log.write(std::string(100000, 'y'));
    EXPECT_EQ(log.written(), n + 1);
    EXPECT_GE(log.lines().size(), gh::Log::kKeptLines);
    EXPECT_LE(log.lines().size(), gh::Log::kKeptLines + gh::Log::kKeptLines / 4);
    EXPECT_TRUE(log.contains("line " + std::to_string(n - 1)));
    EXPECT_FALSE(log.contains("line 0"));
    EXPECT_EQ(log.lines().back().size(), gh::Log::kMaxLineBytes + 3);
    EXPECT_EQ(log.lines()[log.lines().size() - 2], "line " + std::to_string(n - 1));
}

// What the player's files hold reaches the log escaped and cut short: a key of prefs.json, an
// address from settings.json, the JSON error about a broken file that quotes its bytes.
TEST(Log, TextFromFilesIsEscapedAndCutShort) {
    TempDir d;
    d.write("prefs.json", "{\"a\\u001b[2J\\u0007\\nForged line\": [1], \"ok\": 1}");
    d.write("settings.json", "{\"store_url\": \"https://s.example/\\n\\u001b]0;x\\u0007" +
                                 std::string(3000, 's') + "\"}");
    Game g(d.path());
    g.frames(3);
    gh::DeviceBridge::of(g.engine()).open_url(g.engine().service<gh::Settings>()->store_url);
    bool key = false, url = false;
    for (const std::string& line : g.log()) {
        SCOPED_TRACE(line);
        EXPECT_LT(line.size(), 700u);
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80;
        }));
        key |= line.find("ignoring key \"a\\x1b[2J\\x07\\x0aForged line\"") != std::string::npos;
        url |= line.find("Open URL") != std::string::npos &&
               line.find("https://s.example/\\x0a\\x1b]0;x\\x07sss") != std::string::npos;
    }
    std::string all;
    for (const std::string& line : g.log())
        all += line + "\n";
    EXPECT_TRUE(key) << all;
    // The reader's message on a broken file quotes its bytes; every data file's error goes
    // through json_error_text.
    try {
        const auto j =
            nlohmann::json::parse("{\"gameData\": \xff\xfe\x1b[31m" + std::string(5000, 'q'));
        ADD_FAILURE() << "parsed: " << j.type_name();
    } catch (const nlohmann::json::exception& e) {
        const std::string text = gh::json_error_text(e);
        EXPECT_NE(text.find("\\xff"), std::string::npos) << text;
        EXPECT_LT(text.size(), 400u) << text;
        EXPECT_NO_THROW((void)nlohmann::json(text).dump());
    }
    EXPECT_TRUE(url) << all;
}
