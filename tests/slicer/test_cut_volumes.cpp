// The volumes a cut gives alongside its pieces: the same pieces as a plain cut, each side's
// volume that of its pieces to the last bit, the two adding up to the whole, on clean cuts and on
// the careful paths (vertices on the plane, faces edge-on, a flat triangle, nothing on one side).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/mesh.h"
#include "platform/mesh/primitives.h"
#include "platform/slicer/mesh_cut.h"
#include "tests/slicer/shapes.h"

namespace gh {
namespace {

using test::kCap;
using test::single;

const glm::vec4 kBody(0.8f, 0.5f, 0.2f, 1.0f);

bool same_parts(const Mesh& a, const Mesh& b) {
    if (a.parts.size() != b.parts.size()) return false;
    for (size_t i = 0; i < a.parts.size(); ++i) {
        const ConvexPart &p = a.parts[i], &q = b.parts[i];
        if (p.indices != q.indices || p.vertices.size() != q.vertices.size()) return false;
        if (std::memcmp(p.vertices.data(), q.vertices.data(),
                        p.vertices.size() * sizeof(MeshVertex)) != 0)
            return false;
    }
    return true;
}

// A side's volume summed the way pieces have always had it (each part against its first vertex,
// float sums over runs of 256 triangles, the runs in double): replays depend on every bit of
// the mass shares made from it.
double reference_volume(const Mesh& side) {
    double total = 0.0;
    for (const ConvexPart& part : side.parts) {
        if (part.vertices.empty()) continue;
        const glm::vec3 ref = part.vertices[0].position;
        const size_t n = part.indices.size() / 3 * 3;
        for (size_t first = 0; first < n; first += 3 * 256) {
            float sum = 0.0f;
            for (size_t i = first; i < std::min(n, first + 3 * 256); i += 3) {
                const glm::vec3 a = part.vertices[part.indices[i]].position - ref;
                const glm::vec3 b = part.vertices[part.indices[i + 1]].position - ref;
                const glm::vec3 c = part.vertices[part.indices[i + 2]].position - ref;
                sum += glm::dot(a, glm::cross(b, c));
            }
            total += double(sum);
        }
    }
    return std::abs(total) / 6.0;
}

// Every check of a cut with volumes against the plain cut and the pieces themselves.
void expect_volumes_right(const Mesh& mesh, const CutPlane& plane) {
    SideVolumes v;
    const CutResult with = cut_mesh(mesh, plane, kCap, v);
    const CutResult plain = cut_mesh(mesh, plane, kCap);
    EXPECT_EQ(with.cut, plain.cut);
    EXPECT_TRUE(same_parts(with.front, plain.front));
    EXPECT_TRUE(same_parts(with.back, plain.back));
    EXPECT_EQ(with.front_source, plain.front_source);
    EXPECT_EQ(with.back_source, plain.back_source);

    EXPECT_EQ(v.front, reference_volume(with.front));
    EXPECT_EQ(v.back, reference_volume(with.back));

    const double whole = std::abs(signed_volume(mesh));
    const double front = std::abs(signed_volume(with.front));
    const double back = std::abs(signed_volume(with.back));
    EXPECT_NEAR(v.front, front, 1e-4 * (whole + 1e-6));
    EXPECT_NEAR(v.back, back, 1e-4 * (whole + 1e-6));
    EXPECT_NEAR(v.front + v.back, whole, 1e-4 * whole);
    if (with.front.parts.empty()) {
        EXPECT_EQ(v.front, 0.0);
    }
    if (with.back.parts.empty()) {
        EXPECT_EQ(v.back, 0.0);
    }
    for (const Mesh* side : {&with.front, &with.back})
        for (const ConvexPart& p : side->parts)
            EXPECT_TRUE(is_closed(p));
    if (!with.cut) return;
    const float tol = glm::length(bounds(mesh).size()) * 1e-4f;
    for (const ConvexPart& p : with.front.parts)
        for (const MeshVertex& x : p.vertices)
            EXPECT_GE(plane.signed_distance(x.position), -tol);
    for (const ConvexPart& p : with.back.parts)
        for (const MeshVertex& x : p.vertices)
            EXPECT_LE(plane.signed_distance(x.position), tol);
}

TEST(CutVolumes, CleanAndCarefulCutsAndUncutSides) {
    const ConvexPart ball = make_sphere(1.0f, 16, 32, glm::mat4(1.0f), kBody);
    // A ring of the sphere lies exactly in a level plane at its own height.
    const float ring_y = ball.vertices[1 + 5 * 32].position.y;
    const Mesh box = single(make_box(glm::vec3(1.0f), glm::mat4(1.0f), kBody));

    // A box with a flat triangle (two corners the same) in its list: it adds no volume.
    ConvexPart flat = make_box(glm::vec3(1.0f), glm::mat4(1.0f), kBody);
    flat.indices.insert(flat.indices.end(), {flat.indices[0], flat.indices[0], flat.indices[1]});

    // Fine enough that each side sums many runs, whole groups of them and a short last one;
    // shuffled, the sides alternate from one triangle to the next.
    const Mesh fine = single(make_sphere(1.0f, 50, 100, glm::mat4(1.0f), kBody));
    Mesh shuffled = fine;
    {
        std::vector<uint32_t>& idx = shuffled.parts[0].indices;
        std::vector<uint32_t> order(idx.size() / 3);
        for (size_t t = 0; t < order.size(); ++t)
            order[t] = uint32_t(t);
        std::shuffle(order.begin(), order.end(), std::mt19937(3));
        std::vector<uint32_t> out;
        for (const uint32_t t : order)
            out.insert(out.end(), idx.begin() + 3 * t, idx.begin() + 3 * t + 3);
        idx = out;
    }

    Mesh parts;  // some parts wholly on a side, some split
    for (int i = 0; i < 6; ++i)
        parts.parts.push_back(make_sphere(
            0.4f, 8, 12, glm::translate(glm::mat4(1.0f), {float(i) - 2.5f, 0.0f, 0.0f}), kBody));

    struct Case {
        std::string name;
        Mesh mesh;
        CutPlane plane;
    };
    const Case cases[] = {
        {"sphere, clean", single(ball),
         plane_from_point_normal({0.1f, 0.0f, 0.0f}, {1.0f, 0.3f, 0.1f})},
        {"sphere, a ring on the plane", single(ball), {{0.0f, 1.0f, 0.0f}, ring_y}},
        {"box, a face on the plane", box, {{1.0f, 0.0f, 0.0f}, 1.0f}},
        {"box, through two edges", box, plane_from_point_normal({0, 0, 0}, {1.0f, 1.0f, 0.0f})},
        {"box, through two corners", box, plane_from_point_normal({0, 0, 0}, {1.0f, 1.0f, 1.0f})},
        {"box, touching one corner", box,
         plane_from_point_normal({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f})},
        {"box, missed", box, {{0.0f, 1.0f, 0.0f}, 5.0f}},
        {"box, zero plane", box, {{0.0f, 0.0f, 0.0f}, 0.0f}},
        {"box with a flat triangle", single(flat),
         plane_from_point_normal({0.2f, 0.0f, 0.0f}, {1.0f, 0.2f, 0.0f})},
        {"fine sphere", fine, plane_from_point_normal({0.1f, 0.0f, 0.0f}, {1.0f, 0.3f, 0.1f})},
        {"fine sphere, off centre", fine, {{0.0f, 1.0f, 0.0f}, 0.6f}},
        {"fine sphere, shuffled", shuffled,
         plane_from_point_normal({0.0f, 0.2f, 0.0f}, {0.3f, 1.0f, -0.2f})},
        {"six parts", parts, plane_from_point_normal({-0.3f, 0.0f, 0.0f}, {1.0f, 0.1f, 0.0f})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_volumes_right(c.mesh, c.plane);
    }
}

TEST(CutVolumes, RandomPlanesThroughRandomParts) {
    std::mt19937 rng(20261226);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        Mesh mesh;
        const int count = std::uniform_int_distribution<int>(1, 3)(rng);
        for (int k = 0; k < count; ++k)
            mesh.parts.push_back(test::random_part(rng, 1.0f));
        const CutPlane plane = test::random_plane_through(rng, bounds(mesh));
        expect_volumes_right(mesh, plane);
    }
}

}  // namespace
}  // namespace gh
