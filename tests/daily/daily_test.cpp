// The daily reward in the real game, headless, against the time service on loopback. Answers
// come from a worker thread, so each test steps frames until the game has what it waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "app/game_app.h"
#include "game/daily/daily_reward.h"
#include "game/record/record.h"
#include "platform/storage/prefs.h"
#include "platform/storage/settings.h"
#include "tests/daily/fake_endpoint.h"
#include "tests/game/harness.h"
#include "tests/net/tls_server.h"
#include "tools/time_server/time_service.h"

namespace {

using namespace std::chrono;
using Mode = FakeEndpoint::Mode;

constexpr int kReward = 1500;  // the content's daily reward
// The balance of a game started on an empty data directory. One claim makes it 1000 + 1500 = 2500,
// so 4000 would mean the reward was paid twice.
constexpr int kFirstCoins = 1000;

// Builds a UTC instant from a calendar day and a time of day. sys_seconds carries no time zone, so
// the results compare directly with what the service's clock returns.
sys_seconds at(year_month_day day, int h, int m, int s) {
    return sys_days{day} + hours(h) + minutes(m) + seconds(s);
}
// Later than any build's year: an answer in a year before the build's is no answer.
constexpr year_month_day kDay = 2099y / 3 / 9;

// Wraps one run of the game for a test. Constructing it builds the app and its scene but steps no
// frame, so a test can still change the lock or inspect state before the first update. Log counts
// grow over the whole run, which is why the waiting helpers take the number already seen.
struct Daily {
    explicit Daily(const std::filesystem::path& dir, const std::string& url,
                   gh::HttpOptions http = {.connect_timeout_ms = 500, .total_timeout_ms = 700})
        : app(options(dir, url, http)) {}

    // Static because it runs in the constructor's initializer list, before `app` exists. The
    // directory, address and timeouts must be in place by the time GameApp is constructed.
    static AppOptions options(const std::filesystem::path& dir, const std::string& url,
                              gh::HttpOptions http) {
        AppOptions o;
        o.data_dir = dir;
        o.time_url = url;
        o.http = http;
        return o;
    }

    DailyReward& tm() { return *app.engine().scene()->all<DailyReward>().at(0); }
    gh::Prefs& prefs() { return app.prefs(); }
    // False both for an object that is missing from the scene and for one that is there but
    // hidden, itself or through a parent. An EXPECT_FALSE on it therefore doesn't prove that the
    // name exists; a matching EXPECT_TRUE elsewhere does.
    bool shown(const std::string& name) {
        gh::SceneObject* o = app.engine().scene()->find(name);
        return o && o->active_in_hierarchy();
    }
    bool popup() { return shown("dailyRewardPopUp"); }
    int32_t coins() { return app.driver().feature<Record>()->coin_balance(); }
    size_t logged(const std::string& line) { return app.engine().log().count(line); }
    // Steps frames until `done` holds; the answer comes from another thread in real time.
    // The limit only ends a test that would never get there; sanitizer builds are slow.
    bool frames_until(const std::function<bool()>& done, seconds limit = seconds(120)) {
        const auto give_up = steady_clock::now() + limit;
        while (!done()) {
            if (steady_clock::now() > give_up) return false;
            app.frame();
            std::this_thread::sleep_for(microseconds(200));
        }
        return true;
    }
    // Waits for one more completed check than `before`. Pass the number of completions already
    // logged: 0 for the first, 1 for the second; too low a number returns at once on an old line.
    bool check_done(size_t before) {
        return frames_until([&] { return logged("==> Time check complete!") > before; });
    }
    // Needs both conditions: a pending retry may be left over from an earlier failure, and the
    // higher line count proves that a new one has happened. `before` is the number of failures
    // already seen.
    bool check_failed(size_t before, seconds limit = seconds(120)) {
        return frames_until([&] { return tm().retry_pending() && failures() > before; }, limit);
    }
    // Matches by prefix because the line ends with the delay in seconds, which changes from one
    // failure to the next.
    size_t failures() {
        size_t n = 0;
        for (const auto& l : app.engine().log().lines())
            n += l.starts_with("==> No web time, checking again in ");
        return n;
    }

    GameApp app;
};

// A player who claimed at `claim` on kDay: the keys as the game leaves them.
void claimed(TempDir& d, const char* claim, int32_t date = 20990309) {
    // Writes, for example, {"_timer": "22:00:00", "_date": 20990309}: the time as text, the date
    // as a number made of year, month and day. Tests call it before constructing Daily, so the
    // game finds the keys when it starts.
    d.write("prefs.json", std::string(R"({"_timer": ")") + claim + R"(", "_date": )" +
                              std::to_string(date) + "}");
}

// Follows a new player through the whole cycle: the popup opens without waiting for the web, the
// claim pays at once, and the web time then starts the lock. After that, neither the popup opened
// by hand nor a direct call to the claim handler may pay again.
TEST(DailyReward, FirstRunOpensClaimPaysOnceThenLocksOnTheWebTime) {
    gh::TimeService service([] { return at(kDay, 22, 0, 0); });
    const int port = service.start();
    ASSERT_GT(port, 0);
    TempDir d;
    Daily g(d.path(), "http://127.0.0.1:" + std::to_string(port) + "/");

    g.app.frame();  // open on the first frame, before any answer
    EXPECT_TRUE(g.popup());
    EXPECT_TRUE(g.shown("popUpRoot"));
    EXPECT_EQ(g.logged("===> Enabling Button"), 1u);
    EXPECT_TRUE(g.tm().reward_ready());
    // Lets the answer to the opening request arrive before the claim, so that the check awaited
    // further down is the one the claim starts.
    g.frames_until([&] { return g.logged("The Date is : 2099-03-09") == 1; });

    g.app.driver().click("BT_Claim_Daily");
    EXPECT_EQ(g.coins(), kFirstCoins + kReward);
    // The new balance has to be on disk straight after the click, before any web time confirms the
    // claim; otherwise quitting here would lose the coins.
    EXPECT_NE(d.read("data.json").find("\"" + std::to_string(kFirstCoins + kReward) + "\""),
              std::string::npos);
    EXPECT_EQ(g.logged("YOU EARN 1500 REWARDS"), 1u);
    // "Standby" marks a claim that is paid but has no time yet. The completed check below replaces
    // it with the web time.
    EXPECT_EQ(g.prefs().get_string("_timer"), "Standby");
    EXPECT_FALSE(g.popup());
    EXPECT_FALSE(g.shown("popUpRoot"));

    ASSERT_TRUE(g.check_done(0));
    EXPECT_EQ(g.logged("Day Had Passed - Configuring Now."), 1u);
    EXPECT_EQ(g.prefs().get_string("_timer"), "22:00:00");
    EXPECT_EQ(g.prefs().get_int("_date"), 20990309);
    // The web clock stands still at the moment of the claim, so the whole lock remains: a fraction
    // of 1, shown as 04:00:00 for the scene's four hours.
    EXPECT_FLOAT_EQ(g.tm()._value, 1.0f);
    EXPECT_TRUE(g.tm()._timerIsReady);
    EXPECT_FALSE(g.tm().reward_ready());
    // The label is read after one more frame, so that the countdown has had an update since the
    // check set it.
    g.app.frame();
    EXPECT_EQ(g.app.driver().dump()["labels"]["DailyCountdown"], "04:00:00");

    // Opened by hand while locked: it shows the wait and its button pays nothing.
    g.app.driver().click("Open_dailyRewardPopUp");
    EXPECT_TRUE(g.popup());
    g.tm().claim_clicked(kReward);  // straight past the greyed button
    g.app.driver().click("BT_Claim_Daily");
    EXPECT_EQ(g.coins(), kFirstCoins + kReward);
    EXPECT_EQ(g.logged("YOU EARN 1500 REWARDS"), 1u);
    EXPECT_EQ(g.prefs().get_string("_timer"), "22:00:00");
    g.app.driver().click("Close_dailyRewardPopUp");
    EXPECT_FALSE(g.popup());

    // The next dialog in the layer comes alone.
    g.app.driver().key("escape");
    EXPECT_TRUE(g.shown("quitPopUp"));
    EXPECT_FALSE(g.popup());
}

// Each row gives the web time found by a run that starts locked, and what must follow. On the same
// day the elapsed time decides; a later day opens the reward; an earlier date leaves it locked.
TEST(DailyReward, ARunThatStartsLockedAsksTheWebTimeAndActsOnIt) {
    // Claimed at 22:00:00 on kDay with a one-hour lock.
    struct Case {
        const char* name;
        sys_seconds web;
        bool opens;
        float value;       // the countdown's remaining fraction when it keeps counting
        const char* line;  // what the check decided
    } cases[] = {
        {"half the lock gone", at(kDay, 22, 30, 0), false, 0.5f, "Same Day"},
        {"just begun", at(kDay, 22, 0, 0), false, 1.0f, "Same Day"},
        {"web clock back within the day", at(kDay, 21, 0, 0), false, 1.0f, "Same Day"},
        {"the whole lock gone", at(kDay, 23, 0, 0), true, 0, "Same Day"},
        {"a minute into the next day", at(2099y / 3 / 10, 0, 1, 0), true, 0, "Day Has Passed"},
        {"a later year", at(2100y / 1 / 1, 12, 0, 0), true, 0, "Day Has Passed"},
        {"the date went back", at(2099y / 3 / 8, 23, 0, 0), false, 0, "Error With Date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is declared before the game, so it is destroyed after it and is still there
        // while the game shuts down. The lambda holds a reference to the row, which outlives both.
        gh::TimeService service([&] { return c.web; });
        const int port = service.start();
        TempDir d;
        claimed(d, "22:00:00");
        Daily g(d.path(), "http://127.0.0.1:" + std::to_string(port) + "/");
        // Set before the first frame, since that frame starts the check that will use the lock's
        // length.
        g.tm().hours = 1;
        g.app.frame();
        // A locked run starts with the popup closed and has only asked for the time; nothing may
        // open before the answer is in.
        EXPECT_FALSE(g.popup());
        EXPECT_EQ(g.logged("Check Time"), 1u);
        ASSERT_TRUE(g.check_done(0));
        EXPECT_EQ(g.logged(c.line), 1u);
        EXPECT_EQ(g.popup(), c.opens);
        EXPECT_EQ(g.tm().reward_ready(), c.opens);
        // `line` is a const char*, so it is turned into a std::string to compare the text and not
        // the pointers. The fraction has a meaning just for rows that stay locked on the same day.
        if (!c.opens && std::string(c.line) == "Same Day") {
            // At 22:30:00, 1800 of the 3600 seconds remain, which gives 0.5. At 21:00:00 the web
            // time lies before the claim, and the fraction stays at 1 instead of rising to 2.
            EXPECT_NEAR(g.tm()._value, c.value, 1e-6);
            EXPECT_TRUE(g.tm()._timerIsReady);
        }
        // A check reads the keys; only a claim writes them.
        EXPECT_EQ(g.prefs().get_string("_timer"), "22:00:00");
        EXPECT_EQ(g.prefs().get_int("_date"), 20990309);
        EXPECT_EQ(g.coins(), kFirstCoins);
        // An open popup must also be claimable, so the rows that open go on to collect the reward
        // once.
        if (c.opens) {
            g.app.driver().click("BT_Claim_Daily");
            EXPECT_EQ(g.coins(), kFirstCoins + kReward);
        }
    }
}

// Shows that the local countdown can't grant anything by itself. Its end starts a check, and as
// long as the web clock says the lock still runs, the countdown is set back to the web's
// remainder.
TEST(DailyReward, TheCountdownRunningOutAsksAgainAndTheWebTimeDecides) {
    // A one-minute lock claimed at 22:00:00. The web clock stands still while game time runs on,
    // as on a device whose clock runs fast: the countdown's end only starts a check.
    gh::TimeService service([] { return at(kDay, 22, 0, 30); });
    const int port = service.start();
    TempDir d;
    claimed(d, "22:00:00");
    Daily g(d.path(), "http://127.0.0.1:" + std::to_string(port) + "/");
    g.tm().hours = 0;
    g.tm().minutes = 1;
    ASSERT_TRUE(g.check_done(0));
    // The web clock reads 30 seconds after the claim and the lock is 60 seconds long, so half
    // remains and the label reads 00:00:30.
    EXPECT_NEAR(g.tm()._value, 0.5f, 1e-6);
    g.app.frame();
    EXPECT_EQ(g.app.driver().dump()["labels"]["DailyCountdown"], "00:00:30");

    g.app.engine().set_time_scale(1.5);  // the speed-up raises it; the countdown follows
    // The start is taken from the engine's clock, so the wait is measured in game time and comes
    // to about 30 seconds whatever the time scale.
    const double start = g.app.engine().time().time;
    ASSERT_TRUE(g.frames_until(
        [&] { return g.logged("==> Validating time to make sure no speed hack!") == 1; }));
    EXPECT_NEAR(g.app.engine().time().time - start, 30, 0.2);  // 30 s of game time
    EXPECT_TRUE(g.tm()._timerComplete);
    // One check has completed already, so 1 is passed to wait for the second, the one started by
    // the countdown's end.
    ASSERT_TRUE(g.check_done(1));
    EXPECT_EQ(g.logged("Same Day"), 2u);
    EXPECT_NEAR(g.tm()._value, 0.5f, 1e-6);  // the true remaining fraction, not the local one
    EXPECT_FALSE(g.popup());

    // Now 60 of the 60 seconds have gone. Nothing asks at this moment: the game finds out when the
    // restarted countdown runs out and starts the third check.
    service.set_clock([] { return at(kDay, 22, 1, 0); });
    ASSERT_TRUE(g.check_done(2));
    EXPECT_TRUE(g.popup());
    // The reward opened because the lock ran out on the same date, not through the branch for a
    // later day.
    EXPECT_EQ(g.logged("Day Has Passed"), 0u);
    g.app.driver().click("BT_Claim_Daily");
    EXPECT_EQ(g.coins(), kFirstCoins + kReward);
}

struct NoTime {
    const char* name;
    Mode mode;
    std::string body;
    int status;
};

// Several rows carry a well-formed time on the day after the claim, which would open the reward if
// it were believed. They show that the status, the timeout and the size limit are respected: the
// last body is 19 characters plus 1100 spaces, 1119 bytes against a limit of 1024.
const NoTime kNoTime[] = {
    {"server error", Mode::Status, "2099-03-10/10:00:00", 500},
    {"slow", Mode::Hang, "2099-03-10/10:00:00", 200},
    {"not a time", Mode::Body, "<html>Service Unavailable</html>", 200},
    {"date only", Mode::Body, "2099-03-10", 200},
    {"no such day", Mode::Body, "2099-02-30/10:00:00", 200},
    {"hour out of range", Mode::Body, "2099-03-10/24:00:00", 200},
    {"empty", Mode::Body, "", 200},
    {"longer than 1 KiB", Mode::Body, "2099-03-10/10:00:00" + std::string(1100, ' '), 200},
};

TEST(DailyReward, WithoutAValidWebTimeALockedRunGrantsNothingAndPlaysOn) {
    std::vector<std::pair<std::string, std::unique_ptr<FakeEndpoint>>> endpoints;
    // A null endpoint stands for a service that isn't running; the loop then uses an address with
    // a closed port.
    endpoints.emplace_back("down", nullptr);
    for (const auto& c : kNoTime)
        endpoints.emplace_back(c.name, std::make_unique<FakeEndpoint>(c.mode, c.body, c.status));
    for (auto& [name, endpoint] : endpoints) {
        SCOPED_TRACE(name);
        TempDir d;
        claimed(d, "22:00:00");
        // Short timeouts, so that the endpoint that never answers fails after about 300 ms.
        Daily g(d.path(), endpoint ? endpoint->url() : closed_port_url(),
                {.connect_timeout_ms = 300, .total_timeout_ms = 300});
        ASSERT_TRUE(g.check_failed(0));
        // The first failure announces the first retry delay, and the count of 1 shows that it was
        // reported once.
        EXPECT_EQ(g.logged("==> No web time, checking again in 5 s"), 1u);
        EXPECT_EQ(g.logged("==> Time check complete!"), 0u);
        EXPECT_FALSE(g.popup());
        EXPECT_FALSE(g.tm().reward_ready());
        EXPECT_EQ(g.coins(), kFirstCoins);
        EXPECT_EQ(g.prefs().get_string("_timer"), "22:00:00");
        EXPECT_EQ(g.prefs().get_int("_date"), 20990309);
        EXPECT_TRUE(g.tm().current_date() == 0);  // nothing taken from a bad answer
        // The game goes on meanwhile.
        g.app.driver().click("Open_settingPopUp");
        EXPECT_TRUE(g.shown("settingPopUp"));
        g.app.driver().click("Close_settingPopUp");
        g.app.wait(1);
    }
}

// The claim is paid although no time can be had, and it stays on "Standby" through repeated
// failures. Once the service appears, a retry records the claim's time without paying a second
// time.
TEST(DailyReward, AClaimWithoutWebTimeStaysPendingAndRetriesLessOftenUntilTheTimeComes) {
    // Nothing listens on the port at first; the time service starts there after three failures.
    const std::string url = closed_port_url();
    // Searches from the end because the scheme has a colon too. stoi stops at the first character
    // that isn't a digit, so a path after the port does no harm.
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    TempDir d;
    Daily g(d.path(), url, {.connect_timeout_ms = 300, .total_timeout_ms = 300});
    g.app.frame();
    ASSERT_TRUE(g.popup());
    g.app.driver().click("BT_Claim_Daily");
    EXPECT_EQ(g.coins(), kFirstCoins + kReward);
    EXPECT_EQ(g.prefs().get_string("_timer"), "Standby");

    double failed_at = 0;
    for (int n = 1; n <= 3; ++n) {
        // Before round n there have been n - 1 failures, so this waits for exactly the next one.
        ASSERT_TRUE(g.check_failed(size_t(n - 1))) << n;
        // Failure n announces entry n - 1 of the table. Each line is expected once, so the first
        // three delays must differ when cut to whole seconds.
        const double delay = DailyReward::kRetryDelays[n - 1];
        EXPECT_EQ(
            g.logged("==> No web time, checking again in " + std::to_string(int(delay)) + " s"),
            1u);
        const double now = g.app.engine().time().time;
        // Each try waited the delay the one before it announced.
        if (n > 1) {
            // For n = 2 the gap must be at least entry 0, the 5 seconds announced by the first
            // failure. There is no upper bound, since the failed request takes time of its own.
            EXPECT_GE(now - failed_at, DailyReward::kRetryDelays[n - 2] - 1e-6);
        }
        failed_at = now;
        EXPECT_EQ(g.prefs().get_string("_timer"), "Standby");
        EXPECT_FALSE(g.prefs().has("_date"));
        EXPECT_EQ(g.coins(), kFirstCoins + kReward);
        EXPECT_FALSE(g.popup());
    }
    gh::TimeService service([] { return at(kDay, 9, 15, 0); });
    // The game keeps asking the address it was given, so the service must get that same port; any
    // other would leave the retries unanswered.
    ASSERT_EQ(service.start("127.0.0.1", port), port);
    ASSERT_TRUE(g.check_done(0));
    EXPECT_EQ(g.prefs().get_string("_timer"), "09:15:00");
    EXPECT_EQ(g.prefs().get_int("_date"), 20990309);
    EXPECT_FALSE(g.tm().retry_pending());
    EXPECT_EQ(g.coins(), kFirstCoins + kReward);
    EXPECT_EQ(g.logged("YOU EARN 1500 REWARDS"), 1u);
}

// Each row starts the app from a settings file and a command line and checks which address wins
// and how its answer is to be read. A text endpoint on the command line replaces either kind of
// address from the file.
TEST(DailyReward, TheTimeSourceComesFromContentThenSettingsFileThenCommandLine) {
    // The text endpoint whenever one is set, else the Date header of the HTTPS address.
    constexpr const char* kDefault = "https://www.google.com/generate_204";
    struct Case {
        const char* name;
        const char* settings_file;  // nullptr: none
        const char* command_line;   // nullptr: not given
        const char* expect;
        TimeForm form;
    } cases[] = {
        {"content default", nullptr, nullptr, kDefault, TimeForm::DateHeader},
        {"settings file, text", R"({"time_url": "http://127.0.0.1:7/from-settings"})", nullptr,
         "http://127.0.0.1:7/from-settings", TimeForm::Text},
        {"settings file, Date header", R"({"date_url": "https://127.0.0.1:7/"})", nullptr,
         "https://127.0.0.1:7/", TimeForm::DateHeader},
        {"an empty text endpoint is none", R"({"time_url": ""})", nullptr, kDefault,
         TimeForm::DateHeader},
        {"command line over the file", R"({"time_url": "http://127.0.0.1:7/from-settings"})",
         "http://127.0.0.1:9/", "http://127.0.0.1:9/", TimeForm::Text},
        {"command line over a Date header", R"({"date_url": "https://127.0.0.1:7/"})",
         "http://127.0.0.1:9/", "http://127.0.0.1:9/", TimeForm::Text},
        {"a broken file keeps the default", "{not json", nullptr, kDefault, TimeForm::DateHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        if (c.settings_file) d.write(gh::kSettingsFile, c.settings_file);
        std::vector<std::string> args = {"grindhall", "--data-dir", d.path().string(), "--frames",
                                         "1"};
        if (c.command_line) args.insert(args.end(), {"--time-url", c.command_line});
        // The pointers lead into the strings of `args`, so they are taken after the last argument
        // is added; a later insert could move the strings and leave them dangling.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        AppOptions o;
        std::ostringstream msg, err;
        // An empty optional means the options were accepted and the program should go on; a value
        // is an exit code, as with the rejected addresses in the next test.
        ASSERT_EQ(parse_command_line(int(argv.size()), argv.data(), o, msg, err), std::nullopt)
            << err.str();
        o.http = {.connect_timeout_ms = 100, .total_timeout_ms = 100};
        GameApp app(o);
        ASSERT_NE(app.engine().service<gh::Settings>(), nullptr);
        const TimeSource source = time_source(*app.engine().service<gh::Settings>());
        EXPECT_EQ(source.url, c.expect);
        EXPECT_EQ(source.form, c.form);
        // Compares the text to find the one row with a broken file. The expected log result is
        // then exact both ways: the warning appears for that row and is absent for the others.
        const bool broken = c.settings_file && std::string(c.settings_file) == "{not json";
        EXPECT_EQ(
            app.engine().log().contains("settings.json is not a JSON object, using the defaults"),
            broken);
        // The first frame asks the source: only loopback ones, the tests stay off the network.
        if (std::string(c.expect) == kDefault) continue;
        app.frame();
        EXPECT_EQ(app.engine().scene()->all<DailyReward>().at(0)->_url, c.expect);
        EXPECT_EQ(app.engine().scene()->all<DailyReward>().at(0)->time_form(), c.form);
    }
}

// An address with another scheme, or with none, ends the start with exit code 2 and a message,
// before any app is built.
TEST(DailyReward, ACommandLineEndpointMustBeAWebAddress) {
    for (const char* bad : {"file:///etc/passwd", "127.0.0.1:8080", "ftp://example.org/"}) {
        // The arguments are held in std::string because argv needs writable char pointers, which
        // string literals can't provide.
        std::string a0 = "grindhall", a1 = "--time-url", a2 = bad;
        char* argv[] = {a0.data(), a1.data(), a2.data()};
        AppOptions o;
        std::ostringstream msg, err;
        EXPECT_EQ(parse_command_line(3, argv, o, msg, err), 2) << bad;
        EXPECT_NE(err.str().find("not an http: or https: address"), std::string::npos) << bad;
    }
}

// Neither 25 hours nor 99 minutes can be a time of day, so the elapsed time can't be worked out.
// The game then takes the web time as the claim time: the lock starts over at 10:00:00, and the
// reward neither opens nor pays.
TEST(DailyReward, AnUnreadableStoredClaimTimeLocksAgainFromTheWebTime) {
    gh::TimeService service([] { return at(kDay, 10, 0, 0); });
    const int port = service.start();
    TempDir d;
    claimed(d, "25:99:00");
    Daily g(d.path(), "http://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(g.check_done(0));
    EXPECT_EQ(g.logged("==> The stored claim time \"25:99:00\" is unreadable"), 1u);
    EXPECT_EQ(g.prefs().get_string("_timer"), "10:00:00");
    EXPECT_FALSE(g.popup());
    EXPECT_EQ(g.coins(), kFirstCoins);
}

// ---- the Date header of an HTTPS answer ------------------------------------------------------

// The game with no text endpoint, asking `server` for its clock and trusting its authority.
struct DateHeaderDaily : Daily {
    DateHeaderDaily(TempDir& d, const TlsServer& server, std::string ca_file)
        : Daily(prepare(d, server), "",
                {.connect_timeout_ms = 2000, .total_timeout_ms = 4000, .ca_file = ca_file}) {}
    // Runs while the base class's arguments are evaluated, so the settings file is on disk before
    // GameApp is constructed. It is static because no part of the object exists yet.
    static std::filesystem::path prepare(TempDir& d, const TlsServer& server) {
        d.write(gh::kSettingsFile, R"({"date_url": ")" + server.url() + R"("})");
        return d.path();
    }
};

// Runs the game twice on one data directory: the first run claims on the time from the Date
// header, the second finds the stored claim and a later date. The inner block destroys the first
// game before the second is constructed.
TEST(DailyReward, TheDateHeaderOfAVerifiedHttpsAnswerGivesTheTime) {
    TlsServer server;
    server.set_date("Mon, 09 Mar 2099 22:00:00 GMT");
    TempDir d;
    {
        DateHeaderDaily g(d, server, server.ca_file());
        g.app.frame();
        EXPECT_EQ(g.tm().time_form(), TimeForm::DateHeader);
        EXPECT_TRUE(g.popup());
        ASSERT_TRUE(g.frames_until([&] { return g.logged("The Time is : 22:00:00") == 1; }));
        EXPECT_EQ(g.tm()._timeData, "Mon, 09 Mar 2099 22:00:00 GMT");  // as received
        g.app.driver().click("BT_Claim_Daily");
        EXPECT_EQ(g.coins(), kFirstCoins + kReward);
        ASSERT_TRUE(g.check_done(0));
        EXPECT_EQ(g.prefs().get_string("_timer"), "22:00:00");
        EXPECT_EQ(g.prefs().get_int("_date"), 20990309);
        EXPECT_FALSE(g.popup());
    }
    EXPECT_EQ(server.last_method(), "HEAD");
    // One request at the start of the run and one after the claim.
    EXPECT_EQ(server.requests(), 2);

    // The next run, just after midnight UTC: a later day.
    server.set_date("Tue, 10 Mar 2099 00:01:00 GMT");
    DateHeaderDaily g(d, server, server.ca_file());
    ASSERT_TRUE(g.check_done(0));
    EXPECT_EQ(g.logged("Day Has Passed"), 1u);
    EXPECT_TRUE(g.popup());
}

// Pairs each unusable answer with the log line that explains it, and checks that the stored claim
// and the coins stay as they were. In the last row the date itself is good and a day later, so the
// reward stays locked purely because the certificate can't be verified.
TEST(DailyReward, WithoutAVerifiedDateHeaderALockedRunGrantsNothing) {
    TlsServer server, other;
    const struct {
        const char* name;
        // An empty list makes the server answer without a Date header.
        std::vector<std::string> dates;
        const TlsServer& trusted;
        // Compared as a prefix, so the last row can leave out the rest of the message about the
        // failed connection.
        const char* line;  // what the log says of it
    } cases[] = {
        {"another zone",
         {"Mon, 09 Mar 2099 23:00:00 CET"},
         server,
         "==> The answer is not a date and time: \"Mon, 09 Mar 2099 23:00:00 CET\""},
        {"garbage", {"tomorrow"}, server, "==> The answer is not a date and time: \"tomorrow\""},
        {"no Date header",
         {},
         server,
         "==> The time request failed: the answer has no Date header"},
        {"an authority the game does not trust",
         {"Tue, 10 Mar 2099 10:00:00 GMT"},
         other,
         "==> The time request failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.set_dates(c.dates);
        TempDir d;
        claimed(d, "22:00:00");
        // The game connects to `server` in each row, but gets the authority file of whichever
        // server the row names. With `other`, the certificate doesn't match that authority.
        DateHeaderDaily g(d, server, c.trusted.ca_file());
        ASSERT_TRUE(g.check_failed(0));
        size_t said = 0;
        for (const auto& l : g.app.engine().log().lines())
            said += l.starts_with(c.line);
        EXPECT_EQ(said, 1u);
        EXPECT_FALSE(g.popup());
        EXPECT_EQ(g.coins(), kFirstCoins);
        EXPECT_EQ(g.prefs().get_string("_timer"), "22:00:00");
        EXPECT_EQ(g.prefs().get_int("_date"), 20990309);
    }
}

// ---- answers that cannot be now ----------------------------------------------------------------

TEST(DailyReward, AnAnswerThatCannotBeNowDoesNotRecordAClaim) {
    // The claim at 22:00:00 on kDay, the scene's lock is four hours: the latest answer believed
    // is a day and four hours after the claim (and the little real time the test takes).
    const struct {
        const char* name;
        // With the claim at 22:00:00 on 9 March, 24 hours plus the 4-hour lock reach 02:00:00 on
        // 11 March. The row at 02:01:00 is refused and the one at 01:59:00 believed, which pins
        // the limit from both sides.
        sys_seconds answer;
        bool believed;
    } cases[] = {
        {"1970", at(1970y / 1 / 1, 0, 0, 0), false},
        {"a year before the build's", at(year(build_year() - 1) / 12 / 31, 23, 59, 59), false},
        // As far as the service's clock reaches (2999 is in the table of the check itself).
        {"the far future", at(2261y / 12 / 31, 23, 59, 59), false},
        {"a minute past a day and the lock", at(2099y / 3 / 11, 2, 1, 0), false},
        {"a minute within a day and the lock", at(2099y / 3 / 11, 1, 59, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gh::TimeService service([] { return at(kDay, 22, 0, 0); });
        const int port = service.start();
        TempDir d;
        Daily g(d.path(), "http://127.0.0.1:" + std::to_string(port) + "/");
        ASSERT_EQ(g.tm().hours, 4);
        // The opening answer has to be taken in before the clock jumps: it is the last time
        // believed, against which the next answer is measured.
        ASSERT_TRUE(g.frames_until([&] { return g.logged("The Date is : 2099-03-09") == 1; }));
        service.set_clock([&] { return c.answer; });
        g.app.driver().click("BT_Claim_Daily");
        EXPECT_EQ(g.coins(), kFirstCoins + kReward);
        // A believed answer is recorded as the claim's date even though it is two days on. The
        // rest of the loop is about refusals, so the row ends here.
        if (c.believed) {
            ASSERT_TRUE(g.check_done(0));
            EXPECT_EQ(g.prefs().get_int("_date"), 20990311);
            continue;
        }
        ASSERT_TRUE(g.check_failed(0));
        // The two early rows fall in years before the build's and must be refused for that reason;
        // the others lie after kDay and must name the upper limit. The first four characters of
        // the formatted time are the year.
        EXPECT_EQ(g.logged("==> The answer " + gh::format_web_time(c.answer) + " cannot be now: " +
                           (c.answer < at(kDay, 0, 0, 0)
                                ? "the year " + gh::format_web_time(c.answer).substr(0, 4) +
                                      " is before " + std::to_string(build_year())
                                : std::string("more than a day after the last time believed, "
                                              "the time since and the lock"))),
                  1u);
        EXPECT_EQ(g.prefs().get_string("_timer"), "Standby");
        EXPECT_FALSE(g.prefs().has("_date"));
        // A sane clock again: the claim is recorded on it, and the reward stays locked.
        service.set_clock([] { return at(kDay, 22, 0, 5); });
        ASSERT_TRUE(g.check_done(0));
        // The recorded time is that of the new answer, five seconds later than the opening one, so
        // neither the refused answer nor the opening one was used.
        EXPECT_EQ(g.prefs().get_string("_timer"), "22:00:05");
        EXPECT_EQ(g.prefs().get_int("_date"), 20990309);
        EXPECT_FALSE(g.tm().reward_ready());
        EXPECT_EQ(g.coins(), kFirstCoins + kReward);
    }
}

}  // namespace
