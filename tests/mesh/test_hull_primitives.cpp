// The rounded and hull-built parts: each is one closed convex solid of the volume its shape has.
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
const glm::vec4 kTan(0.8f, 0.6f, 0.4f, 1.0f);
const glm::mat4 kId(1.0f);

// Largest distance of any vertex in front of any triangle's plane (0 for a convex solid).
double worst_bulge(const ConvexPart& p) {
    // Starting at zero means vertices behind a plane do not count, so only a real bulge raises the
    // result.
    double worst = 0;
    for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
        const glm::dvec3 a = p.vertices[p.indices[t]].position;
        const glm::dvec3 b = p.vertices[p.indices[t + 1]].position;
        const glm::dvec3 c = p.vertices[p.indices[t + 2]].position;
        const glm::dvec3 cr = glm::cross(b - a, c - a);
        // A triangle with almost no area has no usable plane, and normalizing its zero cross
        // product would give NaN.
        if (glm::length(cr) < 1e-12) continue;
        const glm::dvec3 n = glm::normalize(cr);
        for (const MeshVertex& v : p.vertices)
            worst = std::max(worst, glm::dot(glm::dvec3(v.position) - a, n));
    }
    return worst;
}

double rounded_box_volume(glm::dvec3 h, double r) {
    const glm::dvec3 i = h - r;
    return 8 * i.x * i.y * i.z + 8 * r * (i.x * i.y + i.y * i.z + i.z * i.x) +
           2 * kPi * r * r * (i.x + i.y + i.z) + 4.0 / 3.0 * kPi * r * r * r;
}

double bevel_box_volume(glm::dvec3 h, double b) {
    // Twelve edge prisms and eight corner pieces come off the box.
    return 8 * h.x * h.y * h.z -
           2 * b * b * ((2 * h.x - 2 * b) + (2 * h.y - 2 * b) + (2 * h.z - 2 * b)) -
           20.0 / 3.0 * b * b * b;
}

double polygon_area(double r, int n) {
    // The polygon is n triangles with two sides r and the angle 2 pi / n between them. For r = 1
    // and n = 24 the area is about 3.106, clearly under the circle's 3.142, so the tight
    // tolerances below need this and not pi.
    return 0.5 * n * r * r * std::sin(2.0 * kPi / n);
}

// One shape with its expected measures. The matrix is left open so that the same shape can be
// built at the origin and moved; the volume holds for both only while the matrix does not scale.
struct Case {
    std::string name;
    std::function<ConvexPart(const glm::mat4&)> make;
    double volume;
    double tol;  // relative
    size_t max_triangles;
};

std::vector<Case> cases() {
    std::vector<glm::vec3> cube_and_clutter;
    // The three low bits of k choose the signs of x, y and z, so k = 5 gives (1, -1, 1).
    for (int k = 0; k < 8; ++k)
        cube_and_clutter.push_back({k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1});
    // Points inside and on the faces add nothing.
    for (glm::vec3 q : {glm::vec3(0), glm::vec3(0.3f, -0.2f, 0.5f), glm::vec3(1, 0, 0),
                        glm::vec3(0, -1, 0.5f), glm::vec3(0.5f, 0.5f, 1)})
        cube_and_clutter.push_back(q);
    // Tolerances are tight where the formula describes the faceted solid itself, and loose where
    // it describes the smooth shape that the facets only approximate. The first case allows 12
    // triangles, two per cube face, so any extra point left in the hull would exceed it. Its
    // lambda copies the points because the local vector is gone when the case runs.
    return {
        {"hull of a cube with points inside and on its faces",
         [=](const glm::mat4& m) { return make_hull(cube_and_clutter, 20, m, kTan); }, 8.0, 1e-6,
         12},
        {"rounded box",
         [](const glm::mat4& m) {
             return make_rounded_box({1.0f, 0.5f, 0.3f}, 0.2f, 4, m, kTan);
         },
         rounded_box_volume({1.0, 0.5, 0.3}, 0.2), 0.02, 400},
        {"rounded box with a radius beyond its half extent",
         [](const glm::mat4& m) {
             // The expected volume is that of a sphere of radius 0.5, so the radius of 2 has to be
             // limited to the half extent.
             return make_rounded_box({0.5f, 0.5f, 0.5f}, 2.0f, 6, m, kTan);
         },
         4.0 / 3.0 * kPi * 0.125, 0.03, 600},
        {"bevelled box",
         [](const glm::mat4& m) {
             return make_bevel_box({1.0f, 0.5f, 0.3f}, 0.1f, m, kTan);
         },
         bevel_box_volume({1.0, 0.5, 0.3}, 0.1), 1e-5, 44},
        {"capsule", [](const glm::mat4& m) { return make_capsule(0.5f, 1.0f, 12, 32, m, kTan); },
         kPi * 0.25 * 2.0 + 4.0 / 3.0 * kPi * 0.125, 0.02, 1600},
        {"lathe frustum",
         [](const glm::mat4& m) {
             // Profile points are radius and height. A frustum of height 1 has the volume pi/3 *
             // (R*R + R*r + r*r), here with R = 1 and r = 0.5.
             return make_lathe({{1.0f, 0.0f}, {0.5f, 1.0f}}, 64, m, kTan);
         },
         kPi / 3.0 * (1.0 + 0.5 + 0.25), 0.01, 256},
        {"lathe with a waist is filled out to a cylinder",
         [](const glm::mat4& m) {
             // A hull cannot follow the dip to radius 0.2, so the result is a 24-sided prism of
             // radius 1 and height 1.
             return make_lathe({{1.0f, 0.0f}, {0.2f, 0.5f}, {1.0f, 1.0f}}, 24, m, kTan);
         },
         polygon_area(1.0, 24), 1e-5, 96},
        {"lathe to a point",
         [](const glm::mat4& m) {
             // Radius 0 puts a point on the axis: the tip at height 0 and the middle of the flat
             // end at height 1. The solid is a 24-sided pyramid, a third of its prism.
             return make_lathe({{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}, 24, m, kTan);
         },
         polygon_area(1.0, 24) / 3.0, 1e-5, 48},
        {"a sixteenth of a torus",
         [](const glm::mat4& m) {
             return make_torus_segment(2.0f, 0.5f, 0.0f, float(kPi / 8), 24, m, kTan);
         },
         // Pappus: the cross-section swept along its centre's arc.
         polygon_area(0.5, 24) * 2.0 * kPi / 8, 0.03, 96},
    };
}

TEST(HullPrimitives, AreClosedConvexSolidsOfTheirVolume) {
    // A turn and a shift keep volume and shape, so the same expected numbers apply, while code
    // that is right only around the origin fails.
    const glm::mat4 moved = glm::rotate(glm::translate(kId, {3.0f, -2.0f, 1.0f}), 0.7f,
                                        glm::normalize(glm::vec3(1.0f, 2.0f, -0.5f)));
    for (const Case& c : cases()) {
        for (const glm::mat4& m : {kId, moved}) {
            SCOPED_TRACE(c.name);
            const ConvexPart p = c.make(m);
            // The checks below mean nothing for a part without triangles, so stop here.
            ASSERT_FALSE(p.indices.empty());
            EXPECT_TRUE(is_closed(p, 1e-5f));
            EXPECT_LT(worst_bulge(p), 1e-4);
            EXPECT_NEAR(signed_volume(p), c.volume, c.volume * c.tol);
            EXPECT_LE(triangle_count(p), c.max_triangles);
            // Normals face out, and the part keeps its colour.
            const glm::vec3 mid = centroid(p);
            for (const MeshVertex& v : p.vertices) {
                // The centroid of a convex solid lies inside it, so an outward normal must point
                // along the way from there to its vertex.
                EXPECT_GT(glm::dot(v.normal, v.position - mid), 0.0f);
                EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
                EXPECT_EQ(v.color, kTan);
            }
        }
    }
}

TEST(HullPrimitives, ATorusOfSegmentsHasTheTorusVolume) {
    const int pieces = 16;
    double sum = 0;
    for (int k = 0; k < pieces; ++k) {
        // Each segment ends at the angle where the next begins, so the sixteen go round the ring
        // once without overlap in angle.
        const float a = float(2 * kPi * k / pieces), b = float(2 * kPi * (k + 1) / pieces);
        const ConvexPart p = make_torus_segment(2.0f, 0.5f, a, b, 24, kId, kTan);
        EXPECT_TRUE(is_closed(p, 1e-5f));
        sum += signed_volume(p);
    }
    // The torus volume is 2 * pi^2 * R * r^2, about 9.87 for R = 2 and r = 0.5. The 4 percent
    // leaves room for flat facets and for each hull filling the inner side of its arc.
    EXPECT_NEAR(sum, 2 * kPi * kPi * 2.0 * 0.25, 0.04 * 2 * kPi * kPi * 2.0 * 0.25);
}

TEST(HullPrimitives, SharpEdgesStayCreasedAndRoundOnesSmooth) {
    // A bevelled box shows flat faces: three normals per corner point, all face normals.
    const ConvexPart bevel = make_bevel_box({1, 1, 1}, 0.2f, kId, kTan);
    for (const MeshVertex& v : bevel.vertices) {
        const glm::vec3 a = glm::abs(v.normal);
        // The largest component tells the kinds of face apart: 1 for an axis face, 0.707 for a
        // bevel between two axes and 0.577 for a corner facet. An averaged normal would generally
        // fall between these values.
        const float big = std::max({a.x, a.y, a.z});
        // Either an axis face or a 45 degree bevel or a corner facet.
        EXPECT_TRUE(std::abs(big - 1) < 1e-4f || std::abs(big - std::sqrt(0.5f)) < 1e-4f ||
                    std::abs(big - std::sqrt(1 / 3.0f)) < 1e-4f)
            << v.normal.x << " " << v.normal.y << " " << v.normal.z;
    }
    // A capsule's side is smooth: each point has one normal, pointing away from the axis.
    const ConvexPart cap = make_capsule(0.5f, 1.0f, 6, 16, kId, kTan);
    for (const MeshVertex& v : cap.vertices) {
        // Finds the nearest point of the axis between the two cap centres at y = -1 and 1. On the
        // side the expected normal is then purely radial, and on a cap it points away from that
        // cap's centre.
        const float y = std::clamp(v.position.y, -1.0f, 1.0f);
        const glm::vec3 expect = glm::normalize(v.position - glm::vec3(0, y, 0));
        // 0.95 allows about 18 degrees, since 16 sides only approximate the round surface.
        EXPECT_GT(glm::dot(v.normal, expect), 0.95f);
    }
}

TEST(HullPrimitives, FlatOrTooFewPointsGiveNothing) {
    // Three points span a triangle but no volume; the result is an empty part.
    EXPECT_TRUE(make_hull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 30, kId, kTan).indices.empty());
    // Five points would be enough for a solid, but they all lie in the plane y = 0.
    EXPECT_TRUE(
        make_hull({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.3f}}, 30, kId, kTan)
            .indices.empty());
    EXPECT_TRUE(make_hull({}, 30, kId, kTan).vertices.empty());
}

}  // namespace
}  // namespace gh
