#pragma once
// The levels' preference keys and texts: kept exactly.
namespace levels_wire {
inline constexpr const char* kShownLevelKey = "CURRENT_DISPLAY_LVL";
inline constexpr const char* kOfferCursorKey = "CURRENT_LVL_NEW_OBJ";
inline constexpr const char* kLevelPrefix = "Level ";
inline constexpr const char* kOfferPrefix = "Free object: ";
}  // namespace levels_wire
