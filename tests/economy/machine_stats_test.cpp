// Speed and power in the machine: a faster crush and more pieces, as a player sees them.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/machine/machine.h"
#include "tests/economy/economy_fixture.h"

namespace {

struct Crush {
    double seconds = 0;  // from the drop until the machine is empty and the crush counted
    size_t pieces = 0;   // the most objects in the machine at once
};

Crush drop_and_time(float speed, float power) {
    Started g(0);
    g.record().data.speed = speed;
    g.record().data.power = power;
    g.game.drag("Slot_0");
    Crush c;
    bool started = false;
    const double t0 = g.game.engine().time().time;
    for (int f = 0; f < 20 * 60; ++f) {
        g.game.frames(1);
        c.pieces = std::max(c.pieces, g.machine().contents_root->child_count());
        started = started || g.machine().running;
        if (started && !g.machine().running) break;
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(g.saved()["objectCrushCount"], 1);
    c.seconds = g.game.engine().time().time - t0;
    return c;
}

}  // namespace

TEST(MachineStats, EachSpeedLevelShortensTheCrush) {
    EXPECT_NEAR(crush_seconds(0.5f), 1.0, 1e-9);
    EXPECT_NEAR(crush_seconds(1.0f), 0.5946, 1e-3);
    EXPECT_NEAR(crush_seconds(2.5f), 0.2991, 1e-3);
    EXPECT_NEAR(crush_seconds(50.0f), 0.2, 1e-9);
    EXPECT_FLOAT_EQ(roller_factor(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(roller_factor(1.0f), 1.25f);
    EXPECT_FLOAT_EQ(roller_factor(50.0f), 3.0f);
    const Crush slow = drop_and_time(0.5f, 1.0f);
    const Crush faster = drop_and_time(1.0f, 1.0f);
    const Crush fastest = drop_and_time(2.5f, 1.0f);
    EXPECT_GT(slow.seconds, 2.5);
    // One level up, the crush is done a good part of a second sooner; four levels, over a second.
    EXPECT_LT(faster.seconds, slow.seconds - 0.3);
    EXPECT_LT(fastest.seconds, faster.seconds);
    EXPECT_GT(slow.seconds - fastest.seconds, 1.0);
}

TEST(MachineStats, PowerCutsAnObjectIntoMorePieces) {
    EXPECT_FLOAT_EQ(min_piece_size(1.0f), 0.14f);
    EXPECT_LT(min_piece_size(2.0f), min_piece_size(1.0f));
    EXPECT_FLOAT_EQ(min_piece_size(1000.0f), 0.035f);
    const Crush weak = drop_and_time(0.5f, 1.0f);
    const Crush strong = drop_and_time(0.5f, 5.0f);
    EXPECT_GT(strong.pieces, weak.pieces);
}
