// Drops that land: a release over the hopper drops, in the frame of the move too.
#include <gtest/gtest.h>

#include "game/dragging/dragging_object.h"
#include "game/dragging/slot.h"
#include "tests/game/harness.h"

namespace {

Slot& slot(Game& g, int i) {
    return *g.find("Slot_" + std::to_string(i)).get<Slot>();
}

// Adds objects until every slot holds one.
void fill_slots(Game& g) {
    for (int tries = 0; tries < 12; ++tries) {
        bool full = true;
        for (int i = 0; i < 6; ++i)
            full = full && slot(g, i).object_number != 0;
        if (full) return;
        g.app.driver().click("BT_UPG_Add_Object");
        g.run(0.3);
    }
}

TEST(Drops, ThirtySixScriptedDragsOverAllSixSlotsEachLand) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.record().data.coins = "900000000";
    int landed = 0, tried = 0;
    for (int round = 0; round < 6; ++round) {
        fill_slots(g);
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(slot(g, i).object_number, 0) << "round " << round << " slot " << i;
            // Press, move and release in the frames the driver gives them, no wait between.
            g.app.driver().press("Slot_" + std::to_string(i));
            g.app.driver().move("DropZone");
            g.app.driver().release();
            ++tried;
            landed += slot(g, i).object_number == 0;
        }
        g.run(1.0);
    }
    EXPECT_EQ(tried, 36);
    EXPECT_EQ(landed, 36);
}

// The release in the very frame the pointer reaches the hopper: no physics step has run since,
// so no contact has said the object is there. The release is judged at release.
TEST(Drops, AReleaseInTheFrameOfTheMoveOverTheHopperLands) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.record().data.coins = "900000000";
    int landed = 0;
    for (int i = 0; i < 6; ++i) {
        fill_slots(g);
        const gh::Vec2 from = g.app.driver().target_pixel("Slot_" + std::to_string(i));
        const gh::Vec2 to = g.app.driver().target_pixel("DropZone");
        g.app.push({gh::InputEvent::Type::PointerDown, from, {}});
        g.app.frame();
        g.app.push({gh::InputEvent::Type::PointerMove, to, {}});
        g.app.push({gh::InputEvent::Type::PointerUp, to, {}});
        g.app.frame();
        landed += slot(g, i).object_number == 0;
        g.run(0.5);
    }
    EXPECT_EQ(landed, 6);
}

TEST(Drops, AReleaseAwayFromTheHopperStillGoesBack) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    ASSERT_NE(slot(g, 0).object_number, 0);
    gh::SceneObject* held = slot(g, 0).held.get();
    ASSERT_NE(held, nullptr);
    const gh::Vec3 rest = held->get<DraggingObject>()->rest_position;
    g.app.driver().press("Slot_0");
    g.app.driver().move("Slot_0");  // back over its own slot
    g.app.driver().release();
    g.frames(2);
    EXPECT_NE(slot(g, 0).object_number, 0);
    EXPECT_EQ(held->local_position(), rest);
}

}  // namespace
