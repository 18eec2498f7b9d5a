// The catalogue's payouts: a merge is worth making at every step, and no payout leaves 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "game/machine/payout.h"
#include "tests/economy/economy_fixture.h"

TEST(CatalogueBalance, EachMergedObjectPaysAnEighthMoreThanOneOfItsPairAndTopPaysFitIn32Bits) {
    Started g;
    GameData data = g.record().data;
    ASSERT_GE(data.objectSpec.size(), 2u);
    for (const float income : {1.0f, 60.0f}) {
        SCOPED_TRACE(income);
        for (size_t i = 0; i + 1 < data.objectSpec.size(); ++i) {
            SCOPED_TRACE(data.objectSpec[i].objName);
            const float one = crush_payout(data, income, int32_t(i));
            const float merged = crush_payout(data, income, int32_t(i + 1));
            EXPECT_GE(merged, 1.125f * one);
        }
    }
    // The last object at the highest income with gold bought 5000 times: still a whole 32-bit
    // amount, short of the clamp.
    data.gold = 10000.0f;
    const float top = crush_payout(data, 60.0f, int32_t(data.objectSpec.size() - 1));
    EXPECT_GT(top, 0.0f);
    EXPECT_LT(top, float(std::numeric_limits<int32_t>::max()));
}
