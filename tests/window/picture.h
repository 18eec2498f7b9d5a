#pragma once
// A screenshot read back as RGB, with the few measures the window tests judge pictures by.
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/ui/ui.h"

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGB
    explicit Picture(const std::filesystem::path& file) {
        int n = 0;
        unsigned char* d = stbi_load(file.string().c_str(), &w, &h, &n, 3);
        if (!d) return;
        px.assign(d, d + size_t(w) * size_t(h) * 3);
        stbi_image_free(d);
    }
    bool ok() const { return w > 0 && h > 0; }
    const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 3]; }
    float luma(int x, int y) const {
        const uint8_t* p = at(x, y);
        return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
};

// A rectangle of whole pixels, clipped to the picture.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long area() const { return empty() ? 0 : long(x1 - x0) * long(y1 - y0); }
};

inline Box box_of(const Picture& p, gh::Rect r, float grow = 0) {
    return {std::max(0, int(std::floor(r.min.x - grow))),
            std::max(0, int(std::floor(r.min.y - grow))),
            std::min(p.w, int(std::ceil(r.max.x + grow))),
            std::min(p.h, int(std::ceil(r.max.y + grow)))};
}

inline Box meet(Box a, Box b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Text and pictures: sharp light/dark steps along the rows.
inline int edges(const Picture& p, Box b) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = std::max(1, b.x0); x < b.x1; ++x)
            n += std::abs(p.luma(x, y) - p.luma(x - 1, y)) > 60;
    return n;
}

// Share of the box's pixels whose brightness moved by more than a clear step between two shots.
inline float changed(const Picture& a, const Picture& b, Box r) {
    long hit = 0, n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x, ++n)
            hit += std::abs(a.luma(x, y) - b.luma(x, y)) > 25;
    return n ? float(hit) / float(n) : 0;
}

using Rgb = std::array<int, 3>;

inline int distance(const uint8_t* p, const Rgb& c) {
    return std::max({std::abs(p[0] - c[0]), std::abs(p[1] - c[1]), std::abs(p[2] - c[2])});
}
inline int distance(const uint8_t* p, const uint8_t* q) {
    return distance(p, Rgb{q[0], q[1], q[2]});
}

// Pixels of the box that are near the colour (each channel within 60).
inline int near_count(const Picture& p, Box b, Rgb c) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            n += distance(p.at(x, y), c) < 60;
    return n;
}

// A mask of the picture's pixels, for regions that are boxes less other boxes.
struct Mask {
    int w, h;
    std::vector<uint8_t> on;
    Mask(int w_, int h_) : w(w_), h(h_), on(size_t(w_) * size_t(h_), 0) {}
    void set(Box b, bool v) {
        for (int y = b.y0; y < b.y1; ++y)
            std::fill(on.begin() + (long(y) * w + b.x0), on.begin() + (long(y) * w + b.x1),
                      uint8_t(v));
    }
    bool operator()(int x, int y) const { return on[size_t(y) * size_t(w) + size_t(x)] != 0; }
    long count() const { return long(std::count(on.begin(), on.end(), uint8_t(1))); }
};

// The commonest colour of the masked pixels, to a step of 8 per channel.
inline Rgb commonest(const Picture& p, const Mask& m) {
    std::vector<int> votes(32 * 32 * 32, 0);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (m(x, y)) {
                const uint8_t* c = p.at(x, y);
                ++votes[size_t((c[0] >> 3) * 1024 + (c[1] >> 3) * 32 + (c[2] >> 3))];
            }
    const size_t best = size_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
    return {int(best / 1024) * 8 + 4, int(best / 32 % 32) * 8 + 4, int(best % 32) * 8 + 4};
}
