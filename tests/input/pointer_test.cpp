/*
 * Checks how presses on the screen reach components by way of the scene's pointer router. The
 * tests queue input events, run frames and then read the counts kept by a component that counts
 * its pointer hooks. A press goes to the object whose solid collider lies under the pixel in the
 * main camera's view, stays with it while held, and ends with the release wherever the pointer is
 * by then. The later tests cover a pressed object that is destroyed, a hook that throws and a
 * component that never started.
 */
#include "platform/input/pointer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

namespace {

using gh::InputEvent;
using gh::Vec2;
using gh::Vec3;

// Counts the hooks it receives. The drag count goes up before on_drag runs, so the callback sees 1
// at the first drag.
struct Presses : gh::Behaviour<Presses> {
    int down = 0, drag = 0, up = 0;
    std::function<void(Presses&)> on_drag;
    void on_pointer_down() override { ++down; }
    void on_pointer_drag() override {
        ++drag;
        if (on_drag) on_drag(*this);
    }
    void on_pointer_up() override { ++up; }
};

// A camera at z = -10 looking at a unit box at the origin, which fills the screen's centre.
class PointerTest : public ::testing::Test {
  protected:
    gh::Engine engine;
    gh::SceneObject* box = nullptr;
    gh::SceneObject* zone = nullptr;
    // SetUp sets no screen size, so this is the middle only while the engine starts with 1280 by
    // 720.
    const Vec2 centre{640, 360};

    void SetUp() override {
        engine.register_scene("t", [&](gh::Scene& s) {
            auto& cam = s.create("Camera");
            cam.set_tag("MainCamera");
            cam.set_local_position({0, 0, -10});
            cam.add<gh::Camera>();
            s.system<gh::PointerRouter>();
            box = &s.create("Box");
            box->add<gh::BoxCollider>();
            box->add<Presses>();
            // A drop zone between the camera and the box must not take the press.
            zone = &s.create("Zone");
            // Seven units from the camera against the box's ten, so the zone would win if the
            // nearest collider of any kind took the press.
            zone->set_local_position({0, 0, -3});
            zone->add<gh::BoxCollider>().set_trigger(true);
            zone->add<Presses>();
        });
        engine.load_scene("t");
    }
    void push(InputEvent::Type t, Vec2 at) { engine.input().push({t, at, {}}); }
    void frame() { engine.frame(1.0 / 60); }
    Presses& box_presses() { return *box->get<Presses>(); }
};

TEST_F(PointerTest, PressDragsEveryHeldFrameThenReleases) {
    push(InputEvent::Type::PointerDown, centre);
    frame();
    EXPECT_EQ(box_presses().down, 1);
    EXPECT_EQ(box_presses().drag, 0);  // the press frame has no drag
    for (int i = 0; i < 5; ++i)
        frame();  // held still: a drag each frame anyway
    push(InputEvent::Type::PointerMove, centre + Vec2(300, 0));
    frame();
    // Five frames held still and one with the move.
    EXPECT_EQ(box_presses().drag, 6);
    push(InputEvent::Type::PointerUp, centre + Vec2(300, 0));  // up off the object still counts
    frame();
    // One more frame after the release: no count may rise again.
    frame();
    EXPECT_EQ(box_presses().up, 1);
    EXPECT_EQ(box_presses().drag, 6);
    EXPECT_EQ(box_presses().down, 1);
    EXPECT_EQ(zone->get<Presses>()->down + zone->get<Presses>()->up, 0);
}

TEST_F(PointerTest, PressOnEmptySpaceReachesNobody) {
    push(InputEvent::Type::PointerDown, {10, 10});
    frame();
    frame();
    push(InputEvent::Type::PointerUp, {10, 10});
    frame();
    EXPECT_EQ(box_presses().down + box_presses().drag + box_presses().up, 0);
    EXPECT_EQ(engine.scene()->system<gh::PointerRouter>().pressed(), nullptr);
}

TEST_F(PointerTest, ChildColliderPressReachesTheBodysObjectToo) {
    gh::Scene& s = *engine.scene();
    auto& body = s.create("Body");
    body.set_local_position({0, 3, 0});
    body.add<gh::RigidBody>().set_kinematic(true);
    body.add<Presses>();
    // No local position is set, so the handle sits at the body's (0, 3, 0), clear of the box at
    // the origin.
    auto& handle = s.create("Handle", &body);
    handle.add<gh::BoxCollider>();
    handle.add<Presses>();
    gh::Camera* cam = gh::main_camera(s);
    // Projected rather than written out, so the pixel follows the camera's field of view and the
    // screen size.
    Vec3 px = cam->world_to_screen({0, 3, 0});
    push(InputEvent::Type::PointerDown, {px.x, px.y});
    frame();
    push(InputEvent::Type::PointerUp, {px.x, px.y});
    frame();
    for (auto* o : {&body, &handle}) {
        EXPECT_EQ(o->get<Presses>()->down, 1) << o->name();
        EXPECT_EQ(o->get<Presses>()->up, 1) << o->name();
    }
    EXPECT_EQ(box_presses().down, 0);
}

TEST_F(PointerTest, PressedObjectDestroyedWhileHeldEndsQuietly) {
    box_presses().on_drag = [](Presses& p) {
        // The press frame has no drag, so the second drag comes in the third of the six frames
        // below, and three more run with the pointer held and the box gone. The callback reads
        // nothing of p after the destroy.
        if (p.drag == 2) p.engine().destroy(p.object());
    };
    push(InputEvent::Type::PointerDown, centre);
    for (int i = 0; i < 6; ++i)
        frame();
    push(InputEvent::Type::PointerUp, centre);
    frame();
    // Looked up by name, since box and box_presses() must not be used once the object is
    // destroyed.
    EXPECT_EQ(engine.scene()->find("Box"), nullptr);
    EXPECT_EQ(engine.scene()->system<gh::PointerRouter>().pressed(), nullptr);
    // A new press still works, now reaching nothing behind the gone box.
    push(InputEvent::Type::PointerDown, centre);
    frame();
    // The zone still lies under this pixel, so null also shows that a trigger is not taken as
    // pressed.
    EXPECT_EQ(engine.scene()->system<gh::PointerRouter>().pressed(), nullptr);
}

TEST_F(PointerTest, NoMainCameraNoPress) {
    // The tag goes after the scene has loaded, so the press must be judged by the tags as they are
    // now.
    engine.scene()->find("Camera")->set_tag("Untagged");
    push(InputEvent::Type::PointerDown, centre);
    frame();
    EXPECT_EQ(box_presses().down, 0);
}

}  // namespace

// A pointer hook that throws disables its own component only: the press still reaches the others
// on the object, and the next frames run.
TEST_F(PointerTest, AThrowingPointerHookDisablesOnlyItsComponent) {
    struct Thrower : gh::Behaviour<Thrower> {
        void on_pointer_down() override { throw std::runtime_error("boom"); }
    };
    auto& thrower = box->add<Thrower>();
    // Lets the new component start before the press; one that has not started gets no pointer
    // hooks, and nothing would be thrown.
    frame();
    push(InputEvent::Type::PointerDown, centre);
    EXPECT_NO_THROW(frame());
    EXPECT_FALSE(thrower.enabled());
    EXPECT_TRUE(box_presses().enabled());
    EXPECT_EQ(box_presses().down, 1);
    push(InputEvent::Type::PointerUp, centre);
    EXPECT_NO_THROW(frame());
    EXPECT_EQ(box_presses().up, 1);
}

// A component that never started (disabled from the first) gets no pointer hooks.
TEST_F(PointerTest, ANeverStartedComponentGetsNoPointerHooks) {
    auto& idle = box->add<Presses>();
    // Must come before the first frame() after the add, or the component could start.
    idle.set_enabled(false);
    push(InputEvent::Type::PointerDown, centre);
    frame();
    // A second held frame, so that a drag is due as well as the press and the release.
    frame();
    push(InputEvent::Type::PointerUp, centre);
    frame();
    EXPECT_EQ(box_presses().down, 1);
    EXPECT_EQ(idle.down + idle.drag + idle.up, 0);
    EXPECT_FALSE(idle.started());
}
