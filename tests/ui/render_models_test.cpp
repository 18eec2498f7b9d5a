/*
 * Checks the state behind rendering, without looking at a picture: which materials a copied
 * renderer shares, when a renderer counts as shown, and how particle effects start, run and end.
 * Each test gets a new engine with one loaded scene holding a single object, and moves game time
 * on by calling frame.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/engine.h"
#include "platform/render/render.h"

namespace {

class RenderModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        e.register_scene("t", [](gh::Scene& s) { s.create("Root"); });
        e.load_scene("t");
        e.frame(0);
    }
    gh::SceneObject& root() { return *e.scene()->find("Root"); }
    gh::Engine e;
};

TEST_F(RenderModelTest, RecolouringACopyLeavesTemplateAndSiblingsAlone) {
    auto& tmpl = e.scene()->create_template("Crate");
    auto& r = tmpl.add<gh::MeshRenderer>();
    std::vector<gh::MaterialPtr> mats;
    for (int i = 0; i < 3; ++i)
        mats.push_back(std::make_shared<gh::Material>());
    r.set_shared_materials(mats);
    r.mesh = std::make_shared<const gh::Mesh>();

    auto& a = e.instantiate(tmpl, &root());
    auto& b = e.instantiate(tmpl, &root());
    auto* ra = a.get<gh::MeshRenderer>();
    const gh::Color red{1, 0, 0, 1};
    // Slots 0 and 2 get materials of the copy's own, while slot 1 keeps pointing at the
    // template's. Colouring the shared material instead would recolour the template and every
    // other copy.
    ra->set_color({0, 2, 7}, red);  // 7 does not exist: skipped

    EXPECT_EQ(ra->material(0)->color, red);
    EXPECT_EQ(ra->material(2)->color, red);
    EXPECT_EQ(ra->shared_materials()[1], mats[1]) << "untouched slots stay shared";
    EXPECT_EQ(ra->mesh, r.mesh);
    for (auto& m : mats)
        EXPECT_EQ(m->color, gh::Color(1)) << "the template keeps its colours";
    for (auto& m : b.get<gh::MeshRenderer>()->shared_materials())
        EXPECT_EQ(m->color, gh::Color(1));

    // A second change goes to the same own copy.
    gh::Material* own = ra->material(0);
    // Were a new material made on each change, pointers taken from material() would go stale.
    ra->set_color({0}, gh::Color(0, 1, 0, 1));
    EXPECT_EQ(ra->material(0), own);
    EXPECT_EQ(ra->material(3), nullptr);
}

TEST_F(RenderModelTest, RendererShownFollowsVisibleAndActive) {
    auto& r = root().add<gh::MeshRenderer>();
    EXPECT_TRUE(r.shown());
    r.visible = false;
    EXPECT_FALSE(r.shown());
    r.visible = true;
    root().set_active(false);
    EXPECT_FALSE(r.shown());
}

TEST_F(RenderModelTest, ParticlesPlayForTheirDurationInGameTime) {
    auto& p = root().add<gh::ParticleEffect>();
    p.duration = 1;
    e.set_time_scale(0.5);
    p.play();
    e.frame(1.0);  // half a second of game time
    EXPECT_TRUE(p.is_playing());
    EXPECT_NEAR(p.elapsed(), 0.5, 1e-9);
    // 1.2 seconds at half speed add 0.6, and 0.5 + 0.6 = 1.1 passes the duration of 1. Ending also
    // sets elapsed back to zero.
    e.frame(1.2);
    EXPECT_FALSE(p.is_playing());
    EXPECT_EQ(p.elapsed(), 0);

    p.play();
    // This brings the effect to 0.8 of its 1 second. The restart sets it back to zero, so the next
    // half second leaves it playing; without the restart it would have reached 1.3 and ended.
    e.frame(1.6);
    p.play();  // restart
    e.frame(1.0);
    EXPECT_TRUE(p.is_playing());
    // A restart counts as a play too: one call in the first half of the test and two in the
    // second.
    EXPECT_EQ(p.play_count(), 3);
    p.stop();
    EXPECT_FALSE(p.is_playing());
}

TEST_F(RenderModelTest, LoopingParticlesRunUntilStoppedOrHidden) {
    auto& p = root().add<gh::ParticleEffect>();
    p.loop = true;
    p.play();
    e.frame(50);
    EXPECT_TRUE(p.is_playing());
    // Hiding the object ends even a looping effect, with no call to stop.
    root().set_active(false);
    EXPECT_FALSE(p.is_playing());
}

TEST_F(RenderModelTest, CopiedEffectStartsFresh) {
    auto& p = root().add<gh::ParticleEffect>();
    p.duration = 3;
    p.play();
    // The source is playing when it is copied. Settings such as duration carry over, but the
    // running state and the play count do not.
    auto& copy = e.instantiate(root());
    auto* cp = copy.get<gh::ParticleEffect>();
    EXPECT_FALSE(cp->is_playing());
    EXPECT_EQ(cp->play_count(), 0);
    EXPECT_EQ(cp->duration, 3);
}

TEST_F(RenderModelTest, PlayOnAwakeStartsWhenShown) {
    auto& tmpl = e.scene()->create_template("Burst");
    tmpl.add<gh::ParticleEffect>().play_on_awake = true;
    auto& copy = e.instantiate(tmpl, &root());
    EXPECT_TRUE(copy.get<gh::ParticleEffect>()->is_playing());
    // Adding the effect to the template must not start it; only the copy placed in the scene
    // plays.
    EXPECT_EQ(tmpl.get<gh::ParticleEffect>()->play_count(), 0);
}

}  // namespace
