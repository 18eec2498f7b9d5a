// Drops that land: a release over the hopper drops, in the frame of the move too.
#include <gtest/gtest.h>

#include <map>

#include "game/dragging/dragging_object.h"
#include "game/dragging/slot.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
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
    g.run(0.3);  // it slides home
    EXPECT_NE(slot(g, 0).object_number, 0);
    EXPECT_EQ(held->local_position(), rest);
}

// The pixel that shows `world`.
gh::Vec2 pixel_of(Game& g, gh::Vec3 world) {
    return gh::Vec2(gh::main_camera(g.scene())->world_to_screen(world));
}

std::string pixel_target(gh::Vec2 p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Where an edge of the hopper's mouth is, across from its middle, in the machine's own frame.
struct MouthEdge {
    const char* name;
    gh::Vec2 offset;  // x and z from the middle of the mouth
};

class DropsAtTheEdge : public testing::TestWithParam<MouthEdge> {};

// Each object of the catalogue, carried by the pointer to an edge of the mouth and let go there:
// it falls onto the rollers, is crushed, and nothing is left resting above them on a wall, a
// chute's top or the rim, where no knife reaches it.
TEST_P(DropsAtTheEdge, EveryCatalogueObjectIsCrushedAndNothingRestsAboveTheRollers) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    const gh::Vec3 machine = g.find("Machine").position();
    const gh::Vec3 mouth =
        machine + gh::Vec3(GetParam().offset.x, 1.0f, 2.4f + GetParam().offset.y);
    const int n = int(g.slots().placeable.size());
    for (int t = 0; t < n; ++t) {
        SCOPED_TRACE(g.record().data.objectSpec[t].objName);
        slot(g, 0).clear();
        g.frames(1);
        g.slots().add_object(0, t);
        g.run(0.3);
        const int crushes = g.record().data.objectCrushCount + 10 * g.record().data.totalKeys;
        g.app.driver().press("Slot_0");
        g.app.driver().move(pixel_target(pixel_of(g, mouth)));
        g.app.driver().release();
        ASSERT_EQ(slot(g, 0).object_number, 0) << "not dropped";
        // The longest any body sat still above the rollers, beside them or over a wall.
        int longest = 0;
        std::map<const gh::SceneObject*, int> still;
        for (int f = 0; f < 20 * 60 && (f < 60 || g.machine().running ||
                                        g.machine().contents_root->child_count() > 0);
             ++f) {
            g.frames(1);
            std::map<const gh::SceneObject*, int> now;
            for (auto& c : g.machine().contents_root->children()) {
                auto* rb = c->get<gh::RigidBody>();
                if (!rb) continue;
                const gh::Vec3 p = rb->world_center_of_mass() - machine;
                const bool beside = p.z < 1.75f || p.z > 3.05f || std::abs(p.x) > 0.95f;
                if (p.y > 0.7f && beside && glm::length(rb->velocity()) < 0.05f) {
                    const int frames = still[c.get()] + 1;
                    now[c.get()] = frames;
                    longest = std::max(longest, frames);
                }
            }
            still = std::move(now);
        }
        EXPECT_LT(longest, 30) << "a body rested above the rollers for " << longest << " frames";
        EXPECT_FALSE(g.machine().running);
        EXPECT_EQ(g.machine().contents_root->child_count(), 0u);
        EXPECT_EQ(g.record().data.objectCrushCount + 10 * g.record().data.totalKeys, crushes + 1)
            << "not crushed";
    }
    unsetenv("GRINDHALL_OFFLINE");
}

INSTANTIATE_TEST_SUITE_P(Mouth, DropsAtTheEdge,
                         testing::Values(MouthEdge{"Front", {0, -0.78f}},
                                         MouthEdge{"Back", {0, 0.78f}},
                                         MouthEdge{"Left", {-0.98f, 0}},
                                         MouthEdge{"Right", {0.98f, 0}}),
                         [](const testing::TestParamInfo<MouthEdge>& i) { return i.param.name; });

// Moved about, the held object's picture keeps the distance from the pointer it was grabbed at,
// on the table and over the machine alike.
TEST(Drops, TheHeldObjectStaysUnderThePointerWhereItWasGrabbed) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    gh::SceneObject* held = slot(g, 0).held.get();
    ASSERT_NE(held, nullptr);
    gh::Camera* cam = gh::main_camera(g.scene());
    const float height = held->position().y;
    // Grabbed above its base, where a hand takes hold of it.
    const gh::Vec2 from = pixel_of(g, held->position()) + gh::Vec2(6, -30);
    g.app.push({gh::InputEvent::Type::PointerDown, from, {}});
    g.app.frame();
    const gh::Vec2 grab = gh::Vec2(cam->world_to_screen(held->position())) - from;
    EXPECT_NEAR(grab.x, -6, 1.0f);
    EXPECT_NEAR(grab.y, 30, 1.0f);
    const gh::Vec2 mouth = pixel_of(g, g.find("Machine").position() + gh::Vec3(0, 1.0f, 2.4f));
    for (const gh::Vec2 to : {from + gh::Vec2(0, -40), from + gh::Vec2(150, -90),
                              from + gh::Vec2(-200, 20), mouth, mouth + gh::Vec2(60, -50)}) {
        g.app.push({gh::InputEvent::Type::PointerMove, to, {}});
        g.app.frame();
        const gh::Vec2 now = gh::Vec2(cam->world_to_screen(held->position()));
        EXPECT_NEAR(now.x, to.x + grab.x, 2.0f) << to.x << "," << to.y;
        EXPECT_NEAR(now.y, to.y + grab.y, 2.0f) << to.x << "," << to.y;
        EXPECT_FLOAT_EQ(held->position().y, height);  // carried at its own height
    }
    // Up at the top of the screen it stays within reach, in sight.
    g.app.push({gh::InputEvent::Type::PointerMove, gh::Vec2(from.x, 2), {}});
    g.app.frame();
    const gh::Vec3 away = held->position() - cam->object().position();
    EXPECT_LE(glm::length(gh::Vec2(away.x, away.z)), DraggingObject::kMostDragReach + 0.01f);
    g.app.push({gh::InputEvent::Type::PointerUp, gh::Vec2(from.x, 2), {}});
    g.app.frame();
}

// The hopper lights while letting go would drop the held object, and goes dark when letting go
// would send it back, and once it is let go.
TEST(Drops, TheHopperLightsWhileAReleaseWouldDrop) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    gh::SceneObject& light = g.find("HopperLight");
    EXPECT_FALSE(light.active_self());
    const gh::Vec2 mouth = pixel_of(g, g.find("Machine").position() + gh::Vec3(0, 1.0f, 2.4f));
    g.app.driver().press("Slot_0");
    EXPECT_FALSE(light.active_self());  // on its slot
    struct Step {
        std::string to;
        bool lit;
    };
    const std::string table = pixel_target(pixel_of(g, g.find("Slot_3").position()));
    for (const Step& s : {Step{pixel_target(mouth), true}, Step{table, false},
                          Step{"DropZone", true},  // the pointer over the hopper, far above it
                          Step{pixel_target(mouth + gh::Vec2(0, 120)), false}}) {
        g.app.driver().move(s.to);
        EXPECT_EQ(light.active_self(), s.lit) << s.to;
    }
    g.app.driver().release();  // back to its slot
    EXPECT_FALSE(light.active_self());
    g.app.driver().press("Slot_0");
    g.app.driver().move(pixel_target(mouth));
    EXPECT_TRUE(light.active_self());
    g.app.driver().release();
    EXPECT_EQ(slot(g, 0).object_number, 0);  // it dropped
    EXPECT_FALSE(light.active_self());
}

// Let go over the table, the object slides home over a few frames, easing onto its slot, with
// its sound; taken again on the way, it is in the hand from where it was.
TEST(Drops, ADragThatGoesBackSlidesHomeWithASound) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    gh::SceneObject* held = slot(g, 0).held.get();
    ASSERT_NE(held, nullptr);
    const auto* obj = held->get<DraggingObject>();
    const gh::Vec3 rest = obj->rest_position;
    auto* silent = gh::silent_audio(g.engine());
    ASSERT_NE(silent, nullptr);
    const std::string table = pixel_target(pixel_of(g, g.find("Slot_3").position()));
    g.app.driver().press("Slot_0");
    g.app.driver().move(table);
    const size_t plays = silent->play_count("return");
    g.app.driver().release();
    EXPECT_EQ(silent->play_count("return"), plays + 1);
    std::vector<float> gaps{glm::length(held->local_position() - rest)};
    for (int f = 0; f < 30 && held->local_position() != rest; ++f) {
        g.frames(1);
        gaps.push_back(glm::length(held->local_position() - rest));
    }
    ASSERT_EQ(held->local_position(), rest);
    EXPECT_EQ(held->local_scale(), obj->rest_scale);
    EXPECT_GE(gaps.size(), 6u) << "a snap, not a slide";
    EXPECT_LE(gaps.size(), 16u) << "too slow";
    for (size_t i = 1; i < gaps.size(); ++i) {
        EXPECT_LT(gaps[i], gaps[i - 1]) << "frame " << i;
        // Eased: every step shorter than the one before it.
        if (i >= 2) {
            EXPECT_LT(gaps[i - 1] - gaps[i], gaps[i - 2] - gaps[i - 1] + 1e-4f) << i;
        }
    }
    EXPECT_EQ(slot(g, 0).object_number, 1);

    // Taken again halfway home: it follows the hand and ends in the machine.
    g.app.driver().press("Slot_0");
    g.app.driver().move(table);
    g.app.driver().release();
    g.frames(4);
    const gh::Vec2 now = pixel_of(g, held->position());
    g.app.push({gh::InputEvent::Type::PointerDown, now, {}});
    g.app.frame();
    g.app.driver().move(
        pixel_target(pixel_of(g, g.find("Machine").position() + gh::Vec3(0, 1.0f, 2.4f))));
    g.frames(20);  // longer than the slide home would have taken
    g.app.driver().release();
    EXPECT_EQ(slot(g, 0).object_number, 0);
}

}  // namespace

// A thin object let go over the middle of the gap, where it can fall edge-on between the rings
// of blades, is still cut on its way through, and its crush counts.
TEST(Drops, AThinObjectDroppedDownTheGapIsCutAndCounted) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    const gh::Vec3 machine = g.find("Machine").position();
    const int thin[] = {4, 11};  // the smartphone and the tablet
    for (int t : thin) {
        for (float across : {-0.8f, -0.6f, -0.3f, 0.0f, 0.3f, 0.6f, 0.8f}) {
            SCOPED_TRACE(g.record().data.objectSpec[t].objName + " at " + std::to_string(across));
            slot(g, 0).clear();
            g.frames(1);
            g.slots().add_object(0, t);
            g.run(0.3);
            g.record().data.objectCrushCount = 0;
            g.app.driver().press("Slot_0");
            g.app.driver().move(pixel_target(pixel_of(g, machine + gh::Vec3(across, 1.0f, 2.4f))));
            g.app.driver().release();
            ASSERT_EQ(slot(g, 0).object_number, 0) << "not dropped";
            for (int f = 0; f < 20 * 60 && (f < 60 || g.machine().running ||
                                            g.machine().contents_root->child_count() > 0);
                 ++f)
                g.frames(1);
            EXPECT_EQ(g.record().data.objectCrushCount, 1) << "fell through uncounted";
        }
    }
    unsetenv("GRINDHALL_OFFLINE");
}
