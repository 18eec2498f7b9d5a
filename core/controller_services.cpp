// The controller's service operations: vibration and the advertising requests. They live in core
// because services/ sits below it and knows nothing of the controller.
#include <limits>

#include "core/game_manager.h"
#include "platform/device/haptics.h"
#include "platform/device/toast.h"
#include "platform/storage/prefs.h"
#include "services/ads.h"

namespace {

constexpr const char* kOfflineToast = "Please Check Your Internet Connection!";

// Notes the reward, then asks for the video; offline the note stays for a later video.
void rewarded_request(GameManager& gm, int reward) {
    gm.prefs().set_int(ADS_Manager::kPendingReward, reward);
    Call_FB_ADS* ads = Call_FB_ADS::Instance;
    if (!ads) return;  // the scene always has one; without it there is nobody to ask
    if (ads->isInternetAvailable())
        ads->BT_Show_Reward_ADS();
    else
        gh::Toast::of(gm.engine()).show(kOfflineToast);
}

}  // namespace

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

void GameManager::CallVideoAd() {
    rewarded_request(*this, 1);
}

void GameManager::CallVideoAd_FreeCoin() {
    rewarded_request(*this, 2);
}

void GameManager::GetFreeSpinnerWatchVideo() {
    if (data.spinnerCount < std::numeric_limits<int32_t>::max()) ++data.spinnerCount;
    SaveJsonData();
}

void GameManager::Sucess_Free_Coin(float i) {
    // The coin rules: truncated, saturating, saved, and the upgrade panel prices itself again.
    GiveReward(i);
}

void GameManager::Grant_Video_Reward(int reward) {
    GameManager* gm = Instance;
    if (!gm || !gm->owner() || gm->destroyed()) return;
    if (reward == 1) gm->GetFreeSpinnerWatchVideo();
    if (reward == 2) gm->Sucess_Free_Coin(500);
}
