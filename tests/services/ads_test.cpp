// The advertising facade in the running game: each request's log line after its wait, rewarded
// requests that note their reward, the offline toast, and the grant when a video has been watched.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "game/ads/ads.h"
#include "platform/device/network.h"
#include "platform/device/toast.h"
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
