/*
 * Brings the outside services up with their scene. Awaking requests the social initialisation, the
 * per-frame update polls it to its end, and the callback then reports the first activation.
 * Analytics is initialised directly, or on iOS from whichever answer the tracking question gets.
 */
#include "game/links/sdk_start.h"

#include "platform/device/bridge.h"

void SocialSdkStart::awake() {
    auto& bridge = gh::DeviceBridge::of(engine());
    if (bridge.is_ios()) bridge.set_target_frame_rate(60);
    // The service may answer after this component is gone (a scene load in between).
    std::weak_ptr<SocialSdkStart> self =
        std::static_pointer_cast<SocialSdkStart>(shared_from_this());
    SocialSdk::of(engine()).Init([self] {
        if (auto me = self.lock(); me && me->owner() && !me->destroyed()) me->FBInitCallback();
    });
}

void SocialSdkStart::update() {
    SocialSdk::of(engine()).poll();
}

void SocialSdkStart::FBInitCallback() {
    auto& sdk = SocialSdk::of(engine());
    if (sdk.IsInitialized()) sdk.ActivateApp();
}

void SocialSdkStart::on_application_pause(bool paused) {
    // A return to the front before initialisation has finished reports nothing; FBInitCallback
    // reports that activation later.
    if (paused) return;
    auto& sdk = SocialSdk::of(engine());
    if (sdk.IsInitialized()) sdk.ActivateApp();
}

void AnalyticsStart::start() {
    if (gh::DeviceBridge::of(engine()).is_ios())
        AnalyticsSdk::of(engine()).RequestTrackingAuthorization(*this);
    else
        AnalyticsSdk::of(engine()).Initialize();
}
