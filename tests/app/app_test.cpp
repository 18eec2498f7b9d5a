// The program itself: its command line, scripts and dumps, run as a player or CI would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/game_app.h"
#include "app/script.h"
#include "tests/game/harness.h"

using nlohmann::json;

namespace {

struct Outcome {
    int code;
    std::string out;
};

// Runs the real binary with `args`, standard error folded into the output.
// A leading NAME=value sets the program's environment.
Outcome run(const std::string& args) {
    std::string env, rest = args;
    if (const size_t eq = args.find('='); eq != std::string::npos && args.find(' ') > eq) {
        const size_t sp = args.find(' ');
        env = args.substr(0, sp) + " ";
        rest = args.substr(sp + 1);
    }
    const std::string cmd = env + std::string(GRINDHALL_BIN) + " " + rest + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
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
          Case{"--headless --replay /etc/hostname", 1, "not a Grindhall replay"}}) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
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
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(GRINDHALL_BIN) +
                            " --data-dir " + d.path().string() + " --frames 30 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(out,
              "grindhall: no display (DISPLAY and WAYLAND_DISPLAY are unset), running headless\n");
    EXPECT_TRUE(d.exists("data.json"));
}

TEST(CommandLine, AnUnusableDataDirIsReported) {
    TempDir d;
    d.write("file", "x");
    const Outcome r =
        run("--headless --data-dir " + (d.path() / "file" / "sub").string() + " --frames 1");
    EXPECT_EQ(r.code, 1);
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
    for (Case c : {Case{"wait 1\nwiat 2\n", "line 2: unknown command \"wiat\""},
                   Case{"# fine\n\nwait soon\n", "line 3: \"wait\" needs a number of seconds"},
                   Case{"frames 2.5", "line 1: \"frames\" needs a whole number"},
                   Case{"key hyperspace", "line 1: unknown key \"hyperspace\""},
                   Case{"release now", "line 1: \"release\" takes no argument"},
                   Case{"click", "line 1: \"click\" needs"}}) {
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
    EXPECT_NE(r.out.find("line 2: no UI control named \"NoSuchButton\""), std::string::npos)
        << r.out;
    d.write("t.txt", "press Slot_3\n");
    const Outcome empty = run("--headless --data-dir " + d.path().string() + " --script " +
                              (d.path() / "t.txt").string());
    EXPECT_EQ(empty.code, 2);
    EXPECT_NE(empty.out.find("line 1: slot \"Slot_3\" is empty"), std::string::npos) << empty.out;
}

TEST(Script, EscapeThenDumpShowsTheQuitDialogAndTheBanner) {
    TempDir d;
    d.write("s.txt", "wait 0.5\nkey escape\nwait 0.1\ndump -\nquit\nwait 100\n");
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
    std::string first;
    for (int i = 0; i < 2; ++i) {
        TempDir d;
        d.write("s.txt", script);
        const Outcome r = run("--headless --seed 7 --data-dir " + d.path().string() + " --script " +
                              (d.path() / "s.txt").string());
        ASSERT_EQ(r.code, 0) << r.out;
        json j = json::parse(r.out);
        const std::string state = j["record"].dump() + j["pieces"].dump() + j["log"].dump();
        if (i == 0)
            first = state;
        else
            EXPECT_EQ(state, first);
    }
}
