#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/primitives.h"
#include "platform/slicer/hull_points.h"
#include "platform/slicer/mesh_cut.h"
#include "tests/slicer/shapes.h"

namespace gh {
namespace {

const glm::vec4 kStone(0.6f, 0.6f, 0.6f, 1.0f);

size_t welded_count(const ConvexPart& part) {
    std::vector<glm::vec3> seen;
    for (const MeshVertex& v : part.vertices) {
        const bool dup = std::any_of(seen.begin(), seen.end(), [&](const glm::vec3& s) {
            return glm::length(s - v.position) < 1e-6f;
        });
        if (!dup) seen.push_back(v.position);
    }
    return seen.size();
}

float support(const std::vector<glm::vec3>& pts, const glm::vec3& dir, const glm::vec3& from) {
    float best = -1e30f;
    for (const glm::vec3& p : pts)
        best = std::max(best, glm::dot(p - from, dir));
    return best;
}

TEST(HullPoints, BoundedInsideAndKeepsTheExtent) {
    std::mt19937 rng(3);
    const glm::mat4 tilted = test::random_affine(rng, 2.0f);
    const ConvexPart ball = make_sphere(1.0f, 24, 48, tilted, kStone);
    const ConvexPart piece =
        cut_mesh(Mesh{{ball}}, plane_from_point_normal(centroid(ball), {0.3f, 0.9f, 0.3f}), kStone)
            .front.parts.at(0);
    struct Case {
        std::string name;
        ConvexPart part;
        size_t max_points;
        float support_ratio;  // worst support along random directions, kept over all points
    };
    const Case cases[] = {
        {"box keeps its 8 corners", make_box({1.0f, 2.0f, 0.5f}, tilted, kStone), 48, 1.0f},
        {"box at the limit", make_box({1.0f, 2.0f, 0.5f}, tilted, kStone), 8, 1.0f},
        {"sphere, 1k vertices", make_sphere(1.0f, 32, 32, glm::mat4(1.0f), kStone), 48, 0.9f},
        {"tilted sphere", make_sphere(1.0f, 32, 32, tilted, kStone), 48, 0.9f},
        {"cylinder", make_cylinder(0.5f, 2.0f, 64, tilted, kStone), 48, 0.9f},
        {"cut piece", piece, 32, 0.85f},
        {"sphere, few points", make_sphere(1.0f, 32, 32, glm::mat4(1.0f), kStone), 12, 0.55f},
        {"sphere, six points", make_sphere(1.0f, 32, 32, glm::mat4(1.0f), kStone), 6, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<glm::vec3> pts = hull_points(c.part, c.max_points);
        const size_t unique = welded_count(c.part);
        EXPECT_EQ(pts.size(), std::min(unique, c.max_points));

        std::vector<glm::vec3> all;
        for (const MeshVertex& v : c.part.vertices)
            all.push_back(v.position);
        for (const glm::vec3& p : pts)
            EXPECT_NE(std::find(all.begin(), all.end(), p), all.end()) << "not a part vertex";

        // Inside or on every face plane.
        const float size = glm::length(bounds(c.part).size());
        for (size_t t = 0; t < c.part.indices.size(); t += 3) {
            const glm::vec3 a = c.part.vertices[c.part.indices[t]].position;
            const glm::vec3 b = c.part.vertices[c.part.indices[t + 1]].position;
            const glm::vec3 d = c.part.vertices[c.part.indices[t + 2]].position;
            if (!test::well_shaped(a, b, d, size)) continue;
            const glm::vec3 n = glm::cross(b - a, d - a);
            for (const glm::vec3& p : pts)
                ASSERT_LE(glm::dot(glm::normalize(n), p - a), size * 1e-5f);
        }

        // The axis extremes are always kept, so the bounding box does not shrink.
        Bounds hb;
        for (const glm::vec3& p : pts)
            hb.add(p);
        const glm::vec3 full = bounds(c.part).size();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(hb.size()[k], full[k], full[k] * 0.02f);

        const glm::vec3 from = centroid(c.part);
        std::mt19937 dirs(11);
        float worst = 1.0f;
        for (int i = 0; i < 300; ++i) {
            const glm::vec3 d = test::random_unit(dirs);
            worst = std::min(worst, support(pts, d, from) / support(all, d, from));
        }
        EXPECT_GE(worst, c.support_ratio - 1e-5f);
    }
}

TEST(HullPoints, EdgeCases) {
    EXPECT_TRUE(hull_points(ConvexPart{}).empty());
    const ConvexPart box = make_box(glm::vec3(1.0f), glm::mat4(1.0f), kStone);
    EXPECT_TRUE(hull_points(box, 0).empty());
    EXPECT_EQ(hull_points(box, 1).size(), 1u);
    EXPECT_EQ(hull_points(box).size(), 8u);

    // A broken position is left out rather than handed to the collider.
    ConvexPart broken = box;
    broken.vertices[0].position.x = std::numeric_limits<float>::quiet_NaN();
    broken.vertices[1].position.y = std::numeric_limits<float>::infinity();
    for (const size_t max_points : {size_t(48), size_t(4)}) {
        const std::vector<glm::vec3> pts = hull_points(broken, max_points);
        EXPECT_FALSE(pts.empty());
        EXPECT_LE(pts.size(), max_points);
        for (const glm::vec3& p : pts)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

// A thread's weld table outlives each call: the points of a cloud are the same whether it comes
// first, after a much larger part, or after a run of clouds (welded points are exact repeats).
TEST(HullPoints, SameWhateverCameBefore) {
    std::mt19937 rng(11);
    std::vector<std::vector<glm::vec3>> clouds;
    for (int i = 0; i < 20; ++i) {
        std::vector<glm::vec3> c;
        const int n = std::uniform_int_distribution<int>(10, 400)(rng);
        for (int k = 0; k < n; ++k)
            c.push_back(test::random_offset(rng, 1.0f));
        c.insert(c.end(), c.begin(), c.begin() + n / 3);
        clouds.push_back(c);
    }
    std::vector<std::vector<glm::vec3>> first;
    for (const auto& c : clouds)
        first.push_back(hull_points(c, 32));
    const ConvexPart big = make_sphere(1.0f, 200, 400, glm::mat4(1.0f), kStone);
    ASSERT_FALSE(hull_points(big, 32).empty());
    for (size_t i = 0; i < clouds.size(); ++i) {
        SCOPED_TRACE("cloud " + std::to_string(i));
        EXPECT_EQ(hull_points(clouds[i], 32), first[i]);
        ASSERT_FALSE(hull_points(big, 48).empty());
    }
}

}  // namespace
}  // namespace gh
