#pragma once
// The levels' preference keys and texts: kept exactly.
namespace levels_wire {
inline constexpr const char* kShownLevelKey = "CURRENT_DISPLAY_LVL";
inline constexpr const char* kOfferCursorKey = "CURRENT_LVL_NEW_OBJ";
inline constexpr const char* kLevelPrefix = "Level ";
inline constexpr const char* kOfferPrefix = "Free object: ";
// The object a shown level-up dialog offers, until its continue button is pressed: a restart
// with the dialog up opens it again with the same offer. Absent when no dialog waits.
inline constexpr const char* kPendingOfferKey = "LVL_UP_FREE_OBJ";
// The level's progress beside the level label: crushes so far of the target ("3/5").
inline constexpr const char* kProgressSeparator = "/";
}  // namespace levels_wire
