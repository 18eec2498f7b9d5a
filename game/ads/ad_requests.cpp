// The game's advertising requests.
#include "game/ads/ad_requests.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/ads/ads.h"
#include "game/ads/wire.h"
#include "game/base/find.h"
#include "game/record/record.h"
#include "platform/device/toast.h"
#include "platform/storage/prefs.h"

AdRequests::AdRequests()
    : waits_{Wait{ads_wire::kFreeSpinWaitKey}, Wait{ads_wire::kFreeCoinsWaitKey}} {
    register_sequence("showInsAds", &AdRequests::interstitial_after_wait);
}
AdRequests::AdRequests(const AdRequests&) = default;

std::string reward_wait_text(double seconds) {
    const long whole = seconds > 0 ? long(std::ceil(seconds)) : 0;
    const long s = whole % 60;
    return std::to_string(whole / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

void AdRequests::awake() {
    // The waits left from the last run; absent, none. A value no wait can have (not a number,
    // below nothing, or longer than a whole wait) is read as the nearest one it can, said so in
    // the log and written back.
    auto& prefs = prefs_of(engine());
    for (Wait& w : waits_) {
        if (!prefs.has(w.key)) continue;
        const nlohmann::json& held = prefs.all().at(w.key);
        const double seconds = held.is_number() ? held.get<double>() : 0.0;
        w.left = std::clamp(seconds, 0.0, ads_wire::kRewardWaitSeconds);
        w.written = held.is_number() ? seconds : -1;
        if (w.written != w.left) {
            std::string was = held.dump();
            if (was.size() > 40) was = was.substr(0, 40) + "...";  // a line, not the file
            engine().log().write(std::string(w.key) + " held " + was + " seconds, read as " +
                                 std::to_string(long(std::ceil(w.left))));
            write_wait(w);
        }
    }
}

AdRequests::Wait* AdRequests::wait_of(int reward) {
    if (reward == ads_wire::kFreeSpinReward) return &waits_[0];
    if (reward == ads_wire::kFreeCoinsReward) return &waits_[1];
    return nullptr;
}

double AdRequests::wait_left(int reward) const {
    if (reward == ads_wire::kFreeSpinReward) return waits_[0].left;
    if (reward == ads_wire::kFreeCoinsReward) return waits_[1].left;
    return 0;
}

void AdRequests::write_wait(Wait& w) {
    if (w.written == w.left) return;
    prefs_of(engine()).set_float(w.key, float(w.left));
    w.written = w.left;
}

// Play time, not the clock, wears a wait down: setting the device's clock changes nothing, and a
// restart takes up where the last run wrote.
void AdRequests::update() {
    const double played = std::clamp(engine().time().unscaled_delta, 0.0, kMostPlayPerFrame);
    for (Wait& w : waits_) {
        if (w.left <= 0) continue;
        const double before = w.left;
        w.left = std::max(0.0, w.left - played);
        if (w.left == 0 ||
            std::ceil(before / kWriteEverySeconds) != std::ceil(w.left / kWriteEverySeconds))
            write_wait(w);
    }
    show_control(free_spin_control, waits_[0]);
    show_control(free_coins_control, waits_[1]);
}

AdRequests::RewardControl AdRequests::control_of(gh::Button& b) {
    RewardControl c;
    c.button = b.object().get_ref<gh::Button>();
    for (const auto& child : b.object().children())
        if (auto* l = child->get<gh::Label>()) {
            c.caption = child->get_ref<gh::Label>();
            c.ready_text = l->text;
            break;
        }
    return c;
}

void AdRequests::show_control(RewardControl& c, const Wait& w) {
    const bool waiting = w.left > 0;
    if (gh::Button* b = c.button.get()) b->interactable = !waiting;
    if (gh::Label* l = c.caption.get())
        l->text = waiting ? ads_wire::kReadyInPrefix + reward_wait_text(w.left) : c.ready_text;
}

void AdRequests::on_application_pause(bool paused) {
    if (!paused) return;
    for (Wait& w : waits_)
        write_wait(w);
}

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

// Refused with a toast while a video plays (its note must stay as it is) or while the reward's
// wait runs; otherwise notes the reward and asks for the video, and offline the note stays for
// a later video.
void AdRequests::request_reward(int reward) {
    gh::Toast& toast = gh::Toast::of(engine());
    if (auto* facade = AdFacade::of(engine()); facade && facade->video_playing()) {
        toast.show(ads_wire::kRewardOnItsWayToast);
        return;
    }
    if (const double left = wait_left(reward); left > 0) {
        toast.show(ads_wire::kWaitToastPrefix + reward_wait_text(left));
        return;
    }
    prefs_of(engine()).set_int(AdFacade::kPendingReward, reward);
    AdForwarder* ads = forwarder();
    if (!ads) return;  // the scene always has one; without it there is nobody to ask
    if (ads->online())
        ads->show_rewarded_video();
    else
        toast.show(ads_wire::kOfflineToast);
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
    if (Wait* w = wait_of(reward)) {
        w->left = ads_wire::kRewardWaitSeconds;
        write_wait(*w);
    }
    if (reward == ads_wire::kFreeSpinReward) {
        if (r->data.spinnerCount < std::numeric_limits<int32_t>::max()) ++r->data.spinnerCount;
        r->save();
    }
    // The coin rules: truncated, saturating, saved, and the prices shown follow.
    if (reward == ads_wire::kFreeCoinsReward) r->add_coins(ads_wire::kFreeCoins);
}
