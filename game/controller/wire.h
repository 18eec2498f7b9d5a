#pragma once
// The controller's names the outside world sees: kept exactly.
namespace controller_wire {
inline constexpr const char* kObjectName = "GameManager";  // the object all features sit on
inline constexpr const char* kBackKey = "escape";
inline constexpr const char* kRefreshCall = "CoinsUpdate";
}  // namespace controller_wire
