// The outside services' start-up: the social service's initialisation and its activations when
// the game comes back to the front, and the analytics service, in the game and on a bare engine
// for the iOS branch.
#include <gtest/gtest.h>

#include "game/links/outside_sdks.h"
#include "game/links/sdk_start.h"
#include "platform/device/bridge.h"
#include "platform/engine/engine.h"
#include "tests/game/harness.h"

namespace {

// Real seconds in a headless game are its fixed frames.
void run_real(Game& g, double seconds) {
    g.frames(long(seconds / GameApp::kFrame + 0.5));
}

}  // namespace

TEST(OutsideServices, TheGameStartsBothAndActivatesOnceTheSocialOneIsReady) {
    TempDir d;
    Game g(d.path());
    g.frames(2);
    EXPECT_EQ(g.log_count("Social SDK: Init"), 1u);
    EXPECT_EQ(g.log_count("Analytics: initialised"), 1u) << "Linux asks no tracking question";
    EXPECT_EQ(g.log_count("Analytics: tracking authorization requested"), 0u);
    auto& social = SocialSdk::of(g.engine());
    EXPECT_FALSE(social.IsInitialized());
    // Back from the background before the service is ready: nothing to tell it.
    g.engine().pause(true);
    g.engine().pause(false);
    EXPECT_EQ(social.activations(), 0);
    run_real(g, SocialSdk::kInitSeconds);
    EXPECT_TRUE(social.IsInitialized());
    EXPECT_EQ(g.log_count("Social SDK: initialised"), 1u);
    EXPECT_EQ(social.activations(), 1) << "the initialisation's own activation";
    // Each return to the front is one activation; going away is none.
    struct Step {
        bool paused;
        int activations;
    };
    for (Step s : {Step{true, 1}, Step{false, 2}, Step{true, 2}, Step{false, 3}, Step{false, 4}}) {
        g.engine().pause(s.paused);
        EXPECT_EQ(social.activations(), s.activations) << (s.paused ? "away" : "back");
    }
    EXPECT_EQ(g.log_count("Social SDK: app activated"), 4u);
    EXPECT_EQ(gh::DeviceBridge::of(g.engine()).target_frame_rate(), -1) << "left to the face";
}

TEST(OutsideServices, ASceneLoadStartsThemAgainWithoutASecondInitialisation) {
    TempDir d;
    Game g(d.path());
    run_real(g, 1);
    auto& social = SocialSdk::of(g.engine());
    ASSERT_EQ(social.activations(), 1);
    g.controller().restart();
    g.frames(2);
    EXPECT_EQ(g.log_count("Social SDK: Init"), 2u);
    EXPECT_EQ(g.log_count("Social SDK: initialised"), 1u);
    EXPECT_EQ(social.activations(), 2) << "the new scene's start-up activation";
    g.engine().pause(true);
    g.engine().pause(false);
    EXPECT_EQ(social.activations(), 3) << "only the new scene's component answers";
}

TEST(OutsideServices, OnIOSAnalyticsWaitsForTheTrackingAnswerAndTheFrameRateIsSet) {
    using A = AnalyticsSdk::Authorization;
    for (A answer : {A::NotDetermined, A::Restricted, A::Denied, A::Authorized}) {
        SCOPED_TRACE(int(answer));
        gh::Engine e;
        auto& bridge = gh::DeviceBridge::of(e);
        bridge.set_ios(true);
        AnalyticsSdk::of(e).answer = answer;
        e.register_scene("start", [](gh::Scene& s) {
            s.create("FB_init_SDK").add<SocialSdkStart>();
            s.create("Analytics_Init").add<AnalyticsStart>();
        });
        e.load_scene("start");
        EXPECT_EQ(bridge.target_frame_rate(), 60);
        EXPECT_FALSE(AnalyticsSdk::of(e).initialized()) << "not before its first frame";
        e.frame(1.0 / 60);
        EXPECT_EQ(e.log().count("Analytics: tracking authorization requested"), 1u);
        EXPECT_TRUE(AnalyticsSdk::of(e).initialized());
        EXPECT_EQ(e.log().count("Analytics: initialised"), 1u);
    }
}
