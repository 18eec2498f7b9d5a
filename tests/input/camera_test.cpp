/*
 * Checks that a camera's mappings from world to screen and back undo each other, and that they
 * agree with its axes, field of view and view-projection matrix. The fixture builds one tilted
 * camera on an 800 by 600 screen, and the tests compare its results with points worked out from
 * its own position and axes. The last test adds tagged cameras to that scene to check which one
 * main_camera picks.
 */
#include "platform/render/camera.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"

namespace {

using gh::Vec2;
using gh::Vec3;

class CameraTest : public ::testing::Test {
  protected:
    gh::Engine engine;
    gh::Camera* cam = nullptr;

    void SetUp() override {
        engine.set_screen_size({800, 600});
        engine.register_scene("t", [&](gh::Scene& s) {
            auto& o = s.create("Cam");
            o.set_local_position({1, 2, -3});
            // Tilted about two axes, so that a mapping which ignored the rotation would miss the
            // expected points.
            o.set_local_euler({20, 35, 0});
            cam = &o.add<gh::Camera>();
            cam->fov = 50;
        });
        engine.load_scene("t");
    }
    void expect_near(Vec3 a, Vec3 b, float tol = 1e-3f) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    }
};

TEST_F(CameraTest, WorldToScreenToWorldRoundTrips) {
    for (Vec3 screen :
         {Vec3(400, 300, 5), Vec3(0, 0, 1), Vec3(800, 600, 20), Vec3(123, 456, 0.5f)}) {
        Vec3 world = cam->screen_to_world(screen);
        // The tolerance grows with depth: 0.002 up to depth 1, 0.04 at depth 20.
        expect_near(cam->world_to_screen(world), screen, 2e-3f * std::max(1.0f, screen.z));
    }
    for (Vec3 world : {Vec3(0, 0, 0), Vec3(4, -1, 7), Vec3(1.5f, 2.5f, 0)}) {
        Vec3 screen = cam->world_to_screen(world);
        ASSERT_GT(screen.z, 0);
        expect_near(cam->screen_to_world(screen), world);
    }
}

TEST_F(CameraTest, CentrePixelLiesOnTheForwardAxis) {
    const auto& o = cam->object();
    expect_near(cam->screen_to_world({400, 300, 4}), o.position() + o.forward() * 4.0f);
    expect_near(cam->world_to_screen(o.position() + o.forward() * 7.0f), {400, 300, 7});
    gh::Ray r = cam->screen_ray({400, 300});
    expect_near(r.direction, o.forward());
    expect_near(r.origin, o.position() + o.forward() * cam->near_clip);
}

TEST_F(CameraTest, DepthIsDistanceAlongForwardNotFromTheEye) {
    const auto& o = cam->object();
    Vec3 p = o.position() + o.forward() * 5.0f + o.right() * 2.0f + o.up() * 1.0f;
    // The point is about 5.48 from the eye (the root of 25 + 4 + 1), yet its depth must read 5.
    Vec3 s = cam->world_to_screen(p);
    EXPECT_NEAR(s.z, 5.0f, 1e-4f);
    EXPECT_GT(s.x, 400);  // right of the camera is right on screen
    EXPECT_LT(s.y, 300);  // up is towards the top row
    EXPECT_LT(cam->world_to_screen(o.position() - o.forward()).z, 0);  // behind
}

TEST_F(CameraTest, VerticalFieldOfViewSpansTheScreenHeight) {
    const auto& o = cam->object();
    // Half of the fixture's fov of 50. At depth 10 the top edge is 10 * 0.466 = 4.66 above the
    // axis; sideways the aspect 800/600 widens that to 6.22.
    const float half = std::tan(glm::radians(25.0f));
    Vec3 top = o.position() + (o.forward() + o.up() * half) * 10.0f;
    EXPECT_NEAR(cam->world_to_screen(top).y, 0.0f, 0.05f);
    Vec3 right = o.position() + (o.forward() + o.right() * half * (800.0f / 600)) * 10.0f;
    EXPECT_NEAR(cam->world_to_screen(right).x, 800.0f, 0.05f);
}

TEST_F(CameraTest, ViewProjectionAgreesWithWorldToScreen) {
    Vec3 p(2, 1, 6);
    gh::Vec4 clip = cam->view_projection() * gh::Vec4(p, 1);
    Vec3 ndc = Vec3(clip) / clip.w;
    Vec3 s = cam->world_to_screen(p);
    // Clip space has y up and the screen has y down, hence the different sign below: an ndc.y of 1
    // gives row 0, and -1 gives row 600.
    EXPECT_NEAR((ndc.x * 0.5f + 0.5f) * 800, s.x, 0.05f);
    EXPECT_NEAR((0.5f - ndc.y * 0.5f) * 600, s.y, 0.05f);
    EXPECT_NEAR(clip.w, s.z, 1e-3f);
}

TEST_F(CameraTest, MainCameraIsTheFirstEnabledTaggedOne) {
    gh::Scene& s = *engine.scene();
    EXPECT_EQ(gh::main_camera(s), nullptr);  // not tagged yet
    auto& a = s.create("A");
    a.set_tag("MainCamera");
    auto& ca = a.add<gh::Camera>();
    auto& b = s.create("B");
    b.set_tag("MainCamera");
    auto& cb = b.add<gh::Camera>();
    EXPECT_EQ(gh::main_camera(s), &ca);
    ca.set_enabled(false);
    EXPECT_EQ(gh::main_camera(s), &cb);
    // ca is still disabled, so with B inactive no tagged camera is left.
    b.set_active(false);
    EXPECT_EQ(gh::main_camera(s), nullptr);
}

}  // namespace
