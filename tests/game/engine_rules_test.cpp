// Engine rules as the game meets them: objects from the upgrade panel settle on their slots as
// spawned ones do, and scripts name scene objects by name or by path, never by a guess.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/script.h"
#include "game/dragging/slot.h"
#include "platform/physics/physics.h"
#include "tests/game/harness.h"

TEST(EngineRules, ObjectsAddedFromThePanelRestKinematicOnTheirSlotsLikeSpawnedOnes) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.record().data.coins = "1000000";
    g.record().save();
    g.app.driver().click("BT_UPG_Add_Object");
    g.app.driver().click("BT_UPG_Add_Object");
    g.run(1.0);
    int placed = 0;
    for (auto& s : g.slots().slots) {
        auto* slot = s->get<Slot>();
        if (!slot || !slot->held) continue;
        ++placed;
        gh::SceneObject& o = *slot->held;
        auto* rb = o.get<gh::RigidBody>();
        ASSERT_NE(rb, nullptr) << o.path();
        EXPECT_TRUE(rb->is_kinematic()) << o.path();
        EXPECT_FALSE(rb->use_gravity()) << o.path();
    }
    EXPECT_EQ(placed, 3);  // the spawned one and the two bought
}

TEST(EngineRules, ScriptsNameObjectsByNameOrPathAndRefuseAnAmbiguousName) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    gh::SceneObject& button = g.find("BT_UPG_Add_Object");
    const std::string path = button.path();
    ASSERT_NE(path.find('/'), std::string::npos);
    // A second object of the same name, elsewhere in the scene.
    g.scene().create("BT_UPG_Add_Object");
    struct Case {
        std::string script;
        std::string error;  // empty: runs
    };
    const Case cases[] = {
        {"click " + path + "\n", ""},
        {"click BT_UPG_Add_Object\n", "\"BT_UPG_Add_Object\" is ambiguous: 2 scene objects"},
        {"press BT_UPG_Add_Object\n", "\"BT_UPG_Add_Object\" is ambiguous: 2 scene objects"},
        {"press No/Such/Thing\n", "no scene object named \"No/Such/Thing\""},
    };
    for (const Case& c : cases) {
        try {
            std::ostringstream out;
            g.app.driver().run_script(parse_script(c.script), out);
            EXPECT_EQ(c.error, "") << c.script;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
                << c.script << " -> " << e.what();
            EXPECT_NE(c.error, "") << c.script << " -> " << e.what();
            EXPECT_EQ(e.line, 1);
        }
    }
    EXPECT_THROW(g.find("BT_UPG_Add_Object"), std::logic_error);
    EXPECT_EQ(&g.find(path), &button);
}
