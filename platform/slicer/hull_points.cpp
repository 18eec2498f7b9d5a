#include "platform/slicer/hull_points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace gh {

namespace {

// Axes first so the bounding box survives whenever six points are allowed, then corners and
// edge diagonals to hold the rounded extent.
std::array<glm::vec3, 26> spread_directions() {
    std::array<glm::vec3, 26> dirs{};
    size_t n = 0;
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f}) {
            glm::vec3 d(0.0f);
            d[a] = s;
            dirs[n++] = d;
        }
    for (float x : {1.0f, -1.0f})
        for (float y : {1.0f, -1.0f})
            for (float z : {1.0f, -1.0f})
                dirs[n++] = glm::normalize(glm::vec3(x, y, z));
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f})
            for (float t : {1.0f, -1.0f}) {
                glm::vec3 d(0.0f);
                d[(a + 1) % 3] = s;
                d[(a + 2) % 3] = t;
                dirs[n++] = glm::normalize(d);
            }
    return dirs;
}

}  // namespace

std::vector<glm::vec3> hull_points(const ConvexPart& part, size_t max_points) {
    std::vector<glm::vec3> out;
    if (max_points == 0 || part.vertices.empty()) return out;

    // Weld on a grid a tiny fraction of the part's size; points split across a cell border
    // stay as two, which costs a point but never shape.
    const Bounds b = bounds(part);
    const float size = glm::length(b.size());
    const double cell = std::max(double(size) * 1e-5, 1e-12);
    struct Keyed {
        std::array<int64_t, 3> key;
        uint32_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(part.vertices.size());
    for (size_t i = 0; i < part.vertices.size(); ++i) {
        const glm::vec3 p = part.vertices[i].position - b.min;
        keyed.push_back({{int64_t(std::floor(p.x / cell)), int64_t(std::floor(p.y / cell)),
                          int64_t(std::floor(p.z / cell))},
                         uint32_t(i)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        return x.key < y.key || (x.key == y.key && x.index < y.index);
    });
    std::vector<glm::vec3> pts;
    pts.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && keyed[i].key == keyed[i - 1].key) continue;
        pts.push_back(part.vertices[keyed[i].index].position);
    }
    if (pts.size() <= max_points) return pts;

    std::vector<char> taken(pts.size(), 0);
    out.reserve(max_points);
    auto take = [&](size_t i) {
        if (taken[i] || out.size() >= max_points) return;
        taken[i] = 1;
        out.push_back(pts[i]);
    };
    static const std::array<glm::vec3, 26> dirs = spread_directions();
    for (const glm::vec3& d : dirs) {
        size_t best = 0;
        float best_dot = std::numeric_limits<float>::lowest();
        for (size_t i = 0; i < pts.size(); ++i) {
            const float s = glm::dot(d, pts[i]);
            if (s > best_dot) {
                best_dot = s;
                best = i;
            }
        }
        take(best);
    }

    // Farthest-point fill: each new point is the one farthest from all kept so far.
    std::vector<float> gap(pts.size(), std::numeric_limits<float>::max());
    auto update = [&](const glm::vec3& q) {
        for (size_t i = 0; i < pts.size(); ++i) {
            const glm::vec3 d = pts[i] - q;
            gap[i] = std::min(gap[i], glm::dot(d, d));
        }
    };
    for (const glm::vec3& q : out)
        update(q);
    while (out.size() < max_points) {
        size_t best = 0;
        float best_gap = -1.0f;
        for (size_t i = 0; i < pts.size(); ++i) {
            if (!taken[i] && gap[i] > best_gap) {
                best_gap = gap[i];
                best = i;
            }
        }
        if (best_gap < 0.0f) break;
        take(best);
        update(pts[best]);
    }
    return out;
}

}  // namespace gh
