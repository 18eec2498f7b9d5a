#pragma once
// The preference the machine reads: the upgrade panel's income multiplier.
namespace machine_wire {
inline constexpr const char* kIncomeKey = "UPG_INCOME";
}  // namespace machine_wire
