// The first-drag hint: the hand on a first run, its way from the slot to the hopper, gone for good
// after the first drop, and never shown to a player whose save shows play.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "game/dragging/slot.h"
#include "game/hint/drag_hint.h"
#include "platform/render/camera.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"

namespace {

DragHint& hint(Game& g) {
    return g.feature<DragHint>();
}

bool hand_shown(Game& g) {
    return g.find("DragHintHand").active_in_hierarchy();
}

// Where the hand's fingertip is on the screen.
gh::Vec2 fingertip(Game& g) {
    const gh::Rect r = gh::screen_rect_of(g.find("DragHintHand"));
    return {r.min.x + 0.4f * r.size().x, r.min.y + (1 - 0.955f) * r.size().y};
}

gh::Vec2 on_screen(Game& g, const gh::SceneObject& o, gh::Vec3 aim = gh::Vec3(0)) {
    const gh::Vec3 p = gh::main_camera(g.scene())->world_to_screen(o.position() + aim);
    return {p.x, p.y};
}

TEST(DragHint, OnAFirstRunTheHandCarriesTheFirstObjectToTheHopperOverAndOver) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    ASSERT_TRUE(hand_shown(g));
    EXPECT_TRUE(hint(g).waiting());
    EXPECT_EQ(hint(g).from_slot(), 0);
    EXPECT_EQ(g.app.prefs().get_int("FIRST_DROP_DONE"), 0);
    const gh::SceneObject& object = *g.slots().slots[0]->get<Slot>()->held;
    const gh::SceneObject& hopper = g.find("DropZone");
    // Two passes: the hand starts on the object, ends over the hopper, and starts again.
    int starts = 0, ends = 0;
    bool between = false, was_at_end = false;
    for (int f = 0; f < int(2 * DragHint::kLoopSeconds * 60); ++f) {
        g.frames(1);
        ASSERT_TRUE(hand_shown(g)) << f;
        const float p = hint(g).progress();
        if (p == 0) {
            EXPECT_LT(glm::distance(fingertip(g), on_screen(g, object)), 2.0f);
            starts += was_at_end;
        }
        if (p == 1) {
            EXPECT_LT(glm::distance(fingertip(g), on_screen(g, hopper, hint(g).hopper_aim)), 2.0f);
        }
        between |= p > 0.2f && p < 0.8f;
        ends += p == 1 && !was_at_end;
        was_at_end = p == 1;
    }
    EXPECT_TRUE(between) << "the hand jumps instead of moving";
    EXPECT_GE(ends, 2);
    EXPECT_GE(starts, 1) << "the hand does not start again";
}

TEST(DragHint, TheHandKeepsOutOfTheWayOfDialogsAndOfAHeldPointer) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    ASSERT_TRUE(hand_shown(g));
    g.app.driver().key("escape");  // the quit dialog covers the table
    g.frames(1);
    EXPECT_FALSE(hand_shown(g));
    g.app.driver().key("escape");
    g.frames(1);
    EXPECT_TRUE(hand_shown(g));
    // A press that goes nowhere near the hopper: the hand waits for the pointer to let go.
    g.app.driver().press("Slot_0");
    g.frames(1);
    EXPECT_FALSE(hand_shown(g));
    g.app.driver().release();
    g.run(0.5);
    EXPECT_TRUE(hand_shown(g)) << "a drag that went back is no drop";
    EXPECT_TRUE(hint(g).waiting());
}

TEST(DragHint, TheFirstDropEndsItForGoodRestartsIncluded) {
    TempDir d;
    {
        Game g(d.path());
        g.run(0.5);
        ASSERT_TRUE(hand_shown(g));
        g.drag("Slot_0");
        EXPECT_FALSE(hand_shown(g));
        EXPECT_FALSE(hint(g).waiting());
        EXPECT_EQ(g.app.prefs().get_int("FIRST_DROP_DONE"), 1);
        // The next object on the row brings no hand back.
        g.slots().add_object();
        g.run(2);
        EXPECT_FALSE(hand_shown(g));
        // Nor does a restart of the scene.
        g.controller().restart();
        g.run(0.5);
        EXPECT_FALSE(hand_shown(g));
    }
    Game g(d.path());
    g.run(1);
    EXPECT_FALSE(hint(g).waiting());
    EXPECT_FALSE(hand_shown(g));
}

TEST(DragHint, ASaveFromBeforeTheHintThatShowsPlayCountsAsDropped) {
    struct Case {
        const char* what;
        void (*change)(nlohmann::json& data);
        bool shown;
    };
    const Case cases[] = {
        {"crushes", [](nlohmann::json& d) { d["objectCrushCount"] = 4; }, false},
        {"other coins", [](nlohmann::json& d) { d["coins"] = "3450"; }, false},
        {"an object bought", [](nlohmann::json& d) { d["objectSpec"][3]["isPurchase"] = true; },
         false},
        {"nothing played yet", [](nlohmann::json&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        {
            Game g(d.path());
            g.run(0.3);
        }
        // The files as an older version left them: no word of the hint.
        nlohmann::json prefs = nlohmann::json::parse(d.read("prefs.json"));
        ASSERT_TRUE(prefs.contains("FIRST_DROP_DONE"));
        prefs.erase("FIRST_DROP_DONE");
        d.write("prefs.json", prefs.dump());
        std::remove((d.path() / "prefs.json.bak").c_str());
        nlohmann::json save = nlohmann::json::parse(d.read("data.json"));
        c.change(save["gameData"]);
        d.write("data.json", save.dump(4));
        std::remove((d.path() / "data.json.bak").c_str());

        Game g(d.path());
        g.run(0.5);
        EXPECT_EQ(hand_shown(g), c.shown);
        EXPECT_EQ(g.app.prefs().get_int("FIRST_DROP_DONE"), c.shown ? 0 : 1);
    }
}

}  // namespace
