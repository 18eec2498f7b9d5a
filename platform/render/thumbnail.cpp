/*
 * Draws meshes into pixel buffers on the CPU, shrinks such a drawing to an icon, and keeps
 * pictures by name. draw_mesh makes two passes: the first uses the canvas's depth buffer to find
 * the nearest triangle at each pixel, the second lights the pixels that have one. make_thumbnail
 * runs it at twice the wanted size and averages blocks of four pixels. TextureStore holds an image
 * or a function that makes one, and find turns the second into the first.
 */
#include "platform/render/thumbnail.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace gh {

// The buffers are sized from the clamped members, which must therefore be declared before them; a
// negative size gives an empty canvas.
SoftCanvas::SoftCanvas(int w_, int h_, Color clear)
    : w(std::max(0, w_)),
      h(std::max(0, h_)),
      rgba(size_t(w) * size_t(h) * 4),
      depth(size_t(w) * size_t(h), 1e30f) {
    fill(0, 0, w, h, clear);
}

void SoftCanvas::set(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(std::clamp(c[k], 0.0f, 1.0f) * 255 + 0.5f);
}

// The corner (x1, y1) is exclusive, and the rectangle is clipped to the canvas. Depth is left as
// it was.
void SoftCanvas::fill(int x0, int y0, int x1, int y1, const Color& c) {
    uint8_t px[4];
    for (int k = 0; k < 4; ++k)
        px[k] = uint8_t(std::clamp(c[k], 0.0f, 1.0f) * 255 + 0.5f);
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
            std::copy(px, px + 4, &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]);
}

namespace {

// A triangle on screen: its corners' data and the planes of its barycentric weights.
struct ScreenTri {
    glm::vec3 s[3], n[3], c[3];
    float ex[3], ey[3], e0[3];
    glm::vec3 weights(float px, float py) const {
        return {ex[0] * px + ey[0] * py + e0[0], ex[1] * px + ey[1] * py + e0[1],
                ex[2] * px + ey[2] * py + e0[2]};
    }
};

}  // namespace

void draw_mesh(SoftCanvas& im, const Mesh& mesh, int ox, int oy, int size, const MeshView& view) {
    const glm::mat3 r = glm::mat3(glm::rotate(glm::mat4(1), view.pitch, glm::vec3(1, 0, 0)) *
                                  glm::rotate(glm::mat4(1), view.yaw, glm::vec3(0, 1, 0)));
    Bounds b;
    // Bounds are taken after the turn, so the fit is to the mesh as seen.
    for (const auto& part : mesh.parts)
        for (const auto& v : part.vertices)
            b.add(r * v.position);
    if (b.empty() || size <= 0) return;
    const glm::vec3 mid = b.center();
    // Pixels per mesh unit: at size 128 and margin 0.9, a turned mesh 2 wide and 1 high gets 115.2
    // / 2 = 57.6. The 1e-6 avoids a division by zero when the mesh has neither width nor height.
    const float scale = view.margin * float(size) / std::max({b.size().x, b.size().y, 1e-6f});
    const int cx0 = std::max(0, ox), cy0 = std::max(0, oy);
    const int cx1 = std::min(im.w - 1, ox + size - 1), cy1 = std::min(im.h - 1, oy + size - 1);
    if (cx0 > cx1 || cy0 > cy1) return;
    const int bw = cx1 - cx0 + 1, bh = cy1 - cy0 + 1;

    // First the nearest triangle of every pixel, then each covered pixel is lit once: objects
    // of many overlapping parts cost no more to shade than a single box.
    std::vector<ScreenTri> tris;
    // Index into tris for each pixel of the clipped box, -1 where this call drew nothing.
    std::vector<int32_t> owner(size_t(bw) * size_t(bh), -1);
    for (const auto& part : mesh.parts) {
        for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
            ScreenTri T;
            for (int k = 0; k < 3; ++k) {
                const MeshVertex& v = part.vertices[part.indices[t + size_t(k)]];
                const glm::vec3 p = r * v.position - mid;
                // Negating z makes a smaller depth nearer to the viewer.
                T.s[k] = {float(ox) + float(size) * 0.5f + p.x * scale,
                          float(oy) + float(size) * 0.5f - p.y * scale, -p.z};
                T.n[k] = r * v.normal;
                T.c[k] = glm::vec3(v.color);
            }
            const glm::vec3* s = T.s;
            // Twice the signed area. Corners (0,0), (0,4), (4,4) run counter-clockwise on screen
            // and give 0 * 4 - 4 * 4 = -16, so they are kept.
            const float area =
                (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
            if (area >= -1e-9f) continue;  // facing away (screen y runs down), or edge-on
            const int x0 = std::max(cx0, int(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
            const int x1 = std::min(cx1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
            const int y0 = std::max(cy0, int(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
            const int y1 = std::min(cy1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
            if (x0 > x1 || y0 > y1) continue;
            const float inv = 1 / area;
            for (int k = 0; k < 3; ++k) {
                const glm::vec3& a = s[(k + 1) % 3];
                const glm::vec3& c = s[(k + 2) % 3];
                // Weight k is 1 at corner k and 0 along the opposite edge; dividing by the
                // negative area makes it positive inside. For corners (0,0), (0,4), (4,4), weight
                // 0 has ey -0.25 and e0 1, falling from 1 at y = 0 to 0 at y = 4.
                T.ex[k] = -(c.y - a.y) * inv;
                T.ey[k] = (c.x - a.x) * inv;
                T.e0[k] = (a.x * (c.y - a.y) - (c.x - a.x) * a.y) * inv;
            }
            const auto id = int32_t(tris.size());
            tris.push_back(T);
            for (int y = y0; y <= y1; ++y) {
                const float py = float(y) + 0.5f;
                // The row's span inside all three edges, so thin triangles cost their area only.
                float lo = float(x0), hi = float(x1);
                for (int k = 0; k < 3; ++k) {
                    // Along a row the weight is ex * x + c, zero at x = -c / ex. With ex 0.25 and
                    // c -1 that is 4, so pixel 4 (centre 4.5) is the first inside and lo becomes
                    // 3. The spare pixel at each end absorbs rounding; the weight test below
                    // decides.
                    const float c = T.ey[k] * py + T.e0[k];
                    if (T.ex[k] > 1e-12f)
                        lo = std::max(lo, std::ceil(-c / T.ex[k] - 0.5f) - 1);
                    else if (T.ex[k] < -1e-12f)
                        hi = std::min(hi, std::floor(-c / T.ex[k] - 0.5f) + 1);
                    else if (c < 0)
                        hi = lo - 1;
                }
                if (lo > hi) continue;
                float* depth = &im.depth[size_t(y) * size_t(im.w)];
                int32_t* own = &owner[size_t(y - cy0) * size_t(bw)] - cx0;
                for (int x = int(lo); x <= int(hi); ++x) {
                    const glm::vec3 w = T.weights(float(x) + 0.5f, py);
                    if (w.x < 0 || w.y < 0 || w.z < 0) continue;
                    const float z = w.x * s[0].z + w.y * s[1].z + w.z * s[2].z;
                    // On equal depth the earlier triangle stays. Depths remain in the canvas, so a
                    // later mesh drawn there is tested against this one.
                    if (z >= depth[x]) continue;
                    depth[x] = z;
                    own[x] = id;
                }
            }
        }
    }

    // The key light from the upper left in front, a sky above and a darker bounce below, as
    // the game's own lighting: a thumbnail looks like the object on the table.
    const glm::vec3 light = glm::normalize(glm::vec3(-0.45f, 0.75f, 0.6f));
    const glm::vec3 sky(0.46f, 0.48f, 0.55f), ground(0.26f, 0.24f, 0.23f), key(0.78f, 0.75f, 0.7f);
    for (int y = cy0; y <= cy1; ++y)
        for (int x = cx0; x <= cx1; ++x) {
            const int32_t id = owner[size_t(y - cy0) * size_t(bw) + size_t(x - cx0)];
            if (id < 0) continue;
            const ScreenTri& T = tris[size_t(id)];
            const glm::vec3 w = T.weights(float(x) + 0.5f, float(y) + 0.5f);
            glm::vec3 nn = w.x * T.n[0] + w.y * T.n[1] + w.z * T.n[2];
            const float len2 = glm::dot(nn, nn);
            // Opposed normals can cancel out in the blend; the normal then points at the viewer
            // instead of becoming NaN.
            nn = len2 > 1e-12f ? nn / std::sqrt(len2) : glm::vec3(0, 0, 1);
            const glm::vec3 cc = w.x * T.c[0] + w.y * T.c[1] + w.z * T.c[2];
            const glm::vec3 ambient = glm::mix(ground, sky, nn.y * 0.5f + 0.5f);
            const float diffuse = std::max(0.0f, glm::dot(nn, light));
            // 0 where the surface faces the viewer, 1 where it is side-on; cubed, it adds at most
            // 0.1 to each channel near the outline.
            const float edge = 1.0f - std::max(0.0f, nn.z);
            const glm::vec3 lit =
                cc * (ambient + key * diffuse) + glm::vec3(edge * edge * edge * 0.1f);
            uint8_t* p = &im.rgba[(size_t(y) * size_t(im.w) + size_t(x)) * 4];
            for (int k = 0; k < 3; ++k)
                p[k] = uint8_t(std::clamp(lit[k], 0.0f, 1.0f) * 255 + 0.5f);
            p[3] = 255;
        }
}

IconImage make_thumbnail(const Mesh& mesh, int size, const MeshView& view) {
    IconImage out;
    if (size <= 0) return out;
    const int big = size * 2;
    SoftCanvas canvas(big, big, Color(0));
    draw_mesh(canvas, mesh, 0, 0, big, view);
    out.w = out.h = size;
    out.rgba.assign(size_t(size) * size_t(size) * 4, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Four samples, averaged premultiplied: edges blend into the clear background.
            uint32_t acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const uint8_t* p =
                    &canvas.rgba[(size_t(y * 2 + k / 2) * size_t(big) + size_t(x * 2 + k % 2)) * 4];
                for (int c = 0; c < 3; ++c)
                    acc[c] += uint32_t(p[c]) * p[3];
                acc[3] += p[3];
            }
            uint8_t* q = &out.rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            // 1020 is 4 * 255, and 510 is half of it for rounding. One opaque sample of 200 beside
            // three clear ones gives (51000 + 510) / 1020 = 50, with alpha (255 + 2) / 4 = 64.
            for (int c = 0; c < 3; ++c)
                q[c] = uint8_t((acc[c] + 510) / 1020);
            q[3] = uint8_t((acc[3] + 2) / 4);
        }
    return out;
}

void TextureStore::set(const std::string& name, std::shared_ptr<const IconImage> image) {
    entries_[name] = Entry{std::move(image), nullptr};
}

void TextureStore::set_lazy(const std::string& name, std::function<IconImage()> make) {
    // Drops an image already held under the name, so the next find makes a new one.
    entries_[name] = Entry{nullptr, std::move(make)};
}

std::shared_ptr<const IconImage> TextureStore::find(std::string_view name) const {
    auto it = entries_.find(std::string(name));
    if (it == entries_.end()) return nullptr;
    const Entry& e = it->second;
    // If make throws, the entry is unchanged and a later find tries again. This writes to the
    // entry from a const method without a lock, so calls on one store must not overlap.
    if (!e.image && e.make) {
        e.image = std::make_shared<const IconImage>(e.make());
        e.make = nullptr;
    }
    return e.image;
}

size_t TextureStore::made() const {
    size_t n = 0;
    for (auto& [name, e] : entries_)
        n += e.image != nullptr;
    return n;
}

}  // namespace gh
