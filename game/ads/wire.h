#pragma once
// What the ads show the player: kept exactly.
namespace ads_wire {
inline constexpr const char* kOfflineToast = "Please Check Your Internet Connection!";
inline constexpr int kFreeSpinReward = 1;  // noted under "CALL_VIDEO_ADS"
inline constexpr int kFreeCoinsReward = 2;
inline constexpr float kFreeCoins = 500;
}  // namespace ads_wire
