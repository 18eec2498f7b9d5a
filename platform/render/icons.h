#pragma once
// Named icons drawn by code: a registry of painters that the game fills at start-up with its
// art. The UI names an icon as a sprite or raw image texture; the draw list asks whether a name
// is one and the renderer paints it at the size it is shown. Plain pixels, so they are tested
// headless and uploaded by the renderer.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

struct IconImage {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;  // premultiplied alpha, top row first
};

// Paints an icon `size` pixels tall (size > 0); the painter picks the width (cards are wider).
using IconPainter = std::function<IconImage(int size)>;

// Adds (or replaces) the icon `name`. `has_picture`: its picture fills the badge, so a caption
// reads best under it, not across it.
void add_icon(std::string name, IconPainter paint, bool has_picture);

// Every icon name added so far, in the order it was first added.
std::vector<std::string> icon_names();
bool is_icon(std::string_view name);
bool icon_has_picture(std::string_view name);
// The icon at `size` pixels tall; an empty image for an unknown name or a size below 1.
IconImage make_icon(std::string_view name, int size);

// The image's pixels with straight (not premultiplied) alpha, as image files and window systems
// take them.
std::vector<uint8_t> straight_rgba(const IconImage& image);

}  // namespace gh
