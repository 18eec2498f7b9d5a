/*
 * Tests cut_mesh by building meshes of convex parts, cutting them with a plane and checking the
 * two sides that come back. Points with a positive signed distance to the plane belong to the
 * front side, the others to the back, and the faces that close a cut carry a cap colour. The exact
 * cases use a 2x2x2 cube whose volumes can be worked out by hand. The others draw parts and planes
 * from generators with fixed seeds, so a failing case comes up again on the next run.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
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

// Must differ from kCap, because cap_triangles tells cut faces from the original surface by colour
// alone.
const glm::vec4 kWood(0.8f, 0.5f, 0.2f, 1.0f);

// One box with corners at plus and minus 1: edges are 2 long, each face has area 4 and the volume
// is 8. The expected volumes in the tests build on these numbers.
Mesh cube() {
    return single(make_box(glm::vec3(1.0f), glm::mat4(1.0f), kWood));
}

// Looks at the first corner of each triangle only, so the count is right as long as no surface
// triangle starts with a cap vertex. The colour comparison is exact: cap colours must come through
// the cut without any rounding.
size_t cap_triangles(const Mesh& mesh) {
    size_t n = 0;
    for (const ConvexPart& p : mesh.parts)
        for (size_t t = 0; t < p.indices.size(); t += 3)
            n += p.vertices[p.indices[t]].color == kCap;
    return n;
}

// The allowed error scales with the mesh: for the cube of volume 8 it is 0.0008. The absolute
// value keeps the tolerance positive even if the signed volume is negative.
void expect_volume_kept(const Mesh& before, const CutResult& r) {
    const double v0 = signed_volume(before);
    EXPECT_NEAR(signed_volume(r.front) + signed_volume(r.back), v0, std::abs(v0) * 1e-4);
}

TEST(MeshCut, CubeThroughTheMiddle) {
    const CutPlane plane{{0.0f, 1.0f, 0.0f}, 0.25f};
    const CutResult r = cut_mesh(cube(), plane, kCap);
    ASSERT_TRUE(r.cut);
    ASSERT_EQ(r.front.parts.size(), 1u);
    ASSERT_EQ(r.back.parts.size(), 1u);
    // The plane is y = 0.25 and the cube spans y from -1 to 1, so the front is 0.75 high and the
    // back 1.25. With a cross-section of 4 that gives 3 and 5, which add up to 8.
    EXPECT_NEAR(signed_volume(r.front), 4.0 * 0.75, 1e-5);
    EXPECT_NEAR(signed_volume(r.back), 4.0 * 1.25, 1e-5);
    EXPECT_NEAR(bounds(r.front).min.y, 0.25f, 1e-6f);
    EXPECT_NEAR(bounds(r.back).max.y, 0.25f, 1e-6f);
    EXPECT_GT(cap_triangles(r.front), 0u);
    // Both caps close the same cross-section, so they need equally many triangles.
    EXPECT_EQ(cap_triangles(r.front), cap_triangles(r.back));
    test::expect_valid_pieces(r.front, &plane, true);
    test::expect_valid_pieces(r.back, &plane, false);
}

TEST(MeshCut, PlanesThroughCornersEdgesAndDiagonals) {
    // These factors give the diagonal normals unit length: (r2, -r2, 0) and (r3, r3, r3). The
    // offsets can then be read as distances from the origin.
    const float r2 = std::sqrt(0.5f), r3 = std::sqrt(1.0f / 3.0f);
    struct Case {
        std::string name;
        CutPlane plane;
        double front_volume;  // of the 2x2x2 cube
    };
    // Planes through the centre halve the volume of 8. For x + y + z = 1, dividing by the square
    // root of 3 gives the offset r3, and the tetrahedron cut off has three perpendicular edges of
    // length 2, so its volume is 2 * 2 * 2 / 6 = 4/3.
    const Case cases[] = {
        {"through two opposite edges", {{r2, -r2, 0.0f}, 0.0f}, 4.0},
        {"through a face diagonal and the centre", {{r2, 0.0f, r2}, 0.0f}, 4.0},
        {"hexagon through edge midpoints", {{r3, r3, r3}, 0.0f}, 4.0},
        // x + y + z = 1 passes through three corners and cuts off the tetrahedron at (1,1,1).
        {"through three corners", {{r3, r3, r3}, r3}, 4.0 / 3.0},
        {"axis plane through box edges", {{1.0f, 0.0f, 0.0f}, 0.0f}, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CutResult r = cut_mesh(cube(), c.plane, kCap);
        ASSERT_TRUE(r.cut);
        test::expect_valid_pieces(r.front, &c.plane, true);
        test::expect_valid_pieces(r.back, &c.plane, false);
        expect_volume_kept(cube(), r);
        EXPECT_NEAR(signed_volume(r.front), c.front_volume, 1e-4);
    }
}

TEST(MeshCut, PlanesThatMissOrGrazeCutNothing) {
    struct Case {
        std::string name;
        CutPlane plane;
        bool in_front;
    };
    // A part that only touches the plane goes to the side where the rest of it lies. With normal
    // (0, -1, 0) and offset -1 the distance is 1 - y, which is zero or more all over the cube, so
    // it lands in front. In the sliver case the top corners are a mere 1e-6 above the plane and
    // count as lying on it.
    const Case cases[] = {
        {"far above", {{0.0f, 1.0f, 0.0f}, 5.0f}, false},
        {"far below", {{0.0f, 1.0f, 0.0f}, -5.0f}, true},
        {"on the top face", {{0.0f, 1.0f, 0.0f}, 1.0f}, false},
        {"on the top face, flipped", {{0.0f, -1.0f, 0.0f}, -1.0f}, true},
        {"a sliver below the top face", {{0.0f, 1.0f, 0.0f}, 1.0f - 1e-6f}, false},
        {"touching one corner", {glm::normalize(glm::vec3(1.0f)), std::sqrt(3.0f)}, false},
    };
    const Mesh mesh = cube();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CutResult r = cut_mesh(mesh, c.plane, kCap);
        EXPECT_FALSE(r.cut);
        const Mesh& got = c.in_front ? r.front : r.back;
        const Mesh& empty = c.in_front ? r.back : r.front;
        EXPECT_TRUE(empty.parts.empty());
        ASSERT_EQ(got.parts.size(), 1u);
        // An uncut part must come through as it was, with the same triangles in the same order.
        // The volume is therefore compared exactly below, without a tolerance.
        EXPECT_EQ(got.parts[0].indices, mesh.parts[0].indices);
        EXPECT_EQ(got.parts[0].vertices.size(), mesh.parts[0].vertices.size());
        EXPECT_EQ(signed_volume(got), signed_volume(mesh));
    }
}

// A plane with a zero normal or a NaN has no sides. The rule for such planes is that the whole
// mesh comes back in front and the back stays empty.
TEST(MeshCut, BadPlanesCutNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CutPlane planes[] = {
        {{0.0f, 0.0f, 0.0f}, 0.0f},
        {{0.0f, 0.0f, 0.0f}, 0.5f},
        {{nan, 1.0f, 0.0f}, 0.0f},
        {{0.0f, 1.0f, 0.0f}, nan},
    };
    for (const CutPlane& p : planes) {
        const CutResult r = cut_mesh(cube(), p, kCap);
        EXPECT_FALSE(r.cut);
        EXPECT_EQ(r.front.parts.size(), 1u);
        EXPECT_TRUE(r.back.parts.empty());
    }
    // Here the plane is fine and the mesh has no parts, so both sides must come back empty.
    const CutResult empty = cut_mesh(Mesh{}, {{0.0f, 1.0f, 0.0f}, 0.0f}, kCap);
    EXPECT_FALSE(empty.cut);
    EXPECT_TRUE(empty.front.parts.empty() && empty.back.parts.empty());
}

// The plane 2y = 1 means y = 0.5, leaving a front of 4 * 0.5 = 2. Normal and offset have to be
// divided together: scaling the normal alone would put the plane at y = 1, on the top face, and
// nothing would be cut.
TEST(MeshCut, UnnormalisedPlaneIsRescaled) {
    const CutResult a = cut_mesh(cube(), {{0.0f, 2.0f, 0.0f}, 1.0f}, kCap);
    ASSERT_TRUE(a.cut);
    EXPECT_NEAR(signed_volume(a.front), 4.0 * 0.5, 1e-5);
    EXPECT_NEAR(bounds(a.front).min.y, 0.5f, 1e-6f);
}

TEST(MeshCut, NewVerticesInterpolateNormalsAndColours) {
    // Colour linear in position: interpolated colours must match it at the new points.
    ConvexPart sphere = make_sphere(1.0f, 12, 24, glm::mat4(1.0f), kWood);
    // For example, position (0, 1, 0) gets (0.75, 1, 0.5, 1). As the function is linear, the
    // colour halfway along an edge equals the mean of the colours at its ends, and likewise for
    // any other fraction.
    auto colour_at = [](const glm::vec3& p) {
        return glm::vec4(0.75f + 0.25f * p.x, 0.5f + 0.5f * p.y, 0.5f + 0.5f * p.z, 1.0f);
    };
    for (MeshVertex& v : sphere.vertices)
        v.color = colour_at(v.position);
    const CutPlane plane = plane_from_point_normal({0.1f, 0.2f, -0.1f}, {1.0f, 2.0f, 0.5f});
    const CutResult r = cut_mesh(single(sphere), plane, kCap);
    ASSERT_TRUE(r.cut);
    size_t fresh = 0;
    for (const Mesh* side : {&r.front, &r.back}) {
        for (const MeshVertex& v : side->parts.at(0).vertices) {
            // Cap vertices have one flat colour and the normal of the cut, so neither the colour
            // formula nor the radial check applies to them.
            if (v.color == kCap) continue;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(v.color[k], colour_at(v.position)[k], 1e-5f);
            // Smooth sphere normals stay close to radial, also at the new points.
            EXPECT_GT(glm::dot(v.normal, glm::normalize(v.position)), 0.99f);
            // Counts surface vertices lying on the plane, which is where the cut puts its new
            // points.
            fresh += std::abs(plane.signed_distance(v.position)) < 1e-5f;
        }
    }
    // Without this the loop could pass having looked at no vertex on the cut.
    EXPECT_GT(fresh, 0u);
}

TEST(MeshCut, RandomPlanesThroughRandomParts) {
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Odd seeds: sheared parts; even seeds: rigid ones whose normals must match the faces.
        const bool rigid = seed % 2 == 0;
        // Part and plane come from the same generator, so the order of these draws matters:
        // swapping them would change the case behind each seed.
        const Mesh mesh = single(test::random_part(rng, 1.0f, rigid));
        const CutPlane plane = test::random_plane_through(rng, bounds(mesh));
        const CutResult r = cut_mesh(mesh, plane, kCap);
        expect_volume_kept(mesh, r);
        const test::PieceChecks checks{kCap, rigid};
        test::expect_valid_pieces(r.front, &plane, true, checks);
        test::expect_valid_pieces(r.back, &plane, false, checks);
        for (const ConvexPart& p : r.front.parts)
            test::expect_inside(p, mesh.parts[0], plane, true);
        for (const ConvexPart& p : r.back.parts)
            test::expect_inside(p, mesh.parts[0], plane, false);
        // A cut is not demanded for every seed. When there is none, the volume and piece checks
        // above still apply to the part that was left whole.
        if (r.cut) {
            ASSERT_EQ(r.front.parts.size(), 1u);
            ASSERT_EQ(r.back.parts.size(), 1u);
            EXPECT_GT(cap_triangles(r.front), 0u);
            EXPECT_GT(cap_triangles(r.back), 0u);
        }
        // A fatal assertion inside a helper returns from that helper only. This check ends the
        // test at the first bad seed instead of repeating the failure for hundreds more.
        if (HasFatalFailure()) return;
    }
}

TEST(MeshCut, RandomPlanesThroughMultiPartMeshes) {
    size_t split_total = 0, whole_total = 0;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The multiplier keeps these seeds clear of the 1 to 400 used by the single-part test.
        std::mt19937 rng(seed * 7919u);
        Mesh mesh;
        const int parts = std::uniform_int_distribution<int>(2, 6)(rng);
        for (int i = 0; i < parts; ++i)
            mesh.parts.push_back(test::random_part(rng, 2.5f));
        const CutPlane plane = test::random_plane_through(rng, bounds(mesh));
        const CutResult r = cut_mesh(mesh, plane, kCap);
        expect_volume_kept(mesh, r);
        test::expect_valid_pieces(r.front, &plane, true);
        test::expect_valid_pieces(r.back, &plane, false);
        // Each split part adds one piece; every part lands somewhere.
        const size_t pieces = r.front.parts.size() + r.back.parts.size();
        // Must stay ahead of the subtraction: the sizes are unsigned, so a lost part would wrap
        // round to a huge split count.
        ASSERT_GE(pieces, mesh.parts.size());
        // For example, 5 parts that come back as 7 pieces mean 2 were split and 3 stayed whole.
        const size_t split = pieces - mesh.parts.size();
        EXPECT_EQ(r.cut, split > 0);
        split_total += split;
        whole_total += mesh.parts.size() - split;
        // Parts that stayed whole are covered too: a part sent to the wrong side would have
        // vertices far beyond the small slack allowed here.
        for (const ConvexPart& p : r.front.parts)
            for (const MeshVertex& v : p.vertices)
                ASSERT_GE(plane.signed_distance(v.position), -1e-4f);
        for (const ConvexPart& p : r.back.parts)
            for (const MeshVertex& v : p.vertices)
                ASSERT_LE(plane.signed_distance(v.position), 1e-4f);
        if (HasFatalFailure()) return;
    }
    // The table must exercise both paths.
    EXPECT_GT(split_total, 50u);
    EXPECT_GT(whole_total, 50u);
}

TEST(MeshCut, PiecesOfPiecesStayValid) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed * 104729u);
        Mesh mesh = single(test::random_part(rng));
        const double v0 = signed_volume(mesh);
        std::vector<ConvexPart> pieces = mesh.parts;
        for (int generation = 1; generation <= 4; ++generation) {
            // Each generation has its own cap colour, with green going from 0.2 to 0.8, so the
            // newest cap can be told from the older ones, which are ordinary surface by then.
            const glm::vec4 cap(0.0f, 0.2f * float(generation), 1.0f, 1.0f);
            std::vector<ConvexPart> next;
            for (const ConvexPart& piece : pieces) {
                const Mesh m = single(piece);
                const CutPlane plane = test::random_plane_through(rng, bounds(m));
                const CutResult r = cut_mesh(m, plane, cap);
                test::expect_valid_pieces(r.front, &plane, true, {cap});
                test::expect_valid_pieces(r.back, &plane, false, {cap});
                for (const ConvexPart& p : r.front.parts)
                    test::expect_inside(p, piece, plane, true);
                for (const ConvexPart& p : r.back.parts)
                    test::expect_inside(p, piece, plane, false);
                if (HasFatalFailure()) return;
                // A piece the plane did not split adds one entry, since its other side is empty.
                for (const Mesh* side : {&r.front, &r.back})
                    next.insert(next.end(), side->parts.begin(), side->parts.end());
            }
            pieces = std::move(next);
        }
        // Four generations give at most 2 * 2 * 2 * 2 = 16 pieces. Asking for more than 8 allows
        // some cuts to leave a piece whole but still needs the fourth generation to split
        // something.
        EXPECT_GT(pieces.size(), 8u);
        double total = 0.0;
        for (const ConvexPart& p : pieces)
            total += signed_volume(p);
        // The sum is compared with the first part, not with the previous generation, so small
        // losses cannot build up unnoticed over the four rounds.
        EXPECT_NEAR(total, v0, v0 * 1e-4);
    }
}

TEST(MeshCut, FineSphereAcrossManyPlanes) {
    // The benchmark's shape: a smooth, shared-vertex sphere of ~10k triangles.
    const Mesh mesh = single(make_sphere(1.0f, 50, 100, glm::mat4(1.0f), kWood));
    std::mt19937 rng(42);
    for (int i = 0; i < 10; ++i) {
        const glm::vec3 n = test::random_unit(rng);
        const CutPlane plane = plane_from_point_normal(test::random_offset(rng, 0.9f), n);
        const CutResult r = cut_mesh(mesh, plane, kCap);
        ASSERT_TRUE(r.cut);
        EXPECT_TRUE(is_closed(r.front));
        EXPECT_TRUE(is_closed(r.back));
        expect_volume_kept(mesh, r);
        // Bounds the growth: a mesh of about 10,000 triangles may gain fewer than 2,000 from split
        // triangles and both caps together.
        EXPECT_LT(triangle_count(r.front) + triangle_count(r.back), triangle_count(mesh) + 2000);
    }
}

// Triangles wholly on one side go to it as they are, in their order, ahead of everything the
// cut makes, with each corner renumbered to its rank among that side's original vertices.
// Checked against that plain rule on parts of every size (so every count of triangles left over
// after whole runs of them), with the triangle order shuffled so sides alternate often.
TEST(MeshCut, WholeTrianglesKeepTheirOrderAheadOfTheCut) {
    std::mt19937 rng(7);
    int checked = 0;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // Every tenth case is a sphere, growing from 6 by 12 at i = 0 to 35 by 70 at i = 290.
        ConvexPart part = i % 10 == 0 ? make_sphere(1.0f, 6 + i / 10, 12 + i / 5,
                                                    test::random_affine(rng, 0.5f), kWood)
                                      : test::random_part(rng, 0.5f);
        // Two cases in three are shuffled. Whole triangles move and their three corners keep their
        // order, so the winding and the shape stay the same.
        if (i % 3 != 0) {
            const size_t n = part.indices.size() / 3;
            std::vector<uint32_t> order(n);
            for (size_t t = 0; t < n; ++t)
                order[t] = uint32_t(t);
            std::shuffle(order.begin(), order.end(), rng);
            std::vector<uint32_t> shuffled;
            for (const uint32_t t : order)
                shuffled.insert(shuffled.end(), part.indices.begin() + 3 * t,
                                part.indices.begin() + 3 * t + 3);
            part.indices = shuffled;
        }
        const Mesh mesh = single(part);
        const CutPlane plane = test::random_plane_through(rng, bounds(mesh));

        // The rule holds where no vertex is near enough to the plane to count as on it.
        std::vector<float> d;
        float lo = 0.0f, hi = 0.0f, closest = 1e30f;
        for (const MeshVertex& v : part.vertices) {
            d.push_back(plane.signed_distance(v.position));
            lo = std::min(lo, d.back());
            hi = std::max(hi, d.back());
            closest = std::min(closest, std::abs(d.back()));
        }
        // For example, with distances from -0.4 to 0.6 the span is 1, and a vertex closer than
        // 0.001 skips the case.
        if (closest < 1e-3f * (hi - lo)) continue;
        std::vector<uint32_t> rank(d.size());
        uint32_t fronts = 0, backs = 0;
        // Numbers the vertices of each side separately in their original order. Distances 0.3,
        // -0.2, 0.5, -0.1 give ranks 0, 0, 1, 1, with two vertices on each side.
        for (size_t v = 0; v < d.size(); ++v)
            rank[v] = d[v] > 0.0f ? fronts++ : backs++;
        std::vector<uint32_t> front, back;
        for (size_t t = 0; t < part.indices.size(); t += 3) {
            const uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
            // A count of 1 or 2 means the plane crosses the triangle, so it belongs to neither
            // expected list.
            const int in_front = (d[a] > 0.0f) + (d[b] > 0.0f) + (d[c] > 0.0f);
            if (in_front == 3) front.insert(front.end(), {rank[a], rank[b], rank[c]});
            if (in_front == 0) back.insert(back.end(), {rank[a], rank[b], rank[c]});
        }

        const CutResult r = cut_mesh(mesh, plane, kCap);
        if (!r.cut) continue;  // a cross-section float cannot close: the part stays whole
        ASSERT_EQ(r.front.parts.size(), 1u);
        ASSERT_EQ(r.back.parts.size(), 1u);
        const std::vector<uint32_t>& fi = r.front.parts[0].indices;
        const std::vector<uint32_t>& bi = r.back.parts[0].indices;
        // These size checks must come first, as std::equal below would otherwise read past the end
        // of a shorter index list.
        ASSERT_GE(fi.size(), front.size());
        ASSERT_GE(bi.size(), back.size());
        EXPECT_TRUE(std::equal(front.begin(), front.end(), fi.begin()));
        EXPECT_TRUE(std::equal(back.begin(), back.end(), bi.begin()));
        // The rest is made by the cut: every later triangle has a corner the cut made.
        for (const auto& [indices, originals] : {std::pair{&fi, fronts}, std::pair{&bi, backs}}) {
            // The expected list holds three indices per triangle, so the loop starts on a triangle
            // boundary. Original vertices take the ranks below originals, which makes any index
            // from there on a vertex of the cut.
            const size_t whole = indices == &fi ? front.size() : back.size();
            for (size_t t = whole; t < indices->size(); t += 3)
                EXPECT_TRUE((*indices)[t] >= originals || (*indices)[t + 1] >= originals ||
                            (*indices)[t + 2] >= originals);
        }
        test::expect_valid_pieces(r.front, &plane, true);
        test::expect_valid_pieces(r.back, &plane, false);
        ++checked;
        if (HasFatalFailure()) return;
    }
    // Cases can be skipped above, so this demands that more than 200 of the 300 were really
    // compared.
    EXPECT_GT(checked, 200);
}

}  // namespace
}  // namespace gh
