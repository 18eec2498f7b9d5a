#pragma once
// What the ads show the player: kept exactly.
namespace ads_wire {
inline constexpr const char* kOfflineToast = "Please Check Your Internet Connection!";
inline constexpr int kFreeSpinReward = 1;  // noted under "CALL_VIDEO_ADS"
inline constexpr int kFreeCoinsReward = 2;
inline constexpr float kFreeCoins = 500;

// Each rewarded stand-in grants at most once per ten minutes of play. The seconds of play left
// are kept under these preference keys (absent: no wait).
inline constexpr const char* kFreeSpinWaitKey = "FREE_SPIN_VIDEO_WAIT";
inline constexpr const char* kFreeCoinsWaitKey = "FREE_COINS_VIDEO_WAIT";
inline constexpr double kRewardWaitSeconds = 600;
// A control under its wait reads "Ready in 9:59"; a request then is refused with a toast.
inline constexpr const char* kReadyInPrefix = "Ready in ";
inline constexpr const char* kWaitToastPrefix = "Free again in ";
// A request while a rewarded video is still playing is refused with this toast.
inline constexpr const char* kRewardOnItsWayToast = "Your reward is on its way!";
}  // namespace ads_wire
