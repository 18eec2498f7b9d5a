// app_icon SIZE OUT.png: the application's icon, painted by the game's own icon painter, as a
// SIZE x SIZE PNG (for the desktop's icon theme).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/art/icons.h"
#include "platform/render/icons.h"

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 1 || size > 4096) {
        std::fprintf(stderr, "usage: app_icon SIZE OUT.png (SIZE 1 to 4096)\n");
        return 2;
    }
    register_game_icons();
    const gh::IconImage img = gh::make_icon(kAppIcon, size);
    const std::vector<uint8_t> px = gh::straight_rgba(img);
    if (!stbi_write_png(argv[2], img.w, img.h, 4, px.data(), img.w * 4)) {
        std::fprintf(stderr, "app_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
