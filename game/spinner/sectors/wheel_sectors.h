#pragma once
// The spinner wheel's eight sectors, the one table that both the wheel's picture and a turn's
// prize read. It depends on nothing, so the art below the spinner can draw from it too.
#include <array>
#include <cstdint>

enum class WheelPrize : int32_t {
    ExtraSpin = 0,
    Nothing = 1,
    Key = 2,
    ObjectUnlock = 3,
    Coins500 = 4,
    Coins1000 = 5,
    Speed = 6,
    Power = 7,
};

// A sector in the order a turn draws them. The wheel rests at minus `angle` when the sector is
// under the pointer; `color` is its wedge on the picture and `symbol` the icon shown upright
// over it.
struct WheelSector {
    float angle;
    WheelPrize prize;
    uint32_t color;  // 0xRRGGBB
    const char* symbol;
};

inline constexpr std::array<WheelSector, 8> kWheelSectors{{
    {45, WheelPrize::ExtraSpin, 0xffcc00, "wheel_extra_spin"},
    {95, WheelPrize::Coins1000, 0x34c759, "wheel_coins_1000"},
    {145, WheelPrize::Key, 0x0a84ff, "wheel_key"},
    {185, WheelPrize::ObjectUnlock, 0xaf52de, "wheel_object"},
    {225, WheelPrize::Speed, 0xff9f0a, "wheel_speed"},
    {270, WheelPrize::Nothing, 0x5e6a82, "wheel_nothing"},
    {310, WheelPrize::Coins500, 0x5ac8fa, "wheel_coins_500"},
    {0, WheelPrize::Power, 0xff3b30, "wheel_power"},
}};

inline constexpr int kWheelSlots = 8;
inline constexpr float kWheelSlotDegrees = 360.0f / kWheelSlots;

// The wedge of the picture that holds a sector: slot k is centred at 45k degrees counter-clockwise
// from the picture's top, the slot nearest the sector's resting angle (so the pointer at rest
// always falls inside it).
constexpr int wheel_slot(const WheelSector& s) {
    return int(s.angle / kWheelSlotDegrees + 0.5f) % kWheelSlots;
}

// Where a sector's symbol sits on the picture: this far out from the centre, as a share of the
// picture's side.
inline constexpr float kWheelSymbolRadius = 0.3f;
// A symbol's side, as a share of the picture's side.
inline constexpr float kWheelSymbolSize = 0.2f;

namespace wheel_sectors_checks {
constexpr bool every_slot_once() {
    bool seen[kWheelSlots] = {};
    for (const WheelSector& s : kWheelSectors) {
        const int k = wheel_slot(s);
        if (seen[k]) return false;
        seen[k] = true;
        // The resting angle is inside its slot's wedge, away from its edges.
        const float off = s.angle - float(k) * kWheelSlotDegrees;
        const float d = off > 180 ? off - 360 : off;
        if (d > 15 || d < -15) return false;
    }
    return true;
}
static_assert(every_slot_once(), "each sector needs its own wedge of the picture");
}  // namespace wheel_sectors_checks
