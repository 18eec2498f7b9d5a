// The key light comes from the game's content, on the main scene's camera; the engine's picture
// holds no light of its own beyond a plain one from above.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/render/camera.h"
#include "platform/render/draw_list.h"
#include "platform/render/light.h"
#include "scenes/content.h"
#include "tests/game/harness.h"

namespace {

// Compares alpha as well as the three colours and reports which channel differs.
void expect_colour(const gh::Color& got, const gh::Color& want) {
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(got[k], want[k]) << "channel " << k;
}

}  // namespace

TEST(Lighting, TheMainSceneIsLitAsTheContentSays) {
    TempDir d;
    Game g(d.path());
    g.frames(1);
    // The expected values are read from the same content file the game uses, so editing the
    // lighting there does not break this test.
    const Content content = load_content(assets_dir() / "content.json");
    const ContentLighting& want = content.lighting;
    const gh::DrawList l = gh::build_draw_list(g.scene(), {});
    ASSERT_TRUE(l.view.valid);
    // The content may give a direction of any length but zero; the draw list holds it at unit
    // length.
    const gh::Vec3 dir = glm::normalize(want.direction);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(l.light.direction[k], dir[k]);
    expect_colour(l.light.color, want.color);
    expect_colour(l.light.ambient_sky, want.ambient_sky);
    expect_colour(l.light.ambient_ground, want.ambient_ground);
    EXPECT_FLOAT_EQ(l.light.shadow_radius, want.shadow_radius);
    // Shadows are centred on a point ahead of the camera, shadow_distance along its forward axis,
    // so the centre moves with the camera.
    const gh::Vec3 centre = l.view.position + l.view.forward * want.shadow_distance;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(l.light.shadow_center[k], centre[k], 1e-4f);
    // The light is the game's: a lit scene is not lit as one without a light.
    EXPECT_GT(glm::length(l.light.direction - gh::Vec3(0, -1, 0)), 0.1f);
}

TEST(Lighting, ASceneWithoutALightIsLitPlainlyFromAbove) {
    gh::Engine e;
    // The scene holds a tagged camera and nothing else, so whatever light the list reports must be
    // the fallback.
    e.register_scene("bare", [](gh::Scene& s) {
        gh::SceneObject& cam = s.create("Main Camera");
        cam.set_tag("MainCamera");
        cam.add<gh::Camera>();
    });
    e.load_scene("bare");
    e.frame(1.0 / 60);
    ASSERT_NE(e.scene(), nullptr);
    const gh::DrawList l = gh::build_draw_list(*e.scene(), {});
    // A default-built light is the expected value, so changing those defaults changes the fallback
    // and this test together.
    const gh::KeyLight plain;
    EXPECT_EQ(l.light.direction, plain.direction);
    expect_colour(l.light.color, plain.color);
    expect_colour(l.light.ambient_sky, plain.ambient_sky);
}

TEST(Lighting, ContentLightingIsCheckedAndEveryPartIsOptional) {
    // Content with objects, machines and sounds but no lighting, so each case differs only in the
    // lighting text put in by the lambda below.
    const std::string objects =
        R"("objects": [{"name": "A", "price": 1, "crushCoins": 1, "material": "Wood",
           "parts": [{"box": [1, 1, 1]}]}],
           "machines": [{"name": "M", "price": 0, "body": "#000000", "blade": "#ffffff"}],
           "sounds": {"crush": {}})";
    const auto with = [&](const std::string& lighting) {
        return "{" + objects + R"(, "lighting": )" + lighting + "}";
    };
    const Content c = parse_content(
        with(R"({"direction": [1, -2, 0], "color": "#ff0000", "ambient_sky": [0, 0.5, 1]})"));
    // Parsing keeps the direction as written, without normalizing it.
    EXPECT_EQ(c.lighting.direction, gh::Vec3(1, -2, 0));
    expect_colour(c.lighting.color, gh::Color(1, 0, 0, 1));
    expect_colour(c.lighting.ambient_sky, gh::Color(0, 0.5f, 1, 1));
    // A key left out keeps the default of a freshly built ContentLighting.
    EXPECT_FLOAT_EQ(c.lighting.shadow_radius, ContentLighting{}.shadow_radius);

    struct Case {
        const char* lighting;
        const char* says;
    };
    // Covers a zero vector, a wrong element count, a channel above 1, a colour that is not in hex,
    // and a radius that must be above zero.
    for (Case bad : {Case{R"({"direction": [0, 0, 0]})", "direction must not be zero"},
                     Case{R"({"direction": [0, 1]})", "unexpected shape"},
                     Case{R"({"color": [2, 0, 0]})", "color needs numbers 0 to 1"},
                     Case{R"({"ambient_ground": "green"})", "green"},
                     Case{R"({"shadow_radius": 0})", "must be positive"}}) {
        SCOPED_TRACE(bad.lighting);
        try {
            parse_content(with(bad.lighting));
            // Reached only when parsing did not throw, which would mean the bad lighting was
            // taken.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // Looks for a fragment of the message, so the wording around it is free to change.
            EXPECT_NE(std::string(e.what()).find(bad.says), std::string::npos) << e.what();
        }
    }
}
