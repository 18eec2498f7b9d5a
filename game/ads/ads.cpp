#include "game/ads/ads.h"

#include "game/ads/ad_requests.h"
#include "game/base/find.h"

#include "platform/device/network.h"
#include "platform/storage/prefs.h"

namespace {
// The engine's note of the facade that runs.
struct RunningFacade {
    gh::Ref<AdFacade> facade;
};

RunningFacade& running(gh::Engine& e) {
    return e.service_or<RunningFacade>([] { return std::make_shared<RunningFacade>(); });
}
}  // namespace

AdFacade* AdFacade::of(gh::Engine& e) {
    AdFacade* a = running(e).facade.get();
    return a && a->owner() && !a->destroyed() ? a : nullptr;
}

void AdFacade::awake() {
    engine().keep_across_loads(object());
    // One facade at a time: the one kept from an earlier scene stays, a new one bows out.
    if (AdFacade* a = of(engine()); a && a != this) {
        engine().destroy(object());
        return;
    }
    running(engine()).facade = object().get_ref<AdFacade>();
}

void AdFacade::hide_banner() {
    engine().log().write("Hide Banner");
}

gh::Seq AdFacade::banner_after_wait() {
    co_await gh::wait(0.1);
    engine().log().write("Show Banner");
}

gh::Seq AdFacade::interstitial_after_wait() {
    co_await gh::wait(0.2);
    engine().log().write("Show Int");
}

gh::Seq AdFacade::video_after_wait() {
    // Counted off however the video ends, even when its sequence is stopped part way: one left
    // counted would refuse every later rewarded request.
    struct Playing {
        int& count;
        explicit Playing(int& c) : count(c) { ++count; }
        ~Playing() { --count; }
    } playing(videos_playing_);
    co_await gh::wait(0.2);
    engine().log().write("Show Reward Video");
    // No network stands behind the facade: the video is watched to the end at once.
    co_await gh::wait(kStandInVideoSeconds);
    engine().log().write("Reward Video Completed");
    grant_noted_reward();
}

void AdFacade::grant_noted_reward() {
    auto* prefs = engine().service<gh::Prefs>();
    if (!prefs) return;
    const int32_t reward = prefs->get_int(kPendingReward);
    if (reward == 1 || reward == 2)
        if (auto* requests = game::find<AdRequests>(scene())) requests->grant(reward);
    prefs->set_int(kPendingReward, 0);
}

void AdForwarder::show_banner() {
    if (auto* a = AdFacade::of(engine())) a->show_banner();
}
void AdForwarder::hide_banner() {
    if (auto* a = AdFacade::of(engine())) a->hide_banner();
}
void AdForwarder::show_interstitial() {
    if (auto* a = AdFacade::of(engine())) a->show_interstitial();
}
void AdForwarder::show_rewarded_video() {
    if (auto* a = AdFacade::of(engine())) a->show_rewarded_video();
}

bool network_reachable() {
    return gh::network_reachable();
}

bool AdForwarder::online() const {
    return gh::Network::of(engine()).reachable();
}
