#pragma once
#include <cstdint>

// The material of an object; it picks the crush sounds.
enum class ObjectType : int32_t {
    Stone = 0,
    Wood = 1,
    Metal = 2,
    Grass = 3,
    ceramic = 4,
    phone = 5,
    plastic = 6
};
