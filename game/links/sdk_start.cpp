#include "game/links/sdk_start.h"

#include "platform/device/bridge.h"

void FB_init_SDK::awake() {
    auto& bridge = gh::DeviceBridge::of(engine());
    if (bridge.is_ios()) bridge.set_target_frame_rate(60);
    // The service may answer after this component is gone (a scene load in between).
    std::weak_ptr<FB_init_SDK> self = std::static_pointer_cast<FB_init_SDK>(shared_from_this());
    SocialSdk::of(engine()).Init([self] {
        if (auto me = self.lock(); me && me->owner() && !me->destroyed()) me->FBInitCallback();
    });
}

void FB_init_SDK::update() {
    SocialSdk::of(engine()).poll();
}

void FB_init_SDK::FBInitCallback() {
    auto& sdk = SocialSdk::of(engine());
    if (sdk.IsInitialized()) sdk.ActivateApp();
}

void FB_init_SDK::on_application_pause(bool paused) {
    if (paused) return;
    auto& sdk = SocialSdk::of(engine());
    if (sdk.IsInitialized()) sdk.ActivateApp();
}

void Analytics_Init::start() {
    if (gh::DeviceBridge::of(engine()).is_ios())
        AnalyticsSdk::of(engine()).RequestTrackingAuthorization(*this);
    else
        AnalyticsSdk::of(engine()).Initialize();
}
