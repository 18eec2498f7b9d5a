/*
 * Checks the basic mesh operations: the test for a closed surface, the measures summed over parts,
 * transforms, appending and colouring. The tests start from small solids with known numbers,
 * mostly a box of volume 1, then damage, move or combine them and compare the result with values
 * worked out by hand. Volume is signed by the triangles' winding, so it also shows whether a
 * surface faces outwards. A mesh is a list of parts, and the tests change single parts to see that
 * the whole mesh follows.
 */
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/mesh.h"
#include "platform/mesh/primitives.h"

namespace gh {
namespace {

const glm::vec4 kRed(1.0f, 0.0f, 0.0f, 1.0f);

// The argument is the half extent, so the sides are 1 long and the volume is 1. Each face has its
// own four corners, which makes 24 vertices and 12 triangles.
ConvexPart unit_box() {
    return make_box(glm::vec3(0.5f), glm::mat4(1.0f), kRed);
}

TEST(MeshClosed, DetectsBrokenSurfaces) {
    struct Case {
        std::string name;
        std::function<void(ConvexPart&)> damage;
        bool closed;
    };
    // A vertex moved by 1e-3 no longer meets its copies on the neighbouring faces, which opens a
    // gap. A flipped triangle leaves no gap but runs along its edges in the same direction as its
    // neighbours. Index 999 lies far beyond the 24 vertices and has to be refused.
    const Case cases[] = {
        {"untouched", [](ConvexPart&) {}, true},
        // Flat faces repeat corners; welding within the tolerance still joins them.
        {"jitter inside tolerance",
         [](ConvexPart& p) { p.vertices[0].position += glm::vec3(2e-7f, 0.0f, 0.0f); }, true},
        {"gap beyond tolerance",
         [](ConvexPart& p) { p.vertices[0].position += glm::vec3(1e-3f, 0.0f, 0.0f); }, false},
        {"missing triangle", [](ConvexPart& p) { p.indices.resize(p.indices.size() - 3); }, false},
        {"flipped triangle", [](ConvexPart& p) { std::swap(p.indices[0], p.indices[1]); }, false},
        {"doubled triangle",
         [](ConvexPart& p) {
             p.indices.insert(p.indices.end(), p.indices.begin(), p.indices.begin() + 3);
         },
         false},
        {"index out of range", [](ConvexPart& p) { p.indices[4] = 999; }, false},
        {"ragged index count", [](ConvexPart& p) { p.indices.push_back(0); }, false},
        {"empty", [](ConvexPart& p) { p = ConvexPart{}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh box for each case keeps one case's damage out of the next.
        ConvexPart part = unit_box();
        c.damage(part);
        EXPECT_EQ(is_closed(part), c.closed);
    }
}

TEST(MeshClosed, MeshNeedsEveryPartClosed) {
    Mesh mesh;
    // A mesh without parts counts as not closed, just like an empty part.
    EXPECT_FALSE(is_closed(mesh));
    mesh.parts.push_back(unit_box());
    mesh.parts.push_back(make_sphere(1.0f, 6, 8, glm::mat4(1.0f), kRed));
    EXPECT_TRUE(is_closed(mesh));
    // Three indices are one triangle, so the sphere now has a hole; the box is still whole, but
    // one open part is enough.
    mesh.parts[1].indices.resize(mesh.parts[1].indices.size() - 3);
    EXPECT_FALSE(is_closed(mesh));
}

TEST(MeshMeasures, SumOverParts) {
    Mesh mesh;
    mesh.parts.push_back(make_box({1.0f, 1.0f, 1.0f}, glm::mat4(1.0f), kRed));  // volume 8
    mesh.parts.push_back(
        make_box({0.5f, 0.5f, 0.5f}, glm::translate(glm::mat4(1.0f), {9.0f, 0.0f, 0.0f}), kRed));
    // Two boxes of 12 triangles and 24 vertices each.
    EXPECT_EQ(triangle_count(mesh), 24u);
    EXPECT_EQ(vertex_count(mesh), 48u);
    EXPECT_NEAR(signed_volume(mesh), 9.0, 1e-6);
    // Mass-weighted: 8 at x=0 and 1 at x=9.
    EXPECT_NEAR(centroid(mesh).x, 1.0f, 1e-5f);
    // The small box reaches from 8.5 to 9.5 in x and sets only that upper limit; the big box sets
    // the others.
    const Bounds b = bounds(mesh);
    EXPECT_EQ(b.min, glm::vec3(-1.0f));
    EXPECT_EQ(b.max, glm::vec3(9.5f, 1.0f, 1.0f));
    EXPECT_TRUE(bounds(Mesh{}).empty());
    EXPECT_EQ(signed_volume(Mesh{}), 0.0);
}

TEST(MeshMeasures, InsideOutPartHasNegativeVolume) {
    ConvexPart part = unit_box();
    // Exchanging two corners turns a triangle's winding round, which changes the sign of its share
    // of the volume.
    for (size_t t = 0; t < part.indices.size(); t += 3)
        std::swap(part.indices[t + 1], part.indices[t + 2]);
    EXPECT_NEAR(signed_volume(part), -1.0, 1e-6);
}

TEST(MeshTransform, MovesPositionsNormalsAndKeepsWinding) {
    Mesh mesh;
    mesh.parts.push_back(unit_box());
    // glm takes the values column by column, so the second row as written is the y column and its
    // 0.8 adds to x. The determinant stays 1.
    const glm::mat4 shear = glm::mat4(1.0f, 0.0f, 0.0f, 0.0f,  //
                                      0.8f, 1.0f, 0.0f, 0.0f,  // x += 0.8 y
                                      0.0f, 0.0f, 1.0f, 0.0f,  //
                                      0.0f, 0.0f, 0.0f, 1.0f);
    // The determinant is -2: the negative scale turns the surface inside out unless transform()
    // also reverses the triangles.
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), {1.0f, -2.0f, 1.0f});
    for (const glm::mat4& m : {shear, mirror}) {
        const Mesh moved = transform(mesh, m);
        const double det = double(glm::determinant(glm::mat3(m)));
        EXPECT_TRUE(is_closed(moved));
        // The box has volume 1, so the expected volume is the size of the determinant, 1 for the
        // shear and 2 for the mirror. Without the absolute value an inside-out result would pass.
        EXPECT_NEAR(signed_volume(moved), std::abs(det), 1e-5);
        const glm::vec3 c = centroid(moved);
        for (const MeshVertex& v : moved.parts[0].vertices) {
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
            // On a box every corner copy lies on its face's plane, which faces away from c.
            EXPECT_GT(glm::dot(v.normal, v.position - c), 0.1f);
        }
    }
}

TEST(MeshHelpers, AppendAndSetColor) {
    Mesh a, b;
    a.parts.push_back(unit_box());
    b.parts.push_back(unit_box());
    b.parts.push_back(unit_box());
    append(a, b);
    EXPECT_EQ(a.parts.size(), 3u);
    // The first append copied, so b still has its two parts to hand over here: 1 + 2 + 2 = 5.
    append(a, std::move(b));
    EXPECT_EQ(a.parts.size(), 5u);
    const glm::vec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
    set_color(a.parts[0], blue);
    for (const MeshVertex& v : a.parts[0].vertices)
        EXPECT_EQ(v.color, blue);
    // The appended parts hold their own vertices, so colouring the first leaves them red.
    EXPECT_EQ(a.parts[1].vertices[0].color, kRed);
}

}  // namespace
}  // namespace gh
