#pragma once
// The daily reward's countdown texts: kept exactly, and looked up in the message catalogues.
namespace daily_wire {
inline constexpr const char* kReadyText = "Ready!";
// The device's date went back past the last claim: the reward waits for the next day.
inline constexpr const char* kComeBackText = "Come back tomorrow";
// The time answer is on its way, or the countdown ran out and the time is asked again.
inline constexpr const char* kCheckingTimeText = "Checking the time...";
}  // namespace daily_wire
