// Draws every catalogue object's mesh into one PNG sheet with the software rasteriser the
// thumbnails use, so a shape recipe can be checked by eye without a GPU. Each tile shows the object
// from the front three-quarter view and from above, its name, its triangle count and a swatch of
// its inside.
//
//   mesh_sheet out.png [content.json]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>

#include "platform/render/thumbnail.h"
#include "scenes/content.h"

namespace {

constexpr int kTile = 240;
constexpr int kCols = 6;

using gh::SoftCanvas;

void fill_rect(SoftCanvas& im, int x0, int y0, int x1, int y1, glm::vec3 c) {
    im.fill(x0, y0, x1, y1, gh::Color(c, 1));
}

void text(SoftCanvas& im, int x, int y, const std::string& s, glm::vec3 c) {
    static char buf[60000];
    const int quads =
        stb_easy_font_print(0, 0, const_cast<char*>(s.c_str()), nullptr, buf, sizeof buf);
    const float* v = reinterpret_cast<const float*>(buf);
    for (int q = 0; q < quads; ++q) {
        const float* p = v + q * 16;  // four vertices of x, y, z, colour
        fill_rect(im, x + int(p[0]), y + int(p[1]), x + int(p[8]), y + int(p[9]), c);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mesh_sheet out.png [content.json]\n");
        return 2;
    }
    Content content;
    try {
        content =
            load_content(argc > 2 ? std::filesystem::path(argv[2]) : assets_dir() / "content.json");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mesh_sheet: %s\n", e.what());
        return 1;
    }
    const int n = int(content.objects.size());
    const int rows = (n + kCols - 1) / kCols;
    SoftCanvas im(kCols * kTile, rows * kTile, gh::Color(0.93f, 0.93f, 0.9f, 1));
    for (int i = 0; i < n; ++i) {
        const ContentObject& o = content.objects[size_t(i)];
        const int ox = (i % kCols) * kTile, oy = (i / kCols) * kTile;
        fill_rect(im, ox, oy, ox + kTile, oy + 1, glm::vec3(0.6f));
        fill_rect(im, ox, oy, ox + 1, oy + kTile, glm::vec3(0.6f));
        gh::draw_mesh(im, *o.mesh, ox + 10, oy + 24, 160, {-0.6f, 0.35f});
        gh::draw_mesh(im, *o.mesh, ox + 168, oy + 24, 66, {0.0f, 1.5f});      // from above
        gh::draw_mesh(im, *o.mesh, ox + 168, oy + 100, 66, {1.5708f, 0.0f});  // from the side
        fill_rect(im, ox + 190, oy + 180, ox + 230, oy + 220, glm::vec3(o.inside));
        text(im, ox + 6, oy + 6, o.name, glm::vec3(0.1f));
        const std::string tris = std::to_string(gh::triangle_count(*o.mesh)) + " tris, " +
                                 std::to_string(o.mesh->parts.size()) + " parts";
        text(im, ox + 6, oy + kTile - 14, tris, glm::vec3(0.25f));
        std::printf("%-16s %4zu triangles %2zu parts\n", o.name.c_str(),
                    gh::triangle_count(*o.mesh), o.mesh->parts.size());
    }
    if (!stbi_write_png(argv[1], im.w, im.h, 4, im.rgba.data(), im.w * 4)) {
        std::fprintf(stderr, "mesh_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
