#pragma once
// What the stats write to the log and show: kept exactly.
namespace stats_wire {
inline constexpr const char* kChooseLog = "CALL UPG..";
inline constexpr const char* kBuyLog = "CALL BUY..";
inline constexpr const char* kBoughtLog = "BUY.. done";
inline constexpr const char* kLevelPrefix = "Level ";
}  // namespace stats_wire
