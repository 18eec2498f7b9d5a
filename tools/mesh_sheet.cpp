// Draws every catalogue object's mesh into one PNG sheet with a small software rasteriser, so a
// shape recipe can be checked by eye without a GPU. Each tile shows the object from the front
// three-quarter view and from above, its name, its triangle count and a swatch of its inside.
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

#include "scenes/content.h"

namespace {

constexpr int kTile = 240;
constexpr int kCols = 6;

struct Image {
    int w, h;
    std::vector<unsigned char> rgb;
    std::vector<float> depth;
    Image(int w_, int h_) : w(w_), h(h_), rgb(size_t(w * h * 3), 0), depth(size_t(w * h), 1e30f) {}
    void set(int x, int y, glm::vec3 c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        for (int k = 0; k < 3; ++k)
            rgb[size_t((y * w + x) * 3 + k)] = (unsigned char)(std::clamp(c[k], 0.0f, 1.0f) * 255);
    }
};

void fill_rect(Image& im, int x0, int y0, int x1, int y1, glm::vec3 c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            im.set(x, y, c);
}

void text(Image& im, int x, int y, const std::string& s, glm::vec3 c) {
    static char buf[60000];
    const int quads =
        stb_easy_font_print(0, 0, const_cast<char*>(s.c_str()), nullptr, buf, sizeof buf);
    const float* v = reinterpret_cast<const float*>(buf);
    for (int q = 0; q < quads; ++q) {
        const float* p = v + q * 16;  // four vertices of x, y, z, colour
        fill_rect(im, x + int(p[0]), y + int(p[1]), x + int(p[8]), y + int(p[9]), c);
    }
}

// One view of a mesh into the tile at (ox, oy): rotated by yaw then pitch, fitted to `size`.
void draw(Image& im, const gh::Mesh& mesh, int ox, int oy, int size, float yaw, float pitch) {
    const glm::mat3 r = glm::mat3(glm::rotate(glm::mat4(1), pitch, glm::vec3(1, 0, 0)) *
                                  glm::rotate(glm::mat4(1), yaw, glm::vec3(0, 1, 0)));
    gh::Bounds b;
    for (const auto& part : mesh.parts)
        for (const auto& v : part.vertices)
            b.add(r * v.position);
    const glm::vec3 mid = b.center();
    const float scale = 0.9f * float(size) / std::max({b.size().x, b.size().y, 1e-6f});
    const glm::vec3 light = glm::normalize(glm::vec3(-0.4f, 0.7f, 0.6f));
    for (const auto& part : mesh.parts) {
        for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
            glm::vec3 s[3], n[3], c[3];
            for (int k = 0; k < 3; ++k) {
                const gh::MeshVertex& v = part.vertices[part.indices[t + size_t(k)]];
                const glm::vec3 p = r * v.position - mid;
                s[k] = {ox + size * 0.5f + p.x * scale, oy + size * 0.5f - p.y * scale, -p.z};
                n[k] = r * v.normal;
                c[k] = glm::vec3(v.color);
            }
            const float area =
                (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
            if (area >= 0) continue;  // facing away (screen y runs down)
            const int x0 = std::max(ox, int(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
            const int x1 =
                std::min(ox + size - 1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
            const int y0 = std::max(oy, int(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
            const int y1 =
                std::min(oy + size - 1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const float px = x + 0.5f, py = y + 0.5f;
                    float w[3];
                    for (int k = 0; k < 3; ++k) {
                        const glm::vec3& a = s[(k + 1) % 3];
                        const glm::vec3& bb = s[(k + 2) % 3];
                        w[k] = ((bb.x - a.x) * (py - a.y) - (px - a.x) * (bb.y - a.y)) / area;
                    }
                    if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
                    const float z = w[0] * s[0].z + w[1] * s[1].z + w[2] * s[2].z;
                    float& d = im.depth[size_t(y * im.w + x)];
                    if (z >= d) continue;
                    d = z;
                    const glm::vec3 nn = glm::normalize(w[0] * n[0] + w[1] * n[1] + w[2] * n[2]);
                    const glm::vec3 cc = w[0] * c[0] + w[1] * c[1] + w[2] * c[2];
                    const float lit = 0.35f + 0.65f * std::max(0.0f, glm::dot(nn, light));
                    im.set(x, y, cc * lit);
                }
        }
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
    Image im(kCols * kTile, rows * kTile);
    fill_rect(im, 0, 0, im.w, im.h, glm::vec3(0.93f, 0.93f, 0.9f));
    for (int i = 0; i < n; ++i) {
        const ContentObject& o = content.objects[size_t(i)];
        const int ox = (i % kCols) * kTile, oy = (i / kCols) * kTile;
        fill_rect(im, ox, oy, ox + kTile, oy + 1, glm::vec3(0.6f));
        fill_rect(im, ox, oy, ox + 1, oy + kTile, glm::vec3(0.6f));
        draw(im, *o.mesh, ox + 10, oy + 24, 160, -0.6f, 0.35f);
        draw(im, *o.mesh, ox + 168, oy + 24, 66, 0.0f, 1.5f);      // from above
        draw(im, *o.mesh, ox + 168, oy + 100, 66, 1.5708f, 0.0f);  // from the side
        fill_rect(im, ox + 190, oy + 180, ox + 230, oy + 220, glm::vec3(o.inside));
        text(im, ox + 6, oy + 6, o.name, glm::vec3(0.1f));
        const std::string tris = std::to_string(gh::triangle_count(*o.mesh)) + " tris, " +
                                 std::to_string(o.mesh->parts.size()) + " parts";
        text(im, ox + 6, oy + kTile - 14, tris, glm::vec3(0.25f));
        std::printf("%-16s %4zu triangles %2zu parts\n", o.name.c_str(),
                    gh::triangle_count(*o.mesh), o.mesh->parts.size());
    }
    if (!stbi_write_png(argv[1], im.w, im.h, 3, im.rgb.data(), im.w * 3)) {
        std::fprintf(stderr, "mesh_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
