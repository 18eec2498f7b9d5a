#pragma once
// The slots' preference key: the object number new objects are placed with.
namespace slots_wire {
inline constexpr const char* kSpawnObjectKey = "Current_Spawn_ID_SAVE";
}  // namespace slots_wire
