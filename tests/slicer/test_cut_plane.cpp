#include <random>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/slicer/cut_plane.h"
#include "tests/slicer/shapes.h"

namespace gh {
namespace {

TEST(CutPlane, FromPointAndNormal) {
    const CutPlane p = plane_from_point_normal({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 4.0f});
    EXPECT_EQ(p.normal, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(p.distance, 3.0f);
    EXPECT_FLOAT_EQ(p.signed_distance({5.0f, 5.0f, 4.5f}), 1.5f);
    EXPECT_FLOAT_EQ(p.flipped().signed_distance({5.0f, 5.0f, 4.5f}), -1.5f);

    const CutPlane zero = plane_from_point_normal({1.0f, 2.0f, 3.0f}, glm::vec3(0.0f));
    EXPECT_EQ(zero.normal, glm::vec3(0.0f));

    const CutPlane n = normalized({{0.0f, 3.0f, 4.0f}, 10.0f});
    EXPECT_NEAR(glm::length(n.normal), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(n.distance, 2.0f);
}

TEST(CutPlane, WorldPlaneMapsIntoObjectSpace) {
    // Non-uniform scale and shear make the inverse transpose matter.
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
        const glm::mat4 world = test::random_affine(rng, 5.0f);
        const glm::vec3 n = test::random_unit(rng);
        const CutPlane wp = plane_from_point_normal(test::random_offset(rng, 3.0f), n);
        const CutPlane lp = world_to_local(wp, world);
        EXPECT_NEAR(glm::length(lp.normal), 1.0f, 1e-5f);
        for (int k = 0; k < 20; ++k) {
            const glm::vec3 local = test::random_offset(rng, 3.0f);
            const glm::vec3 w = glm::vec3(world * glm::vec4(local, 1.0f));
            const float dw = wp.signed_distance(w);
            const float dl = lp.signed_distance(local);
            // Same side, and the zero set matches (distances scale, they don't flip).
            if (std::abs(dw) > 1e-3f) {
                EXPECT_EQ(dw > 0.0f, dl > 0.0f);
            }
            // Project the local point onto the local plane; it must land on the world plane.
            const glm::vec3 on = local - dl * lp.normal;
            EXPECT_NEAR(wp.signed_distance(glm::vec3(world * glm::vec4(on, 1.0f))), 0.0f, 1e-4f);
        }
        const CutPlane back = local_to_world(lp, world);
        EXPECT_NEAR(glm::dot(back.normal, wp.normal), 1.0f, 1e-5f);
        EXPECT_NEAR(back.distance, wp.distance, 1e-4f);
    }
}

TEST(CutPlane, MirroredObjectKeepsSides) {
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), {-1.0f, 1.0f, 1.0f});
    const CutPlane lp = world_to_local({{1.0f, 0.0f, 0.0f}, 2.0f}, mirror);
    EXPECT_EQ(lp.normal, glm::vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(lp.distance, 2.0f);
    // World x = 3 is in front; it is local x = -3.
    EXPECT_GT(lp.signed_distance({-3.0f, 0.0f, 0.0f}), 0.0f);
}

}  // namespace
}  // namespace gh
