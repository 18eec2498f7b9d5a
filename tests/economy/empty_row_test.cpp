// An empty row, an empty machine and too few coins for Add: the game places one free object, so a
// player is never left with nothing to drop and nothing to buy.
#include <gtest/gtest.h>

#include "game/dragging/slot.h"
#include "game/upgrades/upgrade_panel.h"
#include "platform/storage/prefs.h"
#include "tests/economy/economy_fixture.h"

namespace {

std::vector<int> row(Started& g) {
    std::vector<int> out;
    for (auto& s : g.slots().slots)
        out.push_back(s->get<Slot>()->object_number);
    return out;
}

// Runs until the machine has crushed and emptied what went in and the drop's coins are in.
void crush_out(Started& g) {
    for (int f = 0; f < 20 * 60 && (f < 60 || g.machine().running || g.machine().has_contents() ||
                                    g.machine().payouts_pending());
         ++f)
        g.game.frames(1);
    g.game.frames(2);
}

}  // namespace

TEST(EmptyRow, TooFewCoinsForAddBringAFreeObjectOfTheSpawnOnceTheMachineIsEmpty) {
    struct Case {
        const char* name;
        int add_level;  // Add's price is its base plus 50 per level
        bool free_object;
    };
    const Case cases[] = {
        {"add out of reach", 400, true},
        {"add affordable", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Started g(0);
        g.game.app.prefs().set_int("UPG_ADD_OBJECT_SLOT", c.add_level);
        g.game.app.prefs().set_int("Current_Spawn_ID_SAVE", 2);
        g.game.feature<UpgradePanel>().refresh();
        ASSERT_EQ(row(g)[0], 1);
        g.game.drag("Slot_0");
        // While the machine still holds the object, the row stays empty.
        g.game.run(1.5);
        EXPECT_TRUE(g.machine().has_contents());
        EXPECT_EQ(row(g)[0], 0);
        crush_out(g);
        EXPECT_FALSE(g.machine().has_contents());
        const auto r = row(g);
        EXPECT_EQ(r[0], c.free_object ? 3 : 0) << "the spawn's object, on the first slot";
        EXPECT_EQ(std::count(r.begin() + 1, r.end(), 0), long(r.size()) - 1);
        EXPECT_EQ(g.game.log_count("Free object: the row was empty"), c.free_object ? 1u : 0u);
        EXPECT_EQ(g.coins(), 220) << "the free object costs nothing";
    }
}

TEST(EmptyRow, TheStartUpObjectIsNotDoubledAndAnOccupiedRowGetsNothing) {
    TempDir dir;
    Game game(dir.path());
    game.app.prefs().set_int("UPG_ADD_OBJECT_SLOT", 400);
    game.run(1.0);
    int on_row = 0;
    for (auto& s : game.slots().slots)
        on_row += s->get<Slot>()->object_number > 0;
    EXPECT_EQ(on_row, 1);
    game.feature<UpgradePanel>().refresh();
    on_row = 0;
    for (auto& s : game.slots().slots)
        on_row += s->get<Slot>()->object_number > 0;
    EXPECT_EQ(on_row, 1);
    EXPECT_EQ(game.log_count("Free object: the row was empty"), 0u);
}
