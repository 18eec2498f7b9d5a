/*
 * Checks the choice of a small set of collider points from a convex part or a bare point cloud.
 * One group of tests measures properties of the result: its size, that each point is a real vertex
 * inside the part, and how much of the extent survives. Another repeats calls in a different order
 * to show that state kept between calls does not leak into results. The last compares the output,
 * order included, with a slow reference written out here, on clouds built to produce ties.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <set>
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

// Counts distinct positions, since a part may repeat one across several vertices. Each vertex is
// compared with all kept so far, which is quadratic but fine for parts of about a thousand
// vertices.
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

// Gives how far the points reach along dir, measured from the given origin. An empty list returns
// -1e30.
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
    // The plane goes through the centroid, so there is a front piece to take; at(0) throws if the
    // cut gave none.
    const ConvexPart piece =
        cut_mesh(Mesh{{ball}}, plane_from_point_normal(centroid(ball), {0.3f, 0.9f, 0.3f}), kStone)
            .front.parts.at(0);
    struct Case {
        std::string name;
        ConvexPart part;
        size_t max_points;
        float support_ratio;  // worst support along random directions, kept over all points
    };
    // The ratios drop with the budget. Six points at the axis extremes of a unit sphere reach only
    // 1/sqrt(3), about 0.58, towards a corner direction such as (1, 1, 1), so that row asks for
    // 0.5.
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
        // A part with fewer distinct positions than the limit gives all of them: a box under a
        // limit of 48 gives 8, the large sphere 48.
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
            // Sliver triangles are skipped because their cross product is too small to give a
            // reliable normal.
            if (!test::well_shaped(a, b, d, size)) continue;
            const glm::vec3 n = glm::cross(b - a, d - a);
            for (const glm::vec3& p : pts)
                ASSERT_LE(glm::dot(glm::normalize(n), p - a), size * 1e-5f);
        }

        // The axis extremes are always kept, so the bounding box does not shrink.
        Bounds hb;
        // Holds even with a budget of six, as the six axis directions are served first.
        for (const glm::vec3& p : pts)
            hb.add(p);
        const glm::vec3 full = bounds(c.part).size();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(hb.size()[k], full[k], full[k] * 0.02f);

        // Support is measured from inside the part, so it is positive in every direction and the
        // ratio below makes sense.
        const glm::vec3 from = centroid(c.part);
        std::mt19937 dirs(11);
        // The chosen points are a subset of the vertices, so the ratio can't rise above 1, which
        // means nothing was lost in that direction.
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
    // The box has at most 8 distinct corners, so 48 covers the case where all are returned and 4
    // the one where points have to be chosen.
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
        // Repeats the first third of the cloud exactly, so that welding has something to merge.
        c.insert(c.end(), c.begin(), c.begin() + n / 3);
        clouds.push_back(c);
    }
    // These answers are recorded before the big part is processed and serve as the reference for
    // the second pass.
    std::vector<std::vector<glm::vec3>> first;
    for (const auto& c : clouds)
        first.push_back(hull_points(c, 32));
    // About 80,000 vertices against at most 533 in a cloud, so anything left over from this call
    // would far outnumber a cloud's own entries.
    const ConvexPart big = make_sphere(1.0f, 200, 400, glm::mat4(1.0f), kStone);
    ASSERT_FALSE(hull_points(big, 32).empty());
    for (size_t i = 0; i < clouds.size(); ++i) {
        SCOPED_TRACE("cloud " + std::to_string(i));
        EXPECT_EQ(hull_points(clouds[i], 32), first[i]);
        // Called for its effect on the kept table: the next cloud again follows a large part, this
        // time one run with another limit.
        ASSERT_FALSE(hull_points(big, 48).empty());
    }
}

// The points chosen the plain way, one point and one direction at a time: weld on a grid of a
// hundred-thousandth of the diagonal (first seen kept), the extreme point along each fixed
// direction (axes, corners, edge diagonals; the first of equals), then the point farthest from
// all kept so far until the budget is spent (the first of equals; none once all coincide).
std::vector<glm::vec3> plain_hull_points(const std::vector<glm::vec3>& cloud, size_t max_points) {
    // The box minimum is the grid origin, which keeps the offsets from going negative before they
    // are converted to unsigned.
    Bounds b;
    for (const glm::vec3& p : cloud)
        b.add(p);
    // With a diagonal of 10 the cells are 1e-4 wide and inv is 10,000, so an offset of 0.00025
    // falls in cell 2. The floor of 1e-12 avoids dividing by zero when all points coincide.
    const double inv = 1.0 / std::max(double(glm::length(b.size())) * 1e-5, 1e-12);
    std::vector<glm::vec3> pts;
    std::set<std::array<uint64_t, 3>> cells;
    for (const glm::vec3& p : cloud) {
        const std::array<uint64_t, 3> key = {uint64_t(double(p.x - b.min.x) * inv),
                                             uint64_t(double(p.y - b.min.y) * inv),
                                             uint64_t(double(p.z - b.min.z) * inv)};
        // Only points in the same cell merge; two close points on either side of a cell border
        // both stay.
        if (cells.insert(key).second) pts.push_back(p);
    }
    // Within the budget nothing is chosen, and the points keep their input order.
    if (pts.size() <= max_points) return pts;

    // There are 26 directions: 6 axes, 8 corners and 12 edge diagonals. Their order is part of the
    // result, because a small budget runs out partway through the list.
    std::vector<glm::vec3> dirs;
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f}) {
            glm::vec3 d(0.0f);
            d[a] = s;
            dirs.push_back(d);
        }
    for (float x : {1.0f, -1.0f})
        for (float y : {1.0f, -1.0f})
            for (float z : {1.0f, -1.0f})
                dirs.push_back(glm::normalize(glm::vec3(x, y, z)));
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f})
            for (float t : {1.0f, -1.0f}) {
                // Axis a stays zero and the other two get the signs, so a = 0 gives the four
                // diagonals in the yz plane.
                glm::vec3 d(0.0f);
                d[(a + 1) % 3] = s;
                d[(a + 2) % 3] = t;
                dirs.push_back(glm::normalize(d));
            }
    std::vector<glm::vec3> out;
    std::vector<bool> taken(pts.size(), false);
    for (const glm::vec3& d : dirs) {
        if (out.size() >= max_points) break;
        size_t best = 0;
        // Scores can be negative, so the start value must be the lowest float and not the smallest
        // positive one.
        float best_score = std::numeric_limits<float>::lowest();
        for (size_t i = 0; i < pts.size(); ++i) {
            const float score = d.x * pts[i].x + d.y * pts[i].y + d.z * pts[i].z;
            if (score > best_score) best_score = score, best = i;
        }
        // One point may be extreme in several directions but is added once, so this stage can
        // yield fewer points than directions.
        if (!taken[best]) taken[best] = true, out.push_back(pts[best]);
    }
    while (out.size() < max_points) {
        // One past the end stands for no candidate found.
        size_t best = pts.size();
        float best_gap = 0.0f;
        for (size_t i = 0; i < pts.size(); ++i) {
            // The gap is the squared distance to the nearest kept point, which ranks points as the
            // distance itself would. With 0 and 4 kept on a line, a point at 1 has gap 1 and a
            // point at 2 has gap 4, so 2 is taken.
            float gap = std::numeric_limits<float>::max();
            for (const glm::vec3& q : out) {
                const float dx = pts[i].x - q.x, dy = pts[i].y - q.y, dz = pts[i].z - q.z;
                gap = std::min(gap, dx * dx + dy * dy + dz * dz);
            }
            // Points already kept have a gap of 0 and can't beat the starting 0, so this stage
            // needs no taken flags.
            if (gap > best_gap) best_gap = gap, best = i;
        }
        // Without this exit pts[best] would read past the end of the list.
        if (best == pts.size()) break;
        out.push_back(pts[best]);
    }
    return out;
}

TEST(HullPoints, SameAsThePlainWay) {
    std::mt19937 rng(5);
    for (int i = 0; i < 120; ++i) {
        SCOPED_TRACE("cloud " + std::to_string(i));
        std::vector<glm::vec3> cloud;
        const int n = std::uniform_int_distribution<int>(1, 700)(rng);
        const float spread = test::uniform(rng, 0.01f, 5.0f);
        std::uniform_int_distribution<int> step(-4, 4);
        for (int k = 0; k < n; ++k) {
            if (i % 3 == 2) {
                // Points of a coarse lattice: many exactly equal scores and gaps.
                const int x = step(rng), y = step(rng), z = step(rng);
                // Multiples of 0.25 from -1 to 1 are exact in float, so equal distances compare as
                // truly equal and the rule of taking the first decides.
                cloud.push_back(glm::vec3(float(x), float(y), float(z)) * 0.25f);
            } else {
                cloud.push_back(test::random_offset(rng, spread));
            }
        }
        // Repeats, and on some clouds a flat layer or a line, where many points tie.
        cloud.insert(cloud.end(), cloud.begin(), cloud.begin() + n / 4);
        // The periods 4 and 8 share no factor with the lattice's 3, so flat layers and lines occur
        // on lattice clouds as well: cloud 5 is a flat lattice, cloud 11 a lattice line.
        if (i % 4 == 1)
            for (glm::vec3& p : cloud)
                p.z = 0.5f;
        if (i % 8 == 3)
            for (glm::vec3& p : cloud)
                p.y = p.z = 0.0f;
        // A budget of 4 ends within the axis directions, while 32 and 48 exceed the 26 directions,
        // so larger clouds also go through the farthest-point stage.
        for (const size_t max_points : {size_t(4), size_t(9), size_t(32), size_t(48)})
            EXPECT_EQ(hull_points(cloud, max_points), plain_hull_points(cloud, max_points))
                << max_points << " points of " << cloud.size();
    }
}

}  // namespace
}  // namespace gh
