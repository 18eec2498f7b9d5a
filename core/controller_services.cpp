// The controller's service operations: vibration and the advertising requests. They live in core
// because services/ sits below it and knows nothing of the controller.
#include "core/game_manager.h"
#include "platform/device/haptics.h"
#include "services/ads.h"

void GameManager::DoVibrate() {
    const double now = engine().time().time;
    if (now < double(VibrateTime) + 0.5) return;
    VibrateTime = float(now);
    if (!data.vibrate) return;
    if (auto* h = engine().service<gh::Haptics>()) h->light_impact(false, true, this, -1);
}

void GameManager::BT_Show_Banner_ADS() {
    if (Call_FB_ADS::Instance) Call_FB_ADS::Instance->BT_Show_Banner_ADS();
}

void GameManager::BT_HideBanner_ADS() {
    if (Call_FB_ADS::Instance) Call_FB_ADS::Instance->BT_HideBanner_ADS();
}

void GameManager::CallIns() {
    start_sequence("showInsAds");
}

gh::Seq GameManager::showInsAds() {
    co_await gh::wait(1);
    if (Call_FB_ADS::Instance && Call_FB_ADS::Instance->isInternetAvailable())
        Call_FB_ADS::Instance->BT_Show_Int_ADS();
}
