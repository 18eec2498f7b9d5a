#pragma once

// Random convex parts and the checks every cut piece must pass.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/mesh.h"
#include "platform/mesh/primitives.h"
#include "platform/slicer/cut_plane.h"

namespace gh::test {

// Input colours keep red >= 0.5, so interpolation can never produce this cap colour.
inline const glm::vec4 kCap(0.0f, 0.25f, 1.0f, 1.0f);

// A mesh of the one part.
inline Mesh single(ConvexPart part) {
    Mesh m;
    m.parts.push_back(std::move(part));
    return m;
}

// Draws are sequenced one statement each: the order in which a compiler evaluates function
// arguments is its own, and the shapes must be the same whichever builds the tests.
inline float uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

inline glm::vec3 random_unit(std::mt19937& rng) {
    std::normal_distribution<float> g(0.0f, 1.0f);
    for (;;) {
        const float z = g(rng), y = g(rng), x = g(rng);
        const glm::vec3 v(x, y, z);
        const float len = glm::length(v);
        if (len > 1e-3f) return v / len;
    }
}

// Rotation, non-uniform scale, shear and translation: any affine image of a convex solid is
// convex, so primitives under these stand in for arbitrary convex parts.
// A random point within `radius` of the origin.
inline glm::vec3 random_offset(std::mt19937& rng, float radius) {
    const float r = uniform(rng, 0.0f, radius);
    return random_unit(rng) * r;
}

// A random rotation about a random axis.
inline glm::mat4 random_turn(const glm::mat4& m, std::mt19937& rng) {
    const glm::vec3 axis = random_unit(rng);
    return glm::rotate(m, uniform(rng, 0.0f, 6.2831853f), axis);
}

inline glm::mat4 random_affine(std::mt19937& rng, float spread) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), random_offset(rng, spread));
    m = random_turn(m, rng);
    glm::mat4 shear(1.0f);
    shear[1][0] = uniform(rng, -0.5f, 0.5f);
    shear[2][1] = uniform(rng, -0.5f, 0.5f);
    m = m * shear;
    return glm::scale(
        m, {uniform(rng, 0.3f, 2.0f), uniform(rng, 0.3f, 2.0f), uniform(rng, 0.3f, 2.0f)});
}

inline glm::vec4 random_colour(std::mt19937& rng) {
    return {uniform(rng, 0.5f, 1.0f), uniform(rng, 0.0f, 1.0f), uniform(rng, 0.0f, 1.0f), 1.0f};
}

// `rigid` keeps to rotation, uniform scale and translation, under which smooth vertex normals
// still agree with the faces around them.
inline ConvexPart random_part(std::mt19937& rng, float spread = 0.0f, bool rigid = false) {
    glm::mat4 m = random_affine(rng, spread);
    if (rigid) {
        m = glm::translate(glm::mat4(1.0f), random_offset(rng, spread));
        m = random_turn(m, rng);
        m = glm::scale(m, glm::vec3(uniform(rng, 0.5f, 2.0f)));
    }
    const glm::vec4 c = random_colour(rng);
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
        case 0:
            return make_box(
                {uniform(rng, 0.2f, 1.0f), uniform(rng, 0.2f, 1.0f), uniform(rng, 0.2f, 1.0f)}, m,
                c);
        case 1: {
            const int segments = std::uniform_int_distribution<int>(3, 24)(rng);
            const float half_height = uniform(rng, 0.2f, 1.0f);
            return make_cylinder(uniform(rng, 0.2f, 1.0f), half_height, segments, m, c);
        }
        case 2: {
            const int segments = std::uniform_int_distribution<int>(3, 16)(rng);
            const int rings = std::uniform_int_distribution<int>(2, 12)(rng);
            return make_sphere(uniform(rng, 0.2f, 1.0f), rings, segments, m, c);
        }
        case 3: {
            const int segments = std::uniform_int_distribution<int>(3, 24)(rng);
            const float half_height = uniform(rng, 0.2f, 1.0f);
            return make_cone(uniform(rng, 0.2f, 1.0f), half_height, segments, m, c);
        }
        default:
            return make_wedge(
                {uniform(rng, 0.2f, 1.0f), uniform(rng, 0.2f, 1.0f), uniform(rng, 0.2f, 1.0f)}, m,
                c);
    }
}

// A plane through a random point well inside the part's bounds.
inline CutPlane random_plane_through(std::mt19937& rng, const Bounds& b) {
    const glm::vec3 half = b.size() * 0.3f;
    const float z = uniform(rng, -half.z, half.z), y = uniform(rng, -half.y, half.y),
                x = uniform(rng, -half.x, half.x);
    const glm::vec3 p = b.center() + glm::vec3(x, y, z);
    const glm::vec3 n = random_unit(rng);
    return plane_from_point_normal(p, n);
}

// Height over the longest edge: the triangle's plane is known to within rounding / height.
inline bool well_shaped(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, float size) {
    const float area2 = glm::length(glm::cross(b - a, c - a));
    const float longest = std::max({glm::length(b - a), glm::length(c - b), glm::length(a - c)});
    return longest > 0.0f && area2 / longest > size * 1e-2f;
}

// Every vertex of `piece` inside `parent` (behind its well-shaped faces) and on its side.
inline void expect_inside(const ConvexPart& piece, const ConvexPart& parent, const CutPlane& plane,
                          bool front) {
    const float size = glm::length(bounds(parent).size());
    const float tol = size * 1e-5f;
    for (const MeshVertex& v : piece.vertices) {
        const float d = plane.signed_distance(v.position);
        ASSERT_TRUE(front ? d >= -tol : d <= tol) << "vertex on the wrong side: " << d;
    }
    for (size_t t = 0; t < parent.indices.size(); t += 3) {
        const glm::vec3 a = parent.vertices[parent.indices[t]].position;
        const glm::vec3 b = parent.vertices[parent.indices[t + 1]].position;
        const glm::vec3 c = parent.vertices[parent.indices[t + 2]].position;
        if (!well_shaped(a, b, c, size)) continue;
        const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        for (const MeshVertex& v : piece.vertices)
            ASSERT_LE(glm::dot(n, v.position - a), tol) << "vertex outside the parent";
    }
}

// Closed with corners joined only where their positions are equal, so a gap of a single
// rounding step shows: every edge used once in each direction, and no triangle of zero area.
inline ::testing::AssertionResult sealed(const ConvexPart& part) {
    if (part.indices.empty() || part.indices.size() % 3 != 0)
        return ::testing::AssertionFailure() << "no triangles or a ragged index list";
    std::map<std::array<float, 3>, uint32_t> ids;
    std::vector<uint32_t> weld(part.vertices.size());
    for (size_t i = 0; i < part.vertices.size(); ++i) {
        const glm::vec3 p = part.vertices[i].position + glm::vec3(0.0f);  // -0 joins +0
        weld[i] =
            ids.emplace(std::array<float, 3>{p.x, p.y, p.z}, uint32_t(ids.size())).first->second;
    }
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    for (size_t t = 0; t < part.indices.size(); t += 3) {
        const uint32_t i[3] = {part.indices[t], part.indices[t + 1], part.indices[t + 2]};
        if (std::max({i[0], i[1], i[2]}) >= part.vertices.size())
            return ::testing::AssertionFailure() << "index out of range";
        const glm::dvec3 a(part.vertices[i[0]].position), b(part.vertices[i[1]].position),
            c(part.vertices[i[2]].position);
        if (glm::cross(b - a, c - a) == glm::dvec3(0.0))
            return ::testing::AssertionFailure() << "triangle " << t / 3 << " has zero area";
        for (int e = 0; e < 3; ++e)
            ++uses[{weld[i[e]], weld[i[(e + 1) % 3]]}];
    }
    size_t unmatched = 0;
    for (const auto& [edge, n] : uses) {
        const auto back = uses.find({edge.second, edge.first});
        unmatched += n != 1 || back == uses.end() || back->second != 1;
    }
    if (unmatched > 0) return ::testing::AssertionFailure() << unmatched << " unmatched edges";
    return ::testing::AssertionSuccess();
}

// A plane as exact text, so a failing case can be pasted back into a test.
inline std::string describe(const CutPlane& p) {
    std::ostringstream out;
    out << std::hexfloat << "n = (" << p.normal.x << ", " << p.normal.y << ", " << p.normal.z
        << "), d = " << p.distance;
    return out.str();
}

struct PieceChecks {
    glm::vec4 cap = kCap;
    bool normals_match_faces = false;  // vertex normals on the same side as their triangles
};

// Closed, positive, convex, unit normals, triangles facing outward; cap triangles (and only
// they) carry the cap colour, lie in the plane and have normals facing out of the piece.
inline void expect_valid_piece(const ConvexPart& part, const CutPlane* plane, bool front,
                               const PieceChecks& checks = {}) {
    const glm::vec4& cap = checks.cap;
    auto is_cap_colour = [&](const glm::vec4& c) { return c == cap; };
    ASSERT_TRUE(is_closed(part));
    const double volume = signed_volume(part);
    ASSERT_GT(volume, 0.0);
    const Bounds b = bounds(part);
    const float size = glm::length(b.size());
    const float tol = size * 2e-5f;
    const glm::vec3 c = centroid(part);
    for (const MeshVertex& v : part.vertices)
        ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);

    for (size_t t = 0; t < part.indices.size(); t += 3) {
        const MeshVertex* v[3] = {&part.vertices[part.indices[t]],
                                  &part.vertices[part.indices[t + 1]],
                                  &part.vertices[part.indices[t + 2]]};
        const glm::vec3 a = v[0]->position;
        const glm::vec3 cr = glm::cross(v[1]->position - a, v[2]->position - a);
        const int caps =
            is_cap_colour(v[0]->color) + is_cap_colour(v[1]->color) + is_cap_colour(v[2]->color);
        ASSERT_TRUE(caps == 0 || caps == 3) << "triangle mixes cap and surface vertices";
        if (caps == 3) {
            ASSERT_NE(plane, nullptr) << "cap colour on an uncut part";
            const glm::vec3 out = front ? -plane->normal : plane->normal;
            for (const MeshVertex* x : v) {
                ASSERT_NEAR(plane->signed_distance(x->position), 0.0f, tol);
                ASSERT_NEAR(glm::dot(x->normal, out), 1.0f, 1e-5f);
            }
        }
        const float len = glm::length(cr);
        if (len < size * size * 1e-6f) continue;  // slivers have no reliable direction
        const glm::vec3 n = cr / len;
        ASSERT_GT(glm::dot(n, (a + v[1]->position + v[2]->position) / 3.0f - c), 0.0f)
            << "triangle " << t / 3 << " faces inward";
        if (checks.normals_match_faces) {
            for (const MeshVertex* x : v)
                ASSERT_GT(glm::dot(n, x->normal), 0.0f);
        }
        // Convex: every vertex lies behind every face plane. Thin triangles carry rounding in
        // their direction, so only well-shaped ones are trusted here.
        if (!well_shaped(a, v[1]->position, v[2]->position, size)) continue;
        for (const MeshVertex& q : part.vertices)
            ASSERT_LE(glm::dot(n, q.position - a), size * 1e-4f)
                << "not convex at triangle " << t / 3;
    }
}

inline void expect_valid_pieces(const Mesh& mesh, const CutPlane* plane, bool front,
                                const PieceChecks& checks = {}) {
    for (size_t i = 0; i < mesh.parts.size(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        expect_valid_piece(mesh.parts[i], plane, front, checks);
    }
}

}  // namespace gh::test
