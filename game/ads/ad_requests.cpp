// The game's advertising requests.
#include "game/ads/ad_requests.h"

#include <limits>

#include "game/ads/ads.h"
#include "game/ads/wire.h"
#include "game/base/find.h"
#include "game/record/record.h"
#include "platform/device/toast.h"
#include "platform/storage/prefs.h"

AdRequests::AdRequests() {
    register_sequence("showInsAds", &AdRequests::interstitial_after_wait);
}
AdRequests::AdRequests(const AdRequests&) = default;

AdForwarder* AdRequests::forwarder() {
    return game::find(scene(), forwarder_);
}

void AdRequests::show_banner() {
    if (auto* f = forwarder()) f->show_banner();
}

void AdRequests::hide_banner() {
    if (auto* f = forwarder()) f->hide_banner();
}

void AdRequests::show_interstitial() {
    if (auto* f = forwarder(); f && f->online()) f->show_interstitial();
}

void AdRequests::show_interstitial_later() {
    start_sequence("showInsAds");
}

gh::Seq AdRequests::interstitial_after_wait() {
    co_await gh::wait(1);
    show_interstitial();
}

// Notes the reward, then asks for the video; offline the note stays for a later video.
void AdRequests::request_reward(int reward) {
    prefs_of(engine()).set_int(AdFacade::kPendingReward, reward);
    AdForwarder* ads = forwarder();
    if (!ads) return;  // the scene always has one; without it there is nobody to ask
    if (ads->online())
        ads->show_rewarded_video();
    else
        gh::Toast::of(engine()).show(ads_wire::kOfflineToast);
}

void AdRequests::request_free_spin() {
    request_reward(ads_wire::kFreeSpinReward);
}

void AdRequests::request_free_coins() {
    request_reward(ads_wire::kFreeCoinsReward);
}

void AdRequests::grant(int reward) {
    Record* r = game::find(scene(), record_);
    if (!r) return;
    if (reward == ads_wire::kFreeSpinReward) {
        if (r->data.spinnerCount < std::numeric_limits<int32_t>::max()) ++r->data.spinnerCount;
        r->save();
    }
    // The coin rules: truncated, saturating, saved, and the prices shown follow.
    if (reward == ads_wire::kFreeCoinsReward) r->add_coins(ads_wire::kFreeCoins);
}
