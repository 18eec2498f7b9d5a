#pragma once
// The game's icons, drawn by code at start-up: coins, keys, the sound and vibration toggles,
// the shop, the spinner, settings, gifts, the upgrade faces and a few badges. Plain pixels, so
// they are tested headless and uploaded by the renderer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

struct IconImage {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;  // premultiplied alpha, top row first
};

// Every icon name the UI may use as a sprite or raw image texture.
const std::vector<std::string>& icon_names();
bool is_icon(std::string_view name);
// Icons whose picture fills the badge, so a caption reads best under it, not across it.
bool icon_has_picture(std::string_view name);
// The icon at `size` pixels tall (cards are wider); an empty image for an unknown name.
IconImage make_icon(std::string_view name, int size);

}  // namespace gh
