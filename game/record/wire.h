#pragma once
// What the record shows the outside world: file, preference key, messages. Kept exactly.
namespace record_wire {
inline constexpr const char* kDataFile = "data.json";
inline constexpr const char* kFirstRunKey = "FirstTime_New1";
inline constexpr int kFirstRunMark = 100;
inline constexpr const char* kSaveFailedToast =
    "Your progress could not be saved! Trying again at the next change.";
inline constexpr const char* kKeptSaveLog =
    "No first-run mark in the preferences, but a save is there: keeping it";
}  // namespace record_wire
