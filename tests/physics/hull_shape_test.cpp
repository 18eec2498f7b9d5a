// The hull shape's support search against a plain search over the same points.
#include "platform/physics/hull_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The first point with the greatest dot product, as Bullet's own hull picks it.
btVector3 plain_support(const gh::phys::HullShape& h, const btVector3& d) {
    int at = 0;
    btScalar best = -BT_LARGE_FLOAT;
    for (int i = 0; i < h.getNumPoints(); ++i) {
        const btScalar dot = h.getScaledPoint(i).dot(d);
        if (dot > best) {
            best = dot;
            at = i;
        }
    }
    return h.getScaledPoint(at);
}

// Point counts around the four-point blocks and the sixteen-block chunks; directions random,
// along the axes (where points tie) and not numbers at all.
TEST(HullShape, SupportMatchesAPlainSearchForEveryCountAndDirection) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int n : {1, 3, 4, 5, 8, 31, 32, 33, 63, 64, 65, 130}) {
        gh::phys::HullShape h;
        for (int i = 0; i < n; ++i) {
            // Rounded to a coarse grid, so many points share a coordinate and dots tie.
            btVector3 p(std::round(u(rng) * 4) / 4, std::round(u(rng) * 4) / 4,
                        std::round(u(rng) * 4) / 4);
            h.addPoint(p, false);
        }
        h.finish();
        std::vector<btVector3> dirs = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 1, 0}, {0, 0, 0}};
        for (int k = 0; k < 200; ++k)
            dirs.emplace_back(u(rng), u(rng), u(rng));
        for (const btVector3& d : dirs) {
            const btVector3 got = h.localGetSupportingVertexWithoutMargin(d);
            const btVector3 want = plain_support(h, d);
            ASSERT_EQ(got, want) << "n=" << n << " d=(" << d.x() << "," << d.y() << "," << d.z()
                                 << ")";
        }
        const btVector3 nan(NAN, 0, 0);
        EXPECT_EQ(h.localGetSupportingVertexWithoutMargin(nan), h.getScaledPoint(0)) << n;
    }
}

// The bounds hold the points and the margin, and no more.
TEST(HullShape, BoundsHoldTheMarginOnce) {
    gh::phys::HullShape h;
    for (int i = 0; i < 8; ++i)
        h.addPoint(btVector3(i & 1 ? 0.1f : -0.1f, i & 2 ? 0.2f : -0.2f, i & 4 ? 0.3f : -0.3f),
                   false);
    h.finish();
    h.setMargin(0.01f);
    h.recalcLocalAabb();
    btTransform t(btQuaternion::getIdentity(), btVector3(1, 2, 3));
    btVector3 lo, hi;
    h.getAabb(t, lo, hi);
    EXPECT_NEAR(hi.x(), 1.11f, 1e-5f);
    EXPECT_NEAR(lo.y(), 1.79f, 1e-5f);
    EXPECT_NEAR(hi.z(), 3.31f, 1e-5f);
}

}  // namespace
