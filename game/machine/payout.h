#pragma once
// What one crush of an object pays: fixed when the object is dropped, and shown on its shop card.
#include <cstdint>

#include "platform/engine/engine.h"

struct GameData;

// The income upgrade's multiplier of every crush.
float crush_income(gh::Engine& e);
// The coins a crush of object `item` pays now, whole; 0 for an item not in the catalogue.
float crush_payout(const GameData& data, float income, int32_t item);
