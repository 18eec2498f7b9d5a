#include "platform/render/thumbnail.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace gh {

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

void SoftCanvas::fill(int x0, int y0, int x1, int y1, const Color& c) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
            set(x, y, c);
}

void draw_mesh(SoftCanvas& im, const Mesh& mesh, int ox, int oy, int size, const MeshView& view) {
    const glm::mat3 r = glm::mat3(glm::rotate(glm::mat4(1), view.pitch, glm::vec3(1, 0, 0)) *
                                  glm::rotate(glm::mat4(1), view.yaw, glm::vec3(0, 1, 0)));
    Bounds b;
    for (const auto& part : mesh.parts)
        for (const auto& v : part.vertices)
            b.add(r * v.position);
    if (b.empty()) return;
    const glm::vec3 mid = b.center();
    const float scale = view.margin * float(size) / std::max({b.size().x, b.size().y, 1e-6f});
    // The key light from the upper left in front, a sky above and a darker bounce below, as
    // the game's own lighting: a thumbnail looks like the object on the table.
    const glm::vec3 light = glm::normalize(glm::vec3(-0.45f, 0.75f, 0.6f));
    const glm::vec3 sky(0.46f, 0.48f, 0.55f), ground(0.26f, 0.24f, 0.23f), key(0.78f, 0.75f, 0.7f);
    const int cx0 = std::max(0, ox), cy0 = std::max(0, oy);
    const int cx1 = std::min(im.w - 1, ox + size - 1), cy1 = std::min(im.h - 1, oy + size - 1);
    for (const auto& part : mesh.parts) {
        for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
            glm::vec3 s[3], n[3], c[3];
            for (int k = 0; k < 3; ++k) {
                const MeshVertex& v = part.vertices[part.indices[t + size_t(k)]];
                const glm::vec3 p = r * v.position - mid;
                s[k] = {float(ox) + float(size) * 0.5f + p.x * scale,
                        float(oy) + float(size) * 0.5f - p.y * scale, -p.z};
                n[k] = r * v.normal;
                c[k] = glm::vec3(v.color);
            }
            const float area =
                (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
            if (area >= 0) continue;  // facing away (screen y runs down)
            const int x0 = std::max(cx0, int(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
            const int x1 = std::min(cx1, int(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
            const int y0 = std::max(cy0, int(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
            const int y1 = std::min(cy1, int(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                    float w[3];
                    for (int k = 0; k < 3; ++k) {
                        const glm::vec3& a = s[(k + 1) % 3];
                        const glm::vec3& bb = s[(k + 2) % 3];
                        w[k] = ((bb.x - a.x) * (py - a.y) - (px - a.x) * (bb.y - a.y)) / area;
                    }
                    if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
                    const float z = w[0] * s[0].z + w[1] * s[1].z + w[2] * s[2].z;
                    float& d = im.depth[size_t(y) * size_t(im.w) + size_t(x)];
                    if (z >= d) continue;
                    d = z;
                    glm::vec3 nn = w[0] * n[0] + w[1] * n[1] + w[2] * n[2];
                    const float len = glm::length(nn);
                    nn = len > 1e-6f ? nn / len : glm::vec3(0, 0, 1);
                    const glm::vec3 cc = w[0] * c[0] + w[1] * c[1] + w[2] * c[2];
                    const glm::vec3 ambient = glm::mix(ground, sky, nn.y * 0.5f + 0.5f);
                    const float diffuse = std::max(0.0f, glm::dot(nn, light));
                    const float rim = std::pow(1.0f - std::max(0.0f, nn.z), 3.0f) * 0.1f;
                    im.set(x, y, Color(cc * (ambient + key * diffuse) + glm::vec3(rim), 1));
                }
        }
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
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const uint8_t* p =
                    &canvas.rgba[(size_t(y * 2 + k / 2) * size_t(big) + size_t(x * 2 + k % 2)) * 4];
                const float a = float(p[3]) / 255;
                for (int c = 0; c < 3; ++c)
                    acc[c] += float(p[c]) * a;
                acc[3] += float(p[3]);
            }
            uint8_t* q = &out.rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
            for (int c = 0; c < 4; ++c)
                q[c] = uint8_t(std::clamp(acc[c] / 4 + 0.5f, 0.0f, 255.0f));
        }
    return out;
}

void TextureStore::set(const std::string& name, std::shared_ptr<const IconImage> image) {
    images_[name] = std::move(image);
}

std::shared_ptr<const IconImage> TextureStore::find(std::string_view name) const {
    auto it = images_.find(std::string(name));
    return it == images_.end() ? nullptr : it->second;
}

}  // namespace gh
