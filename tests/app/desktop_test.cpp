// The program's files on a desktop: its folders, the move from the one folder older versions
// used, the log file and crash reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "app/game_app.h"
#include "game/record/save_file.h"
#include "platform/storage/prefs.h"
#include "platform/storage/settings.h"
#include "platform/storage/setup_store.h"
#include "tests/game/harness.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The stream is opened in binary so the bytes come back unchanged and can be compared exactly. A
// file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The error_code overloads make a missing folder come back as an empty list instead of throwing. A
// directory iterator promises no order, so the names are sorted to let callers compare whole
// lists.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The four XDG bases under one temporary home for the test's scope.
struct XdgHome {
    TempDir home;
    fs::path config, data, state, cache;
    XdgHome() {
        // The variables hold the bases, while the members hold the "grindhall" folder below each.
        // None of these folders is created here, so one that exists later was made by the test or
        // the program.
        for (auto [var, sub, dir] : {std::tuple{"XDG_CONFIG_HOME", "config", &config},
                                     std::tuple{"XDG_DATA_HOME", "share", &data},
                                     std::tuple{"XDG_STATE_HOME", "state", &state},
                                     std::tuple{"XDG_CACHE_HOME", "cache", &cache}}) {
            setenv(var, (home.path() / sub).c_str(), 1);
            *dir = home.path() / sub / "grindhall";
        }
    }
    // The environment belongs to the whole process, so the variables must go before a later test
    // could follow them into this scope's folder.
    ~XdgHome() {
        for (const char* var :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            unsetenv(var);
    }
};

// What a player's single folder held before: a save with progress, its backup, the preferences
// with the window's size among the game's values, and their own settings.json.
void lay_out_old_folder(const fs::path& dir) {
    // The files are made in a folder of their own and the game is destroyed before they are
    // copied, so no copy is taken from a folder still in use.
    TempDir seed;
    {
        Game g(seed.path());
        g.run(1);  // the first-run values go into the preferences
        g.record().data.coins = "4321";
        g.record().save();
        g.record().save();  // a second save leaves the first as the backup
    }
    fs::create_directories(dir);
    // Only these three are copied; whatever else the harness leaves in the seed folder stays out
    // of the old layout.
    for (const char* name : {SaveFile::kFileName, SaveFile::kBackupName, gh::Prefs::kFileName})
        fs::copy_file(seed.path() / name, dir / name);
    json prefs = json::parse(slurp(dir / gh::Prefs::kFileName));
    prefs["WINDOW_WIDTH"] = 1111;
    prefs["WINDOW_HEIGHT"] = 666;
    // The unnamed stream closes at the end of the statement, so the file is complete before a test
    // reads it.
    std::ofstream(dir / gh::Prefs::kFileName) << prefs.dump(4);
    std::ofstream(dir / gh::kSettingsFile) << R"({"time_url": "http://127.0.0.1:9/moved"})";
}

// Counts lines, not matches: a line that holds the part twice counts once. An empty log gives 0.
size_t lines_with(const std::vector<std::string>& log, const std::string& part) {
    return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
        return l.find(part) != std::string::npos;
    }));
}

TEST(Folders, AnOldSingleFolderEndsInTheNewLayoutWithEveryValueKept) {
    XdgHome xdg;
    // The old single folder is the same path as the new data folder. The save and the preferences
    // therefore stay where they are, and only the settings and the window's values have to leave.
    lay_out_old_folder(xdg.data);
    // The old contents are read before the first start, because the app writes to these same
    // files.
    const json old_prefs = json::parse(slurp(xdg.data / gh::Prefs::kFileName));
    const std::string old_save = slurp(xdg.data / SaveFile::kFileName);
    const std::string old_settings = slurp(xdg.data / gh::kSettingsFile);

    // Each pass builds and destroys a whole app. The first must carry the values over, the second
    // must find them in their new places.
    for (int start = 1; start <= 2; ++start) {
        AppOptions o;
        GameApp app(o);
        app.frames(3);
        const auto& log = app.engine().log().lines();
        EXPECT_EQ(app.engine().service<gh::Settings>()->time_url, "http://127.0.0.1:9/moved");
        EXPECT_EQ(app.engine().service<gh::SetupStore>()->get_int("WINDOW_WIDTH"), 1111);
        EXPECT_EQ(app.driver().feature<Record>()->data.coins, "4321");
        EXPECT_EQ(app.prefs().get_float("UPG_INCOME"), old_prefs["UPG_INCOME"].get<float>());
        // The first start says what it moved; the second has nothing left to move.
        EXPECT_EQ(lines_with(log, "Moved settings.json from "), start == 1 ? 1u : 0u);
        EXPECT_EQ(app.data_dir(), xdg.data);

        EXPECT_THAT(names_in(xdg.config), ElementsAre("settings.json", "setup.json"));
        // The second start keeps the first one's log under the .old name and begins a new one.
        const std::vector<std::string> logs =
            start == 1 ? std::vector<std::string>{"grindhall.log"}
                       : std::vector<std::string>{"grindhall.log", "grindhall.log.old"};
        EXPECT_EQ(names_in(xdg.state), logs) << "start " << start;
        // The old folder had no prefs.json.bak, so this backup has to come from the app writing
        // the preferences again.
        EXPECT_THAT(names_in(xdg.data),
                    ElementsAre("data.json", "data.json.bak", "prefs.json", "prefs.json.bak"));
    }
    EXPECT_EQ(slurp(xdg.config / gh::kSettingsFile), old_settings);
    // The file is parsed before it is compared, so spacing and key order do not matter, but a
    // third key would fail.
    EXPECT_EQ(json::parse(slurp(xdg.config / gh::SetupStore::kFileName)),
              json::parse(R"({"WINDOW_HEIGHT": 666, "WINDOW_WIDTH": 1111})"));
    // The expected preferences are the old ones less the two window values. The loop goes over
    // these keys alone, so keys the app adds are allowed.
    json kept = old_prefs;
    kept.erase("WINDOW_WIDTH");
    kept.erase("WINDOW_HEIGHT");
    const json now = json::parse(slurp(xdg.data / gh::Prefs::kFileName));
    for (auto& [key, value] : kept.items())
        EXPECT_EQ(now[key], value) << key;
    EXPECT_FALSE(now.contains("WINDOW_WIDTH"));
    EXPECT_EQ(json::parse(slurp(xdg.data / SaveFile::kFileName))["coins"],
              json::parse(old_save)["coins"]);
}

TEST(Folders, AConfigFolderThatCannotBeMadeKeepsTheOldFilesInUse) {
    XdgHome xdg;
    lay_out_old_folder(xdg.data);
    const std::string old_prefs = slurp(xdg.data / gh::Prefs::kFileName);
    // A file where the config base should be: nothing can be written below it.
    const fs::path base = xdg.config.parent_path();
    // A regular file in the place of a folder stops the folder's creation even for root, which a
    // permission bit would not.
    std::ofstream(base) << "in the way";
    {
        AppOptions o;
        GameApp app(o);
        app.frames(3);
        EXPECT_EQ(app.engine().service<gh::Settings>()->time_url, "http://127.0.0.1:9/moved");
        EXPECT_EQ(app.engine().service<gh::SetupStore>()->get_int("WINDOW_WIDTH"), 1111);
        EXPECT_EQ(lines_with(app.engine().log().lines(), "Could not move settings.json to "), 1u);
    }
    // Checked once the app is gone, so neither the failed move nor the shutdown may have dropped
    // the old file.
    EXPECT_TRUE(fs::exists(xdg.data / gh::kSettingsFile));
    // This compares text, so it needs the space after the colon that an indented JSON dump writes.
    EXPECT_THAT(slurp(xdg.data / gh::Prefs::kFileName), HasSubstr("\"WINDOW_WIDTH\": 1111"));
    // Once the way is clear, the next start finishes the move.
    fs::remove(base);
    {
        AppOptions o;
        GameApp app(o);
        // No frame runs here, so starting and shutting down must be enough to finish the move.
        EXPECT_EQ(app.engine().service<gh::SetupStore>()->get_int("WINDOW_WIDTH"), 1111);
    }
    EXPECT_THAT(names_in(xdg.config), ElementsAre("settings.json", "setup.json"));
    EXPECT_FALSE(fs::exists(xdg.data / gh::kSettingsFile));
    EXPECT_THAT(slurp(xdg.data / gh::Prefs::kFileName), Not(HasSubstr("WINDOW_WIDTH")));
}

TEST(Folders, ADataDirIsOneFolderForEverything) {
    XdgHome xdg;
    TempDir d;
    lay_out_old_folder(d.path());
    {
        AppOptions o;
        o.data_dir = d.path();
        GameApp app(o);
        app.frames(2);
        EXPECT_EQ(app.engine().service<gh::Settings>()->time_url, "http://127.0.0.1:9/moved");
        EXPECT_EQ(app.engine().service<gh::SetupStore>()->get_int("WINDOW_HEIGHT"), 666);
    }
    // The window's values are split off into setup.json here too, but beside the preferences. The
    // list is exact, so a stray file fails the test.
    EXPECT_THAT(names_in(d.path()),
                ElementsAre("data.json", "data.json.bak", "grindhall.log", "prefs.json",
                            "prefs.json.bak", "settings.json", "setup.json"));
    // The bases themselves are checked, so even an empty one left behind would fail.
    EXPECT_FALSE(fs::exists(xdg.home.path() / "config"));
    EXPECT_FALSE(fs::exists(xdg.home.path() / "state"));
}

}  // namespace

namespace {

struct ProgramRun {
    int status;  // as waitpid gives it: a crash shows as a signal or as the shell's 128 + signal
    std::string out;
};

// The real binary with `args`, standard error folded in; `env` is NAME=value pairs. No core file.
ProgramRun run_program(const std::string& env, const std::string& args) {
    // The limit is set in the shell that starts the program, which inherits it. The pairs stand
    // right before the binary, so they reach that one command only.
    const std::string cmd =
        "ulimit -c 0; " + env + " " + std::string(GRINDHALL_BIN) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    // The pipe is read to its end before pclose, otherwise a program with much output could block
    // on a full pipe or be cut off.
    while (size_t n = fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    return {pclose(p), out};
}

// A shell may replace itself with its last command, and then the signal is seen directly. If it
// waits for a child instead, it exits with 128 plus the signal: 139 for SIGSEGV (11), 134 for
// SIGABRT (6).
bool died_of(int status, int sig) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == sig) ||
           (WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig);
}

// The order of names_in is kept, so reports with a time in their name come oldest first.
std::vector<fs::path> reports_in(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& name : names_in(dir))
        if (name.starts_with("crash-") && name.ends_with(".txt")) found.push_back(dir / name);
    return found;
}

TEST(LogFile, AHeadlessRunWritesTimedLinesAndVerbosePrintsThem) {
    TempDir d;
    const std::string dir = d.path().string();
    const ProgramRun quiet = run_program("", "--headless --frames 30 --data-dir " + dir);
    ASSERT_EQ(quiet.status, 0) << quiet.out;
    EXPECT_THAT(quiet.out, Not(HasSubstr("[info]")));
    const std::string first = slurp(d.path() / "grindhall.log");
    // A line needs a date, a time down to the millisecond, a level and some text. Lines indented
    // by four spaces pass without them.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(info|warning|error)\] .+)");
    std::istringstream lines(first);
    int count = 0;
    for (std::string l; std::getline(lines, l); ++count)
        EXPECT_TRUE(std::regex_match(l, line) || l.starts_with("    ")) << l;
    // Without this an empty log would pass, since the loop above would check nothing.
    EXPECT_GT(count, 3);
    EXPECT_THAT(first, HasSubstr("[info] Hide Banner\n"));  // the game's own line, as it is

    const ProgramRun verbose =
        run_program("", "--headless --frames 30 --verbose --data-dir " + dir);
    ASSERT_EQ(verbose.status, 0) << verbose.out;
    EXPECT_THAT(verbose.out, HasSubstr("[info] Hide Banner\n"));
    // The second run must set the first log aside byte for byte before writing its own.
    EXPECT_EQ(slurp(d.path() / "grindhall.log.old"), first);
}

TEST(CrashReport, ACrashLeavesAReportThatTheNextStartTellsOfOnce) {
    struct Case {
        const char* how;
        int signal;
        const char* says;
    };
    // An uncaught exception ends in std::terminate, which aborts by default, so "throw" expects
    // the same signal as "abort" and differs in the text.
    const Case cases[] = {
        {"segv", SIGSEGV, "Signal: 11 (SIGSEGV, a bad memory access)"},
        {"abort", SIGABRT, "Signal: 6 (SIGABRT, the program stopped itself)"},
        {"throw", SIGABRT, "Uncaught exception: a test hook's exception"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the count of reports at exactly one.
        TempDir d;
        const std::string dir = d.path().string();
        // The hook crashes the game once frame 40 has run.
        const ProgramRun crash = run_program(std::string("GRINDHALL_TEST_CRASH=") + c.how + ":40",
                                             "--headless --frames 200 --data-dir " + dir);
        EXPECT_TRUE(died_of(crash.status, c.signal)) << c.how << ": " << crash.status;
        const auto reports = reports_in(d.path());
        // Fatal on failure, because reports[0] is used from here on.
        ASSERT_EQ(reports.size(), 1u) << c.how << ": " << crash.out;
        EXPECT_THAT(crash.out, HasSubstr("grindhall: the game stopped unexpectedly; a crash "
                                         "report is in " +
                                         reports[0].string()));
        const std::string report = slurp(reports[0]);
        EXPECT_THAT(report, HasSubstr("Grindhall " GH_VERSION " stopped unexpectedly.\n")) << c.how;
        EXPECT_THAT(report, HasSubstr(c.says)) << c.how;
        EXPECT_THAT(report, HasSubstr("\nBacktrace:\n")) << c.how;
        const size_t trace = report.find("\nBacktrace:\n"),
                     tail = report.find("\nLast log lines:\n");
        ASSERT_NE(tail, std::string::npos) << c.how;
        // The range starts at the newline before the heading, so two of the counted newlines
        // belong to the heading itself. Five therefore means at least three lines of trace.
        EXPECT_GE(std::count(report.begin() + long(trace), report.begin() + long(tail), '\n'), 5)
            << c.how;
        // On the main thread the trace names the frame loop that crashed.
        if (c.how != std::string("throw")) {
            EXPECT_THAT(report, HasSubstr("GameApp")) << c.how;
        }
        EXPECT_THAT(report, HasSubstr("[info] Hide Banner\n")) << c.how;

        const ProgramRun next = run_program("", "--headless --frames 5 --data-dir " + dir);
        ASSERT_EQ(next.status, 0) << next.out;
        EXPECT_THAT(next.out, HasSubstr("grindhall: The game stopped unexpectedly last time. A "
                                        "crash report was saved."));
        EXPECT_THAT(slurp(d.path() / "grindhall.log"),
                    HasSubstr("[warning] The game stopped unexpectedly last time; its crash "
                              "report is " +
                              reports[0].string() + "\n"));
        // The third start on the same folder must be silent: the notice is given once, though the
        // report itself stays.
        const ProgramRun after = run_program("", "--headless --frames 5 --data-dir " + dir);
        EXPECT_THAT(after.out, Not(HasSubstr("stopped unexpectedly"))) << c.how;
        EXPECT_EQ(reports_in(d.path()).size(), 1u) << "the report stays";
    }
}

TEST(CrashReport, OnlyTheNewestReportsAreKept) {
    TempDir d;
    // The names run from 10 to 22 in their day digits, both always two digits wide, so sorting by
    // name is sorting by time.
    for (int i = 0; i < 13; ++i)
        std::ofstream(d.path() / ("crash-202601" + std::to_string(10 + i) + "-000000.txt")) << i;
    // The start must say nothing about this mark and still remove it, as the last check shows.
    std::ofstream(d.path() / "last-crash") << "../../etc/passwd\n";
    const ProgramRun r = run_program("", "--headless --frames 2 --data-dir " + d.path().string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("stopped unexpectedly")));  // a mark that names no report
    const auto left = reports_in(d.path());
    ASSERT_EQ(left.size(), 10u);
    // Of 13 reports the ten newest stay, so 10, 11 and 12 go and 13 is now the oldest.
    EXPECT_EQ(left.front().filename(), "crash-20260113-000000.txt");
    EXPECT_FALSE(fs::exists(d.path() / "last-crash"));
}

}  // namespace
