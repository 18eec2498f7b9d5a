/*
 * Logs what the game asks of its two outside services and keeps just enough state to answer. The
 * social side finishes late: Init stores a callback and a ready time, and the callback runs from a
 * later poll, so the caller has to keep polling. The analytics side calls its listener back before
 * the request returns.
 */
#include "game/links/outside_sdks.h"

#include "platform/engine/engine.h"

SocialSdk& SocialSdk::of(gh::Engine& e) {
    return e.service_or<SocialSdk>([&e] { return std::make_shared<SocialSdk>(e); });
}

void SocialSdk::Init(std::function<void()> done) {
    engine_.log().write("Social SDK: Init");
    // One callback is held at a time: a second Init before the poll has finished the first
    // replaces it.
    done_ = std::move(done);
    pending_ = true;
    // Once started, a later scene's request finishes at the next poll.
    ready_at_ = initialized_ ? 0 : engine_.time().unscaled_time + kInitSeconds;
}

void SocialSdk::poll() {
    if (!pending_ || engine_.time().unscaled_time < ready_at_) return;
    // Cleared before the callback runs, so an Init made inside it stays pending for the next poll.
    pending_ = false;
    if (!initialized_) engine_.log().write("Social SDK: initialised");
    initialized_ = true;
    // Taken out first: the callback may start another initialisation.
    if (auto done = std::exchange(done_, nullptr)) done();
}

void SocialSdk::ActivateApp() {
    ++activations_;
    engine_.log().write("Social SDK: app activated");
}

AnalyticsSdk& AnalyticsSdk::of(gh::Engine& e) {
    return e.service_or<AnalyticsSdk>([&e] { return std::make_shared<AnalyticsSdk>(e); });
}

void AnalyticsSdk::RequestTrackingAuthorization(Listener& listener) {
    engine_.log().write("Analytics: tracking authorization requested");
    switch (answer) {
        case Authorization::NotDetermined:
            listener.OnNotDetermined();
            break;
        case Authorization::Restricted:
            listener.OnRestricted();
            break;
        case Authorization::Denied:
            listener.OnDenied();
            break;
        case Authorization::Authorized:
            listener.OnAuthorized();
            break;
    }
}

void AnalyticsSdk::Initialize() {
    initialized_ = true;
    engine_.log().write("Analytics: initialised");
}
