#include "game/ads/ads.h"

#include "game/ads/ad_requests.h"
#include "game/base/find.h"

#include "platform/device/network.h"
#include "platform/storage/prefs.h"

namespace {
// The engine's note of the facade that runs.
struct RunningFacade {
    gh::Ref<ADS_Manager> facade;
};

RunningFacade& running(gh::Engine& e) {
    return e.service_or<RunningFacade>([] { return std::make_shared<RunningFacade>(); });
}
}  // namespace

ADS_Manager* ADS_Manager::of(gh::Engine& e) {
    ADS_Manager* a = running(e).facade.get();
    return a && a->owner() && !a->destroyed() ? a : nullptr;
}

void ADS_Manager::awake() {
    engine().keep_across_loads(object());
    // One facade at a time: the one kept from an earlier scene stays, a new one bows out.
    if (ADS_Manager* a = of(engine()); a && a != this) {
        engine().destroy(object());
        return;
    }
    running(engine()).facade = object().get_ref<ADS_Manager>();
}

void ADS_Manager::HideBanner_ADS() {
    engine().log().write("Hide Banner");
}

gh::Seq ADS_Manager::Wait_Show_Banner() {
    co_await gh::wait(0.1);
    engine().log().write("Show Banner");
}

gh::Seq ADS_Manager::Wait_Show_INS() {
    co_await gh::wait(0.2);
    engine().log().write("Show Int");
}

gh::Seq ADS_Manager::Wait_Show_RWD() {
    co_await gh::wait(0.2);
    engine().log().write("Show Reward Video");
    // No network stands behind the facade: the video is watched to the end at once.
    co_await gh::wait(kStandInVideoSeconds);
    engine().log().write("Reward Video Completed");
    Rewardcomplet_Earn_Bonus();
}

void ADS_Manager::Rewardcomplet_Earn_Bonus() {
    auto* prefs = engine().service<gh::Prefs>();
    if (!prefs) return;
    const int32_t reward = prefs->get_int(kPendingReward);
    if (reward == 1 || reward == 2)
        if (auto* requests = game::find<AdRequests>(scene())) requests->grant(reward);
    prefs->set_int(kPendingReward, 0);
}

void Call_FB_ADS::BT_Show_Banner_ADS() {
    if (auto* a = ADS_Manager::of(engine())) a->Show_Banner_ADS();
}
void Call_FB_ADS::BT_HideBanner_ADS() {
    if (auto* a = ADS_Manager::of(engine())) a->HideBanner_ADS();
}
void Call_FB_ADS::BT_Show_Int_ADS() {
    if (auto* a = ADS_Manager::of(engine())) a->ShowInterstitial();
}
void Call_FB_ADS::BT_Show_Reward_ADS() {
    if (auto* a = ADS_Manager::of(engine())) a->ShowRewardedVideo();
}

bool network_reachable() {
    return gh::network_reachable();
}

bool Call_FB_ADS::isInternetAvailable() const {
    return gh::Network::of(engine()).reachable();
}
