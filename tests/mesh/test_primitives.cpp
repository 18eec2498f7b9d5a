/*
 * Checks the convex primitive builders against geometry worked out by hand. The main test crosses
 * a table of shapes with a table of placement matrices, comparing triangle count, closure, signed
 * volume, normals and colour. Volumes are stated at identity placement and scaled by the
 * placement's determinant, so a new shape needs one table row. The other tests pin extents and
 * centroids, vertex sharing, and segment counts that are too small.
 */
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/mesh.h"
#include "platform/mesh/primitives.h"

namespace gh {
namespace {

constexpr double kPi = 3.14159265358979323846;
const glm::vec4 kGrey(0.5f, 0.5f, 0.5f, 1.0f);

// Sums n triangles of area r * r * sin(2 pi / n) / 2. For r = 0.5 and n = 24 that is about 0.7765,
// against 0.7854 for the circle, so the faceted solids can be held to 1e-5.
double polygon_area(double r, int n) {
    return 0.5 * n * r * r * std::sin(2.0 * kPi / n);
}

struct PrimitiveCase {
    std::string name;
    std::function<ConvexPart(const glm::mat4&)> make;
    double volume;      // at identity placement
    double volume_tol;  // relative
    // A 24-sided cylinder has 48 triangles around and 22 per cap, 92 in all.
    size_t triangles;
};

std::vector<PrimitiveCase> primitive_cases() {
    return {
        {"box",
         [](const glm::mat4& m) {
             // Dimensions are half extents: 8 * 1 * 0.5 * 0.25 gives the volume of 1, and the
             // wedge is half of that box.
             return make_box({1.0f, 0.5f, 0.25f}, m, kGrey);
         },
         1.0, 1e-6, 12},
        {"wedge",
         [](const glm::mat4& m) {
             return make_wedge({1.0f, 0.5f, 0.25f}, m, kGrey);
         },
         0.5, 1e-6, 8},
        {"cylinder", [](const glm::mat4& m) { return make_cylinder(0.5f, 1.0f, 24, m, kGrey); },
         polygon_area(0.5, 24) * 2.0, 1e-5, 4 * 24 - 4},
        {"cone", [](const glm::mat4& m) { return make_cone(0.5f, 1.0f, 24, m, kGrey); },
         polygon_area(0.5, 24) * 2.0 / 3.0, 1e-5, 24 + 22},
        // Inscribed polyhedron: a little under the true sphere.
        {"sphere", [](const glm::mat4& m) { return make_sphere(1.0f, 16, 32, m, kGrey); },
         4.0 / 3.0 * kPi, 0.03, 2 * 32 * 15},
    };
}

struct Placement {
    std::string name;
    glm::mat4 m;
};

std::vector<Placement> placements() {
    // glm multiplies on the right, so a point is scaled first, then rotated, then moved. The
    // mirrored case has determinant -1, which reverses winding: unchanged index order would turn
    // the faces inward.
    const glm::mat4 moved = glm::rotate(glm::translate(glm::mat4(1.0f), {3.0f, -2.0f, 1.0f}), 0.7f,
                                        glm::normalize(glm::vec3(1.0f, 2.0f, -0.5f)));
    return {
        {"identity", glm::mat4(1.0f)},
        {"rotated_scaled", glm::scale(moved, {2.0f, 0.5f, 1.5f})},
        {"mirrored", glm::scale(moved, {-1.0f, 1.0f, 1.0f})},
    };
}

// Every triangle faces away from the centroid and agrees with its vertex normals.
void expect_outward(const ConvexPart& part) {
    // The centroid of a convex solid lies inside it, so an outward normal has a positive dot
    // product with the line from there to the face.
    const glm::vec3 c = centroid(part);
    for (size_t t = 0; t < part.indices.size(); t += 3) {
        const MeshVertex& a = part.vertices[part.indices[t]];
        const MeshVertex& b = part.vertices[part.indices[t + 1]];
        const MeshVertex& d = part.vertices[part.indices[t + 2]];
        const glm::vec3 n = glm::cross(b.position - a.position, d.position - a.position);
        // The cross product is twice the triangle's area long; a sliver this thin has no
        // dependable direction.
        if (glm::length(n) < 1e-7f) continue;
        const glm::vec3 mid = (a.position + b.position + d.position) / 3.0f;
        EXPECT_GT(glm::dot(n, mid - c), 0.0f) << "triangle " << t / 3;
        for (const MeshVertex* v : {&a, &b, &d})
            EXPECT_GT(glm::dot(n, v->normal), 0.0f);
    }
}

TEST(Primitives, ClosedConvexAndOutwardUnderEveryPlacement) {
    for (const PrimitiveCase& pc : primitive_cases()) {
        for (const Placement& pl : placements()) {
            SCOPED_TRACE(pc.name + " / " + pl.name);
            const ConvexPart part = pc.make(pl.m);
            EXPECT_EQ(triangle_count(part), pc.triangles);
            EXPECT_TRUE(is_closed(part));
            // Absolute, because a mirrored part must still have a positive signed volume. For
            // rotated_scaled the factor is 2 * 0.5 * 1.5 = 1.5.
            const double det = std::abs(double(glm::determinant(glm::mat3(pl.m))));
            EXPECT_NEAR(signed_volume(part), pc.volume * det, pc.volume * det * pc.volume_tol);
            for (const MeshVertex& v : part.vertices) {
                EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
                EXPECT_EQ(v.color, kGrey);
            }
            expect_outward(part);
        }
    }
}

TEST(Primitives, KnownExtentsAndCentres) {
    const glm::mat4 at = glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, 3.0f});
    struct Case {
        std::string name;
        ConvexPart part;
        glm::vec3 min, max, centroid;
    };
    const Case cases[] = {
        {"box",
         make_box({1.0f, 0.5f, 0.25f}, at, kGrey),
         {0.0f, 1.5f, 2.75f},
         {2.0f, 2.5f, 3.25f},
         {1.0f, 2.0f, 3.0f}},
        // The triangular cross-section's centroid sits a third of the way from the right angle.
        {"wedge",
         make_wedge({1.0f, 0.6f, 0.3f}, at, kGrey),
         {0.0f, 1.4f, 2.7f},
         {2.0f, 2.6f, 3.3f},
         {1.0f, 1.8f, 2.9f}},
        // A cone's centroid is a quarter of the height above the base.
        {"cone",
         make_cone(1.0f, 1.0f, 64, at, kGrey),
         {0.0f, 1.0f, 2.0f},
         {2.0f, 3.0f, 4.0f},
         {1.0f, 1.5f, 3.0f}},
        {"sphere",
         make_sphere(0.5f, 8, 16, at, kGrey),
         {0.5f, 1.5f, 2.5f},
         {1.5f, 2.5f, 3.5f},
         {1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bounds b = bounds(c.part);
        for (int k = 0; k < 3; ++k) {
            // Tight enough to need ring points on the axes: a 16-segment sphere of radius 0.5
            // turned by half a step would fall short by about 0.0096.
            EXPECT_NEAR(b.min[k], c.min[k], 2e-3f);
            EXPECT_NEAR(b.max[k], c.max[k], 2e-3f);
            EXPECT_NEAR(centroid(c.part)[k], c.centroid[k], 1e-4f);
        }
    }
}

TEST(Primitives, SmoothSurfacesShareVertices) {
    // A UV sphere has one vertex per ring point plus the poles; flat boxes repeat per face.
    EXPECT_EQ(make_sphere(1.0f, 8, 12, glm::mat4(1.0f), kGrey).vertices.size(), 7u * 12u + 2u);
    // Six faces with four corners each; a corner shared between faces could not carry all three
    // flat normals.
    EXPECT_EQ(make_box(glm::vec3(1.0f), glm::mat4(1.0f), kGrey).vertices.size(), 24u);
    for (const MeshVertex& v : make_sphere(2.0f, 8, 12, glm::mat4(1.0f), kGrey).vertices)
        EXPECT_NEAR(glm::dot(v.normal, glm::normalize(v.position)), 1.0f, 1e-5f);
}

TEST(Primitives, DegenerateCountsAreClamped) {
    // One side, or zero rings and segments, cannot enclose a volume, so the checks below hold only
    // if the counts were raised.
    const ConvexPart cyl = make_cylinder(1.0f, 1.0f, 1, glm::mat4(1.0f), kGrey);
    const ConvexPart sph = make_sphere(1.0f, 0, 0, glm::mat4(1.0f), kGrey);
    EXPECT_TRUE(is_closed(cyl));
    EXPECT_TRUE(is_closed(sph));
    EXPECT_GT(signed_volume(cyl), 0.0);
    EXPECT_GT(signed_volume(sph), 0.0);
}

}  // namespace
}  // namespace gh
