#pragma once
// The game's icon art: coins, keys, the sound and vibration toggles, the shop, the spinner and
// its wheel, settings, gifts, the upgrade cards, the machines, a few badges, the hint's hand
// and the application's own icon. Painted by code at the size they are shown.

// The name of the application's icon (the window's, the desktop's).
inline constexpr const char* kAppIcon = "grindhall";

// Adds every icon of the game to the icon registry (platform/render/icons.h). Calling it again
// changes nothing.
void register_game_icons();
