#pragma once
// The upgrade panel's preference keys and log lines: kept exactly.
namespace upgrades_wire {
inline constexpr const char* kDefaultsKey = "UPG_DEFAULT_VALUE";
inline constexpr int kDefaultsMark = 100;
inline constexpr const char* kKeyPrefix = "UPG_";  // then the upgrade's name
inline constexpr const char* kMinSuffix = "_MIN";
inline constexpr const char* kMaxSuffix = "_MAX";
inline constexpr const char* kSlotSuffix = "_SLOT";  // the upgrade's level
inline constexpr const char* kNames[3] = {"ADD_OBJECT", "MERGE_OBJECT", "INCOME"};
inline constexpr const char* kBoughtLogPrefixes[3] = {
    "Current add : ", "Current Merge : ", "Current Income : "};
inline constexpr const char* kFreeObjectLog = "Free object: the row was empty";
}  // namespace upgrades_wire
