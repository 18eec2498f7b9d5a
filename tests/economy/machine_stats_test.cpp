// Speed and power in the machine: a faster crush and more pieces, as a player sees them.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/base/find.h"
#include "game/dragging/drops.h"
#include "game/machine/machine.h"
#include "tests/economy/economy_fixture.h"

namespace {

struct Crush {
    double seconds = 0;     // from the drop until the machine is empty and the crush counted
    double paid_after = 0;  // from the drop until the coins arrive
    int paid = 0;           // what the drop paid
    size_t pieces = 0;      // the pieces the blades cut off the object
};

Crush drop_and_time(float speed, float power) {
    Started g(0);
    g.record().data.speed = speed;
    g.record().data.power = power;
    Crush c;
    if (auto* drops = game::find<Drops>(g.game.scene()))
        drops->on_piece_broke_off.push_back([&c](gh::SceneObject&) { ++c.pieces; });
    g.game.drag("Slot_0");
    bool started = false, done = false;
    const double t0 = g.game.engine().time().time;
    for (int f = 0; f < 20 * 60 && !(done && c.paid); ++f) {
        g.game.frames(1);
        const double t = g.game.engine().time().time - t0;
        started = started || g.machine().running;
        if (started && !done && !g.machine().running) {
            done = true;
            c.seconds = t;
        }
        if (!c.paid && g.coins() > 0) {
            c.paid = g.coins();
            c.paid_after = t;
        }
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(g.saved()["objectCrushCount"], 1);
    return c;
}

}  // namespace

TEST(MachineStats, EachSpeedLevelShortensTheCrushAndBringsTheSamePayoutSooner) {
    // The waits of a crush, per level: a quarter shorter each, never under a tenth.
    EXPECT_NEAR(crush_time_share(0.5f), 1.0, 1e-9);
    EXPECT_NEAR(crush_time_share(1.0f), 0.75, 1e-9);
    EXPECT_NEAR(crush_time_share(2.0f), 0.421875, 1e-9);
    EXPECT_NEAR(crush_time_share(50.0f), 0.1, 1e-9);
    EXPECT_NEAR(first_pass_seconds(0.5f), 1.0, 1e-9);
    EXPECT_NEAR(payout_seconds(0.5f), 3.0, 1e-9);
    EXPECT_NEAR(grind_seconds(1.5f), 2.0 * 0.5625, 1e-9);
    EXPECT_FLOAT_EQ(roller_factor(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(roller_factor(1.0f), 1.3f);
    EXPECT_FLOAT_EQ(roller_factor(50.0f), 4.0f);

    const float speeds[] = {0.5f, 1.0f, 1.5f, 2.0f};  // levels 1 to 4
    std::vector<Crush> runs;
    for (float speed : speeds)
        runs.push_back(drop_and_time(speed, 1.0f));
    EXPECT_GT(runs[0].seconds, 2.0) << "the first level keeps the slow crush";
    EXPECT_NEAR(runs[0].paid_after, 3.0, 0.05);
    for (size_t i = 1; i < runs.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // A step a player notices. Pieces fall out of the machine on their own about 1.7 s after
        // the first cut, so the first level's crush already ends before its grind time is up and
        // the next level takes less off it than the later ones; the coins, which wait for nothing
        // else, come a quarter of a second sooner or more each time.
        EXPECT_LT(runs[i].seconds, std::min(runs[i - 1].seconds - 0.1, runs[i - 1].seconds * 0.95));
        EXPECT_LT(runs[i].paid_after, runs[i - 1].paid_after - 0.25);
        EXPECT_EQ(runs[i].paid, runs[0].paid) << "speed changes when, never how much";
    }
    EXPECT_GT(runs[0].seconds - runs[3].seconds, 0.6)
        << "three levels take well over half a second off";
}

TEST(MachineStats, PowerCutsAnObjectIntoMorePieces) {
    EXPECT_FLOAT_EQ(min_piece_size(1.0f), 0.45f);
    EXPECT_LT(min_piece_size(2.0f), min_piece_size(1.0f));
    EXPECT_FLOAT_EQ(min_piece_size(1000.0f), 0.12f);
    const Crush weak = drop_and_time(0.5f, 1.0f);
    const Crush strong = drop_and_time(0.5f, 5.0f);
    EXPECT_GT(strong.pieces, weak.pieces + weak.pieces / 4) << weak.pieces << " pieces at power 1";
    EXPECT_EQ(strong.paid, weak.paid) << "power changes the pieces, not the coins";
}
