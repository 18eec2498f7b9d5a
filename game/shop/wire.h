#pragma once
// What the shop writes to the log: kept exactly.
namespace shop_wire {
inline constexpr const char* kMachineEntryAwakeLog = "Call_Awake... Machine";
}  // namespace shop_wire
