#include "platform/mesh/primitives.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace gh {

namespace {

constexpr float kTau = 6.28318530717958647692f;

// Flat polygon with its own vertices; the normal is chosen to face away from `interior`.
void add_flat_face(ConvexPart& part, std::initializer_list<glm::vec3> corners,
                   const glm::vec3& interior, const glm::vec4& color) {
    const glm::vec3* c = corners.begin();
    const size_t n = corners.size();
    glm::vec3 normal(0.0f), center(0.0f);
    for (size_t i = 0; i < n; ++i) {
        normal += glm::cross(c[i], c[(i + 1) % n]);
        center += c[i];
    }
    center /= float(n);
    normal = glm::normalize(normal);
    if (glm::dot(normal, center - interior) < 0.0f) normal = -normal;
    const uint32_t base = uint32_t(part.vertices.size());
    for (size_t i = 0; i < n; ++i)
        part.vertices.push_back({c[i], normal, color});
    for (uint32_t i = 1; i + 1 < n; ++i) {
        part.indices.insert(part.indices.end(), {base, base + i, base + i + 1});
    }
}

// Builders emit triangles in whatever order is convenient; for a convex solid every face
// plane has the interior point behind it, so this fixes the winding once.
void orient_outward(ConvexPart& part, const glm::vec3& interior) {
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const glm::vec3& a = part.vertices[part.indices[t]].position;
        const glm::vec3& b = part.vertices[part.indices[t + 1]].position;
        const glm::vec3& c = part.vertices[part.indices[t + 2]].position;
        const glm::vec3 n = glm::cross(b - a, c - a);
        if (glm::dot(n, (a + b + c) / 3.0f - interior) < 0.0f)
            std::swap(part.indices[t + 1], part.indices[t + 2]);
    }
}

ConvexPart finish(ConvexPart part, const glm::mat4& placement) {
    orient_outward(part, glm::vec3(0.0f));
    transform_in_place(part, placement);
    return part;
}

glm::vec3 ring_point(float radius, float y, int i, int segments) {
    const float a = kTau * float(i % segments) / float(segments);
    return {radius * std::cos(a), y, radius * std::sin(a)};
}

// Flat disc cap at height y as its own fan.
void add_disc(ConvexPart& part, float radius, float y, int segments, float normal_y,
              const glm::vec4& color) {
    const uint32_t base = uint32_t(part.vertices.size());
    for (int i = 0; i < segments; ++i)
        part.vertices.push_back({ring_point(radius, y, i, segments), {0, normal_y, 0}, color});
    for (int i = 1; i + 1 < segments; ++i)
        part.indices.insert(part.indices.end(), {base, base + uint32_t(i), base + uint32_t(i + 1)});
}

}  // namespace

ConvexPart make_box(const glm::vec3& h, const glm::mat4& placement, const glm::vec4& color) {
    ConvexPart part;
    part.vertices.reserve(24);
    part.indices.reserve(36);
    const glm::vec3 o(0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (float s : {-1.0f, 1.0f}) {
            glm::vec3 c[4];
            for (int k = 0; k < 4; ++k) {
                c[k][axis] = s * h[axis];
                c[k][u] = (k == 1 || k == 2) ? h[u] : -h[u];
                c[k][v] = (k >= 2) ? h[v] : -h[v];
            }
            add_flat_face(part, {c[0], c[1], c[2], c[3]}, o, color);
        }
    }
    return finish(std::move(part), placement);
}

ConvexPart make_wedge(const glm::vec3& h, const glm::mat4& placement, const glm::vec4& color) {
    ConvexPart part;
    const glm::vec3 b0(-h.x, -h.y, -h.z), b1(h.x, -h.y, -h.z), b2(h.x, -h.y, h.z),
        b3(-h.x, -h.y, h.z), t0(-h.x, h.y, -h.z), t1(h.x, h.y, -h.z);
    // The centroid of the triangular cross-section is strictly inside.
    const glm::vec3 in(0.0f, -h.y / 3.0f, -h.z / 3.0f);
    add_flat_face(part, {b0, b1, b2, b3}, in, color);
    add_flat_face(part, {b0, b1, t1, t0}, in, color);
    add_flat_face(part, {t0, t1, b2, b3}, in, color);
    add_flat_face(part, {b0, t0, b3}, in, color);
    add_flat_face(part, {b1, t1, b2}, in, color);
    orient_outward(part, in);
    transform_in_place(part, placement);
    return part;
}

ConvexPart make_cylinder(float radius, float half_height, int segments, const glm::mat4& placement,
                         const glm::vec4& color) {
    segments = std::max(segments, 3);
    ConvexPart part;
    part.vertices.reserve(size_t(segments) * 4);
    part.indices.reserve(size_t(segments) * 12);
    for (int i = 0; i < segments; ++i) {
        const glm::vec3 p = ring_point(radius, 0.0f, i, segments);
        const glm::vec3 n = glm::normalize(p);
        part.vertices.push_back({p + glm::vec3(0, -half_height, 0), n, color});
        part.vertices.push_back({p + glm::vec3(0, half_height, 0), n, color});
    }
    for (int i = 0; i < segments; ++i) {
        const uint32_t b0 = uint32_t(2 * i), t0 = b0 + 1;
        const uint32_t b1 = uint32_t(2 * ((i + 1) % segments)), t1 = b1 + 1;
        part.indices.insert(part.indices.end(), {b0, t0, b1, b1, t0, t1});
    }
    add_disc(part, radius, half_height, segments, 1.0f, color);
    add_disc(part, radius, -half_height, segments, -1.0f, color);
    return finish(std::move(part), placement);
}

ConvexPart make_cone(float radius, float half_height, int segments, const glm::mat4& placement,
                     const glm::vec4& color) {
    segments = std::max(segments, 3);
    ConvexPart part;
    const float height = 2.0f * half_height;
    auto side_normal = [&](float a) {
        return glm::normalize(glm::vec3(height * std::cos(a), radius, height * std::sin(a)));
    };
    // The apex is duplicated per segment: a single apex normal would point straight up.
    for (int i = 0; i < segments; ++i) {
        const float a = kTau * float(i) / float(segments);
        const float mid = kTau * (float(i) + 0.5f) / float(segments);
        part.vertices.push_back(
            {ring_point(radius, -half_height, i, segments), side_normal(a), color});
        part.vertices.push_back({{0, half_height, 0}, side_normal(mid), color});
    }
    for (int i = 0; i < segments; ++i) {
        const uint32_t b0 = uint32_t(2 * i), apex = b0 + 1;
        const uint32_t b1 = uint32_t(2 * ((i + 1) % segments));
        part.indices.insert(part.indices.end(), {b0, apex, b1});
    }
    add_disc(part, radius, -half_height, segments, -1.0f, color);
    return finish(std::move(part), placement);
}

ConvexPart make_sphere(float radius, int rings, int segments, const glm::mat4& placement,
                       const glm::vec4& color) {
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    ConvexPart part;
    part.vertices.reserve(size_t(rings - 1) * size_t(segments) + 2);
    part.indices.reserve(size_t(rings - 1) * size_t(segments) * 6);
    part.vertices.push_back({{0, radius, 0}, {0, 1, 0}, color});
    for (int r = 1; r < rings; ++r) {
        const float polar = kTau * 0.5f * float(r) / float(rings);
        const float y = std::cos(polar), s = std::sin(polar);
        for (int i = 0; i < segments; ++i) {
            const float a = kTau * float(i) / float(segments);
            const glm::vec3 n(s * std::cos(a), y, s * std::sin(a));
            part.vertices.push_back({n * radius, n, color});
        }
    }
    const uint32_t south = uint32_t(part.vertices.size());
    part.vertices.push_back({{0, -radius, 0}, {0, -1, 0}, color});

    auto ring_vertex = [&](int r, int i) {
        return uint32_t(1 + (r - 1) * segments + (i % segments));
    };
    for (int i = 0; i < segments; ++i) {
        part.indices.insert(part.indices.end(), {0u, ring_vertex(1, i), ring_vertex(1, i + 1)});
        part.indices.insert(part.indices.end(),
                            {south, ring_vertex(rings - 1, i), ring_vertex(rings - 1, i + 1)});
    }
    for (int r = 1; r + 1 < rings; ++r) {
        for (int i = 0; i < segments; ++i) {
            const uint32_t a = ring_vertex(r, i), b = ring_vertex(r, i + 1);
            const uint32_t c = ring_vertex(r + 1, i), d = ring_vertex(r + 1, i + 1);
            part.indices.insert(part.indices.end(), {a, c, b, b, c, d});
        }
    }
    return finish(std::move(part), placement);
}

}  // namespace gh
