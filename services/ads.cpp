/*
 * Button calls on Call_FB_ADS pass to the one live ADS_Manager and do nothing when there is none.
 * Showing an ad runs a sequence that waits and then logs; hiding logs at once. The rewarded
 * sequence ends by reading the reward noted in the preferences, so the note must be written before
 * then.
 */
#include "services/ads.h"

#include "platform/device/network.h"
#include "platform/storage/prefs.h"

ADS_Manager* ADS_Manager::instance = nullptr;
void (*ADS_Manager::reward_granter)(int) = nullptr;
Call_FB_ADS* Call_FB_ADS::Instance = nullptr;

bool ADS_Manager::exists() {
    return instance && instance->owner() && !instance->destroyed();
}

ADS_Manager::~ADS_Manager() {
    // Only the current holder clears the pointer, so a duplicate destroyed in awake leaves the
    // kept one reachable.
    if (instance == this) instance = nullptr;
}

void ADS_Manager::awake() {
    engine().keep_across_loads(object());
    // One facade at a time: the one kept from an earlier scene stays, a new one bows out.
    if (exists() && instance != this) {
        engine().destroy(object());
        return;
    }
    instance = this;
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
    if ((reward == 1 || reward == 2) && reward_granter) reward_granter(reward);
    // Cleared even when nothing was granted, so a second call cannot pay the same note twice.
    prefs->set_int(kPendingReward, 0);
}

Call_FB_ADS::~Call_FB_ADS() {
    if (Instance == this) Instance = nullptr;
}

void Call_FB_ADS::awake() {
    // A later copy is not destroyed here; it takes over only when the earlier one is gone.
    if (!Instance || !Instance->owner() || Instance->destroyed()) Instance = this;
}

void Call_FB_ADS::BT_Show_Banner_ADS() {
    if (ADS_Manager::exists()) ADS_Manager::instance->Show_Banner_ADS();
}
void Call_FB_ADS::BT_HideBanner_ADS() {
    if (ADS_Manager::exists()) ADS_Manager::instance->HideBanner_ADS();
}
void Call_FB_ADS::BT_Show_Int_ADS() {
    if (ADS_Manager::exists()) ADS_Manager::instance->ShowInterstitial();
}
void Call_FB_ADS::BT_Show_Reward_ADS() {
    if (ADS_Manager::exists()) ADS_Manager::instance->ShowRewardedVideo();
}

bool network_reachable() {
    return gh::network_reachable();
}

bool Call_FB_ADS::isInternetAvailable() const {
    // Asks through this engine, so an answer a test fixed there counts, unlike in the function
    // above.
    return gh::Network::of(engine()).reachable();
}
