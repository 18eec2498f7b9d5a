// The advertising facade in the running game: each request's log line after its wait, rewarded
// requests that note their reward, the offline toast, and the grant when a video has been watched.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "game/ads/ads.h"
#include "platform/device/network.h"
#include "platform/device/toast.h"
#include "platform/render/draw_list.h"
#include "platform/storage/prefs.h"
#include "tests/game/harness.h"

using nlohmann::json;

namespace {

constexpr double kFrame = GameApp::kFrame;
constexpr const char* kOffline = "Please Check Your Internet Connection!";

json saved(const TempDir& d) {
    return json::parse(d.read("data.json"))["gameData"];
}

// A game past its first half second (the first frame hides the banner).
struct Running {
    explicit Running(bool online) : game(dir.path()) {
        gh::Network::of(game.engine()).force(online);
        game.run(0.5);
    }
    TempDir dir;
    Game game;
    int pending() { return game.app.prefs().get_int(AdFacade::kPendingReward); }
};

// Game seconds from now until `line` is logged once more; -1 if not within `limit`.
double seconds_until(Game& g, const std::string& line, const std::function<void()>& request,
                     double limit = 3) {
    const size_t before = g.log_count(line);
    const double start = g.engine().time().time;
    request();
    if (g.log_count(line) > before) return 0;
    while (g.engine().time().time - start < limit) {
        g.frames(1);
        if (g.log_count(line) > before) return g.engine().time().time - start;
    }
    return -1;
}

}  // namespace

TEST(Advertising, EachRequestLogsItsLineAfterItsWait) {
    struct Case {
        const char* what;
        bool online;
        std::function<void(Game&)> request;
        const char* line;
        double delay;  // -1: never
    };
    const Case cases[] = {
        {"banner", true, [](Game& g) { g.ads().show_banner(); }, "Show Banner", 0.1},
        {"banner offline", false, [](Game& g) { g.ads().show_banner(); }, "Show Banner", 0.1},
        {"hide banner", true, [](Game& g) { g.ads().hide_banner(); }, "Hide Banner", 0},
        {"interstitial", true, [](Game& g) { g.feature<AdForwarder>().show_interstitial(); },
         "Show Int", 0.2},
        {"rewarded video", true, [](Game& g) { g.feature<AdForwarder>().show_rewarded_video(); },
         "Show Reward Video", 0.2},
        {"interstitial straight to the facade", true,
         [](Game& g) {
             AdFacade* facade = AdFacade::of(g.engine());
             facade->start_sequence(facade->interstitial_after_wait());
         },
         "Show Int", 0.2},
        {"CallIns online", true, [](Game& g) { g.ads().show_interstitial_later(); }, "Show Int",
         1.2},
        {"CallIns offline", false, [](Game& g) { g.ads().show_interstitial_later(); }, "Show Int",
         -1},
        {"back key opens the quit dialog", true, [](Game& g) { g.app.driver().key("escape"); },
         "Show Banner", 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Running r(c.online);
        Game& g = r.game;
        const double t = seconds_until(g, c.line, [&] { c.request(g); });
        if (c.delay < 0) {
            EXPECT_EQ(t, -1) << "logged after " << t << " s";
            continue;
        }
        // Logged in the first frame at or past the wait (the key press is itself a frame).
        EXPECT_GE(t, c.delay - 1e-6);
        EXPECT_LE(t, c.delay + 1.5 * kFrame);
    }
}

TEST(Advertising, RewardedRequestsNoteTheRewardThenShowTheVideoOrTheToast) {
    struct Case {
        const char* what;
        void (AdRequests::*request)();
        int reward;
        bool online;
    };
    for (Case c : {Case{"free spin", &AdRequests::request_free_spin, 1, true},
                   Case{"free coins", &AdRequests::request_free_coins, 2, true},
                   Case{"free spin offline", &AdRequests::request_free_spin, 1, false},
                   Case{"free coins offline", &AdRequests::request_free_coins, 2, false}}) {
        SCOPED_TRACE(c.what);
        Running r(c.online);
        Game& g = r.game;
        const int spins = g.record().data.spinnerCount;
        const int32_t coins = g.record().coin_balance();
        (g.ads().*c.request)();
        EXPECT_EQ(r.pending(), c.reward) << "noted before the video is asked for";
        EXPECT_EQ(json::parse(r.dir.read("prefs.json"))["CALL_VIDEO_ADS"], c.reward);
        const gh::Toast& toast = gh::Toast::of(g.engine());
        if (!c.online) {
            EXPECT_EQ(toast.text(), kOffline);
            EXPECT_EQ(toast.shown_count(), 1);
            g.run(3);
            EXPECT_EQ(g.log_count("Show Reward Video"), 0u);
            EXPECT_EQ(r.pending(), c.reward) << "the note waits for a later video";
            EXPECT_EQ(saved(r.dir)["spinnerCount"], spins);
            EXPECT_EQ(saved(r.dir)["coins"], std::to_string(coins));
            continue;
        }
        EXPECT_EQ(toast.shown_count(), 0);
        g.run(0.2 + kFrame);
        EXPECT_EQ(g.log_count("Show Reward Video"), 1u);
        EXPECT_EQ(r.pending(), c.reward) << "granted only once the video has been watched";
        g.run(AdFacade::kStandInVideoSeconds);
        EXPECT_EQ(g.log_count("Reward Video Completed"), 1u);
        EXPECT_EQ(r.pending(), 0);
        EXPECT_EQ(saved(r.dir)["spinnerCount"], spins + (c.reward == 1 ? 1 : 0));
        EXPECT_EQ(saved(r.dir)["coins"], std::to_string(coins + (c.reward == 2 ? 500 : 0)));
    }
}

TEST(Advertising, TheGrantGivesWhatIsNotedAndAlwaysClearsIt) {
    struct Case {
        int noted;
        int more_spins;
        int more_coins;
    };
    for (Case c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 0, 500}, Case{3, 0, 0}, Case{-1, 0, 0}}) {
        SCOPED_TRACE(c.noted);
        Running r(true);
        Game& g = r.game;
        g.record().data.coins = "2147483400";  // near the top: the grant stops at the bound
        g.record().save();
        const int spins = g.record().data.spinnerCount;
        g.app.prefs().set_int(AdFacade::kPendingReward, c.noted);
        AdFacade::of(g.engine())->grant_noted_reward();
        EXPECT_EQ(r.pending(), 0);
        EXPECT_EQ(saved(r.dir)["spinnerCount"], spins + c.more_spins);
        EXPECT_EQ(saved(r.dir)["coins"], c.more_coins ? "2147483647" : "2147483400");
    }
    // Without a controller the reward is dropped, and the note still cleared.
    Running r(true);
    Game& g = r.game;
    const std::string before = r.dir.read("data.json");
    g.app.prefs().set_int(AdFacade::kPendingReward, 2);
    g.engine().destroy(g.controller().object());
    g.frames(1);
    ASSERT_EQ(g.app.driver().feature<GameController>(), nullptr);
    AdFacade::of(g.engine())->grant_noted_reward();
    EXPECT_EQ(r.pending(), 0);
    EXPECT_EQ(r.dir.read("data.json"), before);
}

TEST(Advertising, AfterASceneLoadTheNewForwarderServes) {
    Running r(true);
    Game& g = r.game;
    g.controller().restart();
    g.frames(2);
    ASSERT_NE(g.app.driver().feature<AdForwarder>(), nullptr);
    EXPECT_EQ(g.app.driver().feature<AdForwarder>()->owner(), g.scene().find("Call_FB_ADS"));
    g.ads().request_free_spin();
    g.run(0.3);
    EXPECT_EQ(g.log_count("Show Reward Video"), 1u);
    g.run(AdFacade::kStandInVideoSeconds);
    EXPECT_EQ(r.pending(), 0);
}

// The two controls that ask for a rewarded video: one more spin on the spinner panel, and free
// coins in the not-enough-coins dialog, which closes as the video is asked for.
TEST(Advertising, TheVideoControlsAskForTheirRewards) {
    struct Case {
        const char* what;
        const char* control;
        int spins_added;
        int coins_added;
    };
    for (Case c : {Case{"free spin", "BT_FreeSpin_Video", 1, 0},
                   Case{"free coins", "BT_FreeCoins_Video", 0, 500}}) {
        SCOPED_TRACE(c.what);
        Running r(true);
        Game& g = r.game;
        const int spins = g.record().data.spinnerCount;
        const int32_t coins = g.record().coin_balance();
        if (c.spins_added) {
            g.app.driver().click("Open_Spinner");
        } else {
            g.dialogs().show_not_enough_coins();
            g.frames(1);
        }
        g.app.driver().click(c.control);
        g.frames(1);
        if (c.coins_added) {
            EXPECT_FALSE(g.dialogs().not_enough_coins->active_self());
        }
        g.run(0.2 + kFrame + AdFacade::kStandInVideoSeconds);
        EXPECT_EQ(g.log_count("Reward Video Completed"), 1u);
        EXPECT_EQ(saved(r.dir)["spinnerCount"], spins + c.spins_added);
        EXPECT_EQ(saved(r.dir)["coins"], std::to_string(coins + c.coins_added));
    }
}

// ---- the rewarded stand-ins' limit: once per ten minutes of play -------------------------------

namespace {

constexpr double kWait = 600;

// One of the two rewarded controls: how to bring it on screen, its caption when ready, the
// preference key of its wait and what a grant adds.
struct RewardControlCase {
    const char* what;
    const char* control;
    const char* ready_caption;
    const char* wait_key;
    int reward;
    int spins_added;
    int coins_added;
};

const RewardControlCase kRewardControls[] = {
    {"+1 Spin", "BT_FreeSpin_Video", "+1 Spin", "FREE_SPIN_VIDEO_WAIT", 1, 1, 0},
    {"Free 500", "BT_FreeCoins_Video", "Free 500", "FREE_COINS_VIDEO_WAIT", 2, 0, 500},
};

// A game in `dir` that can be ended and started again from what it wrote, always online.
struct Restartable {
    explicit Restartable(const TempDir& d) : dir(d) { start(); }
    void start() {
        game.reset();
        game = std::make_unique<Game>(dir.path());
        gh::Network::of(game->engine()).force(true);
        game->run(0.5);
    }
    Game& g() { return *game; }
    const TempDir& dir;
    std::unique_ptr<Game> game;
};

void bring_up(Game& g, const RewardControlCase& c) {
    if (c.reward == 1) {
        if (g.find("noEnoughCoins").active_in_hierarchy())
            g.app.driver().click("Close_noEnoughCoins");
        if (!g.find("Spinner").active_in_hierarchy()) g.app.driver().click("Open_Spinner");
    } else {
        g.dialogs().show_not_enough_coins();
        g.frames(1);
    }
}

// The control's caption and look as this frame draws them.
struct Drawn {
    std::string caption;
    gh::UiLook look = gh::UiLook::Normal;
};
Drawn drawn(Game& g, const std::string& control) {
    Drawn out;
    const gh::DrawList list = gh::build_draw_list(g.scene(), {});
    for (const gh::UiDraw& d : list.ui)
        if (d.object.find(control + "_Text") != std::string::npos &&
            d.kind == gh::UiDraw::Kind::Text) {
            out.caption = d.text;
            out.look = d.look;
        }
    return out;
}

float saved_wait(const TempDir& d, const char* key) {
    const json prefs = json::parse(d.read("prefs.json"));
    return prefs.contains(key) ? prefs[key].get<float>() : 0.0f;
}

}  // namespace

TEST(Advertising, EachVideoRewardGrantsOnceInTenMinutesOfPlayEvenAcrossARestart) {
    for (const RewardControlCase& c : kRewardControls) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Restartable run(dir);
        Game& g = run.g();
        const int spins = g.record().data.spinnerCount;
        const int32_t coins = g.record().coin_balance();
        bring_up(g, c);
        EXPECT_EQ(drawn(g, c.control).caption, c.ready_caption);
        g.app.driver().click(c.control);
        g.run(0.2 + kFrame + AdFacade::kStandInVideoSeconds);
        ASSERT_EQ(g.log_count("Reward Video Completed"), 1u);
        EXPECT_EQ(saved(dir)["spinnerCount"], spins + c.spins_added);
        EXPECT_EQ(saved(dir)["coins"], std::to_string(coins + c.coins_added));
        EXPECT_NEAR(g.ads().wait_left(c.reward), kWait, 2 * kFrame);
        EXPECT_EQ(saved_wait(dir, c.wait_key), float(kWait)) << "written as it starts";

        // Play wears it down, and the control says how long is left, drawn disabled.
        g.run(20);
        EXPECT_NEAR(g.ads().wait_left(c.reward), kWait - 20, 2 * kFrame);
        bring_up(g, c);
        EXPECT_EQ(drawn(g, c.control).caption, "Ready in 9:40");
        EXPECT_EQ(drawn(g, c.control).look, gh::UiLook::Disabled);
        const float written = saved_wait(dir, c.wait_key);
        EXPECT_LE(written, kWait - 15);
        EXPECT_GE(written, kWait - 21);

        // A restart takes up where the last run wrote: a few seconds back at most, never anew.
        run.start();
        Game& again = run.g();
        const double left = again.ads().wait_left(c.reward);
        EXPECT_GT(left, kWait - 21.5);
        EXPECT_LE(left, kWait - 15);
        bring_up(again, c);
        EXPECT_EQ(drawn(again, c.control).look, gh::UiLook::Disabled);
        EXPECT_EQ(drawn(again, c.control).caption.rfind("Ready in 9:4", 0), 0u)
            << drawn(again, c.control).caption;
        // Pressed meanwhile, nothing is asked for; asked for from elsewhere, a toast says why.
        again.app.driver().click(c.control);
        (again.ads().*
         (c.reward == 1 ? &AdRequests::request_free_spin : &AdRequests::request_free_coins))();
        EXPECT_EQ(gh::Toast::of(again.engine()).text().rfind("Free again in 9:4", 0), 0u)
            << gh::Toast::of(again.engine()).text();
        again.run(2);
        EXPECT_EQ(again.log_count("Show Reward Video"), 0u);
        EXPECT_EQ(saved(dir)["spinnerCount"], spins + c.spins_added);
        EXPECT_EQ(saved(dir)["coins"], std::to_string(coins + c.coins_added));

        // The other reward has a wait of its own, and none is running.
        const int other = c.reward == 1 ? 2 : 1;
        EXPECT_EQ(again.ads().wait_left(other), 0);

        // With the last seconds left, the control is ready again once they are played.
        again.app.prefs().set_float(c.wait_key, 3);
        run.start();
        Game& last = run.g();
        EXPECT_NEAR(last.ads().wait_left(c.reward), 3 - 0.5, 2 * kFrame);
        last.run(2.5 + 2 * kFrame);
        EXPECT_EQ(last.ads().wait_left(c.reward), 0);
        EXPECT_EQ(saved_wait(dir, c.wait_key), 0.0f);
        bring_up(last, c);
        EXPECT_EQ(drawn(last, c.control).caption, c.ready_caption);
        EXPECT_EQ(drawn(last, c.control).look, gh::UiLook::Normal);
        last.app.driver().click(c.control);
        last.run(0.2 + kFrame + AdFacade::kStandInVideoSeconds);
        EXPECT_EQ(last.log_count("Reward Video Completed"), 1u);
        EXPECT_EQ(saved(dir)["spinnerCount"], spins + 2 * c.spins_added);
        EXPECT_EQ(saved(dir)["coins"], std::to_string(coins + 2 * c.coins_added));
    }
}

// While a video plays its note must stand: a second press of either control is refused with a
// toast, and only the first reward comes.
TEST(Advertising, APressWhileAVideoPlaysIsRefusedWithAToast) {
    for (const RewardControlCase& first : kRewardControls) {
        SCOPED_TRACE(first.what);
        Running r(true);
        Game& g = r.game;
        const int spins = g.record().data.spinnerCount;
        const int32_t coins = g.record().coin_balance();
        bring_up(g, first);
        g.app.driver().click(first.control);
        g.run(0.5);
        ASSERT_EQ(g.log_count("Show Reward Video"), 1u);
        for (const RewardControlCase& second : kRewardControls) {
            SCOPED_TRACE(second.what);
            bring_up(g, second);
            EXPECT_EQ(drawn(g, second.control).look, gh::UiLook::Normal);
            g.app.driver().click(second.control);
            EXPECT_EQ(gh::Toast::of(g.engine()).text(), "Your reward is on its way!");
            EXPECT_EQ(r.pending(), first.reward);
        }
        g.run(AdFacade::kStandInVideoSeconds);
        EXPECT_EQ(g.log_count("Reward Video Completed"), 1u);
        g.run(2);
        EXPECT_EQ(g.log_count("Show Reward Video"), 1u);
        EXPECT_EQ(saved(r.dir)["spinnerCount"], spins + first.spins_added);
        EXPECT_EQ(saved(r.dir)["coins"], std::to_string(coins + first.coins_added));
        // Once it has granted, the other reward can be asked for.
        const RewardControlCase& other =
            &first == &kRewardControls[0] ? kRewardControls[1] : kRewardControls[0];
        bring_up(g, other);
        g.app.driver().click(other.control);
        g.run(0.2 + kFrame + AdFacade::kStandInVideoSeconds);
        EXPECT_EQ(g.log_count("Reward Video Completed"), 2u);
        EXPECT_EQ(saved(r.dir)["spinnerCount"], spins + 1);
        EXPECT_EQ(saved(r.dir)["coins"], std::to_string(coins + 500));
    }
}

// Preferences written before the waits existed have none: both controls are ready. A wait no
// run could have written is read as the nearest one it could, said in the log, and written back.
TEST(Advertising, PreferencesWithoutTheWaitsLoadWithNone) {
    struct Case {
        const char* what;
        std::string extra;  // JSON members beside the older ones
        double spin_wait, coins_wait;
        bool logged;
    };
    const std::string long_text = R"(,"FREE_SPIN_VIDEO_WAIT":")" + std::string(5000, 'x') + "\"";
    const Case cases[] = {
        {"older preferences", "", 0, 0, false},
        {"below nothing", R"(,"FREE_SPIN_VIDEO_WAIT":-5)", 0, 0, true},
        {"past a whole wait", R"(,"FREE_COINS_VIDEO_WAIT":100000)", 0, kWait, true},
        {"a text", R"(,"FREE_SPIN_VIDEO_WAIT":"soon")", 0, 0, true},
        {"a long text", long_text, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        { Game(dir.path()).frames(10); }
        dir.write("prefs.json",
                  std::string(R"({"CALL_VIDEO_ADS":0,"CURRENT_DISPLAY_LVL":0)") + c.extra + "}");
        Restartable run(dir);
        Game& g = run.g();
        EXPECT_NEAR(g.ads().wait_left(1), c.spin_wait, 0.5 + kFrame);
        EXPECT_NEAR(g.ads().wait_left(2), c.coins_wait, 0.5 + kFrame);
        bool logged = false;
        for (const std::string& line : g.log())
            if (line.find("VIDEO_WAIT held") != std::string::npos) {
                logged = true;
                EXPECT_LT(line.size(), 200u) << "the log line quotes the whole value";
            }
        EXPECT_EQ(logged, c.logged);
        if (c.logged) {
            EXPECT_LE(saved_wait(dir, "FREE_SPIN_VIDEO_WAIT"), float(kWait));
            EXPECT_GE(saved_wait(dir, "FREE_SPIN_VIDEO_WAIT"), 0.0f);
            EXPECT_LE(saved_wait(dir, "FREE_COINS_VIDEO_WAIT"), float(kWait));
        }
        for (const RewardControlCase& rc : kRewardControls) {
            if ((rc.reward == 1 ? c.spin_wait : c.coins_wait) > 0) continue;
            bring_up(g, rc);
            EXPECT_EQ(drawn(g, rc.control).caption, rc.ready_caption);
            EXPECT_EQ(drawn(g, rc.control).look, gh::UiLook::Normal);
        }
        bring_up(g, kRewardControls[0]);
        g.app.driver().click("BT_FreeSpin_Video");
        g.run(0.2 + kFrame + AdFacade::kStandInVideoSeconds);
        EXPECT_EQ(g.log_count("Reward Video Completed"), 1u);
    }
}
