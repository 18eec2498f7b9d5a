#pragma once
// The first-drag hint's preference key and scene object name: kept exactly.
namespace hint_wire {
// 1 once the player has dropped an object into the machine; 0 while the hint still shows.
inline constexpr const char* kDroppedKey = "FIRST_DROP_DONE";
inline constexpr const char* kHandName = "DragHintHand";
inline constexpr const char* kHandIcon = "hand";
}  // namespace hint_wire
