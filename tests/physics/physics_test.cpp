#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace {

using gh::Vec3;

// Counts every contact hook and keeps the last contact of each kind.
struct Recorder : gh::Behaviour<Recorder> {
    int coll_enter = 0, coll_stay = 0, coll_exit = 0;
    int trig_enter = 0, trig_stay = 0, trig_exit = 0;
    gh::Contact last_enter;
    std::function<void(Recorder&, const gh::Contact&)> on_enter;
    void on_collision_enter(const gh::Contact& c) override {
        ++coll_enter;
        last_enter = c;
        if (on_enter) on_enter(*this, c);
    }
    void on_collision_stay(const gh::Contact&) override { ++coll_stay; }
    void on_collision_exit(const gh::Contact&) override { ++coll_exit; }
    void on_trigger_enter(const gh::Contact& c) override {
        ++trig_enter;
        last_enter = c;
        if (on_enter) on_enter(*this, c);
    }
    void on_trigger_stay(const gh::Contact&) override { ++trig_stay; }
    void on_trigger_exit(const gh::Contact&) override { ++trig_exit; }
    int total() const {
        return coll_enter + coll_stay + coll_exit + trig_enter + trig_stay + trig_exit;
    }
};

class PhysicsTest : public ::testing::Test {
  protected:
    gh::Engine engine;
    gh::Scene* scene = nullptr;

    // Builds and starts a scene; `build` runs inside the scene builder.
    void start(const std::function<void(gh::Scene&)>& build) {
        engine.register_scene("t", [&, build](gh::Scene& s) {
            scene = &s;
            build(s);
        });
        engine.load_scene("t");
        scene = engine.scene();
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            engine.frame(1.0 / 60);
    }
    gh::PhysicsWorld& world() { return scene->system<gh::PhysicsWorld>(); }

    // A 10 x 1 x 10 static floor whose top is at y = 0.
    static gh::SceneObject& floor(gh::Scene& s) {
        auto& f = s.create("Floor");
        f.set_local_position({0, -0.5f, 0});
        f.add<gh::BoxCollider>().set_size({10, 1, 10});
        return f;
    }
    static gh::SceneObject& box(gh::Scene& s, const std::string& name, Vec3 at, float size = 0.5f) {
        auto& b = s.create(name);
        b.set_local_position(at);
        b.add<gh::BoxCollider>().set_size(Vec3(size));
        b.add<gh::RigidBody>();
        return b;
    }
};

TEST_F(PhysicsTest, BoxFallsRestsAndReportsEnterOnceThenStay) {
    gh::SceneObject *f = nullptr, *b = nullptr;
    start([&](gh::Scene& s) {
        f = &floor(s);
        f->add<Recorder>();
        b = &box(s, "Box", {0, 1, 0});
        b->add<Recorder>();
    });
    run(120);
    auto* rb = b->get<Recorder>();
    auto* rf = f->get<Recorder>();
    EXPECT_NEAR(b->position().y, 0.25f, 0.006f);
    EXPECT_NEAR(b->position().x, 0.0f, 1e-3f);
    EXPECT_LT(glm::length(b->get<gh::RigidBody>()->velocity()), 0.05f);
    EXPECT_EQ(rb->coll_enter, 1);
    EXPECT_EQ(rf->coll_enter, 1);
    EXPECT_EQ(rb->coll_exit, 0);
    EXPECT_GT(rb->coll_stay, 60);
    EXPECT_EQ(rb->coll_stay, rf->coll_stay);
    EXPECT_EQ(rb->trig_enter + rb->trig_stay, 0);
    // Each side hears about the other, with the normal pointing towards itself.
    EXPECT_EQ(rb->last_enter.other, f);
    EXPECT_EQ(rb->last_enter.other_collider, f->get<gh::BoxCollider>());
    EXPECT_GT(rb->last_enter.normal.y, 0.9f);
    EXPECT_EQ(rf->last_enter.other, b);
    EXPECT_LT(rf->last_enter.normal.y, -0.9f);
    EXPECT_NEAR(rb->last_enter.point.y, 0.0f, 0.01f);
}

struct TriggerCase {
    const char* name;
    enum Mover { Kinematic, Dynamic, Static, KinematicTrigger } mover;
    bool events;
};

class TriggerPass : public PhysicsTest, public ::testing::WithParamInterface<TriggerCase> {};

// A mover goes through a static trigger box at x = 0, moved by code or by its own velocity.
TEST_P(TriggerPass, EnterStayExitOnlyWhenOneSideHasABody) {
    const TriggerCase tc = GetParam();
    gh::SceneObject *zone = nullptr, *mover = nullptr;
    start([&](gh::Scene& s) {
        zone = &s.create("Zone");
        auto& zc = zone->add<gh::BoxCollider>();
        zc.set_size({1, 1, 1});
        zc.set_trigger(true);
        zone->add<Recorder>();
        mover = &s.create("Mover");
        mover->set_local_position({-2, 0, 0});
        auto& mc = mover->add<gh::BoxCollider>();
        mc.set_size(Vec3(0.2f));
        mc.set_trigger(tc.mover == TriggerCase::KinematicTrigger);
        if (tc.mover != TriggerCase::Static) {
            auto& rb = mover->add<gh::RigidBody>();
            rb.set_kinematic(tc.mover != TriggerCase::Dynamic);
            rb.set_use_gravity(false);
            if (tc.mover == TriggerCase::Dynamic) rb.set_velocity({3, 0, 0});
        }
        mover->add<Recorder>();
    });
    // 4 units at 3 units/s: about 80 frames, with the trigger crossed in the middle.
    for (int i = 0; i < 100; ++i) {
        if (tc.mover != TriggerCase::Dynamic)
            mover->set_local_position({-2 + 3.0f * float(i) / 60, 0, 0});
        run(1);
    }
    auto* rm = mover->get<Recorder>();
    auto* rz = zone->get<Recorder>();
    if (!tc.events) {
        EXPECT_EQ(rm->total() + rz->total(), 0);
        return;
    }
    EXPECT_GT(mover->position().x, 1.0f);
    for (auto* r : {rm, rz}) {
        EXPECT_EQ(r->trig_enter, 1);
        EXPECT_EQ(r->trig_exit, 1);
        EXPECT_GT(r->trig_stay, 5);
        EXPECT_EQ(r->coll_enter, 0);
    }
    EXPECT_EQ(rm->last_enter.other, zone);
    EXPECT_EQ(rz->last_enter.other, mover);
}

INSTANTIATE_TEST_SUITE_P(
    Movers, TriggerPass,
    ::testing::Values(TriggerCase{"Kinematic", TriggerCase::Kinematic, true},
                      TriggerCase{"Dynamic", TriggerCase::Dynamic, true},
                      TriggerCase{"StaticMovedByCode", TriggerCase::Static, false},
                      TriggerCase{"TriggerThroughTrigger", TriggerCase::KinematicTrigger, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, KinematicBecomesDynamicFallsAndKinematicAgainStops) {
    gh::SceneObject* b = nullptr;
    start([&](gh::Scene& s) {
        floor(s);
        b = &box(s, "Box", {0, 2, 0});
        b->get<gh::RigidBody>()->set_kinematic(true);
    });
    run(30);
    EXPECT_FLOAT_EQ(b->position().y, 2.0f);  // held by code
    auto* rb = b->get<gh::RigidBody>();
    rb->set_kinematic(false);
    run(15);
    const float falling = b->position().y;
    EXPECT_LT(falling, 1.8f);
    EXPECT_LT(rb->velocity().y, -1.0f);
    rb->set_kinematic(true);
    run(30);
    EXPECT_FLOAT_EQ(b->position().y, falling);
    EXPECT_EQ(rb->velocity(), Vec3(0));
    rb->set_kinematic(false);
    run(120);
    EXPECT_NEAR(b->position().y, 0.25f, 0.006f);
}

TEST_F(PhysicsTest, DestroyingInsideAContactHookEndsThePairQuietly) {
    gh::SceneObject *f = nullptr, *a = nullptr, *b = nullptr;
    start([&](gh::Scene& s) {
        f = &floor(s);
        f->add<Recorder>();
        a = &box(s, "A", {-1, 0.5f, 0});
        b = &box(s, "B", {1, 0.5f, 0});
        // A destroys itself; B destroys the floor's recorder and its own collider.
        a->add<Recorder>().on_enter = [](Recorder& r, const gh::Contact&) {
            r.engine().destroy(r.object());
        };
        b->add<Recorder>().on_enter = [](Recorder& r, const gh::Contact& c) {
            r.engine().destroy(*c.other->get<Recorder>());
            r.engine().destroy(*r.object().get<gh::BoxCollider>());
        };
    });
    auto ra = a->ref();
    run(90);
    EXPECT_FALSE(ra);
    auto* rb = b->get<Recorder>();
    EXPECT_EQ(rb->coll_enter, 1);
    EXPECT_EQ(rb->coll_exit, 0);
    EXPECT_EQ(rb->coll_stay, 0);
    EXPECT_EQ(f->get<Recorder>(), nullptr);
    EXPECT_LT(b->position().y, -1.0f);  // B lost its collider and fell through
    EXPECT_EQ(world().collider_count(), 1u);
}

TEST_F(PhysicsTest, RaycastHitsSolidsSkipsTriggersUnlessAskedAndMisses) {
    gh::SceneObject *f = nullptr, *zone = nullptr, *body = nullptr, *child = nullptr;
    start([&](gh::Scene& s) {
        f = &floor(s);
        zone = &s.create("Zone");
        zone->set_local_position({0, 2, 0});
        zone->add<gh::BoxCollider>().set_trigger(true);
        body = &s.create("Body");
        body->set_local_position({3, 1, 0});
        body->add<gh::RigidBody>().set_kinematic(true);
        child = &s.create("Handle", body);
        child->set_local_position({0, 0.5f, 0});
        child->add<gh::BoxCollider>().set_size(Vec3(0.2f));
        body->add<gh::BoxCollider>().set_size(Vec3(0.4f));
    });
    auto& w = world();
    auto hit = w.raycast({0, 5, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, f);
    EXPECT_NEAR(hit->distance, 5.0f, 1e-3f);
    EXPECT_NEAR(hit->point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit->normal.y, 1.0f, 1e-3f);

    auto trig = w.raycast({0, 5, 0}, {0, -1, 0}, 100, true);
    ASSERT_TRUE(trig);
    EXPECT_EQ(trig->object, zone);
    EXPECT_NEAR(trig->distance, 2.5f, 1e-3f);

    EXPECT_FALSE(w.raycast({0, 5, 0}, {0, 1, 0}));         // nothing above
    EXPECT_FALSE(w.raycast({0, 5, 0}, {0, -1, 0}, 4.0f));  // floor beyond reach
    EXPECT_FALSE(w.raycast({0, 5, 0}, {0, 0, 0}));         // no direction

    // Two colliders in one body: the hit names the part struck.
    auto top = w.raycast({3, 5, 0}, {0, -1, 0});
    ASSERT_TRUE(top);
    EXPECT_EQ(top->object, child);
    EXPECT_NEAR(top->point.y, 1.6f, 1e-3f);
    auto side = w.raycast({0, 1, 0}, {1, 0, 0});
    ASSERT_TRUE(side);
    EXPECT_EQ(side->object, body);
    EXPECT_NEAR(side->point.x, 2.8f, 1e-3f);
}

// An L of two convex parts, offset from its origin: it lands on its long part and rests with
// the bottom on the floor.
TEST_F(PhysicsTest, CompoundConvexMeshFallsAndRestsAtItsHeight) {
    gh::SceneObject* m = nullptr;
    auto cuboid = [](Vec3 lo, Vec3 hi) {
        std::vector<Vec3> pts;
        for (int i = 0; i < 8; ++i)
            pts.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        return pts;
    };
    start([&](gh::Scene& s) {
        floor(s);
        m = &s.create("L");
        m->set_local_position({0, 1, 0});
        m->add<gh::MeshCollider>().set_parts(
            {cuboid({0.2f, 0.3f, -0.2f}, {1.0f, 0.5f, 0.2f}),    // the long foot
             cuboid({0.2f, 0.5f, -0.2f}, {0.4f, 0.9f, 0.2f})});  // the upright
        m->add<gh::RigidBody>();
        m->add<Recorder>();
    });
    run(150);
    // The foot's bottom (local y 0.3) ends up on the floor.
    EXPECT_NEAR(m->position().y, -0.3f, 0.006f);
    EXPECT_NEAR(m->position().x, 0.0f, 0.05f);  // it may rock a little on landing
    EXPECT_LT(std::abs(m->rotation().x) + std::abs(m->rotation().z), 0.02f);
    EXPECT_EQ(m->get<Recorder>()->coll_enter, 1);
    EXPECT_TRUE(m->get<gh::RigidBody>()->is_sleeping() ||
                glm::length(m->get<gh::RigidBody>()->velocity()) < 0.02f);
}

TEST_F(PhysicsTest, TimeScaleTwoStepsTwiceAFrameAndFallsTwiceAsFar) {
    gh::SceneObject* fast = nullptr;
    start([&](gh::Scene& s) { fast = &box(s, "Fast", {0, 10, 0}); });
    engine.set_time_scale(2);
    const size_t before = world().steps();
    run(15);
    EXPECT_EQ(world().steps() - before, 30u);
    const float fast_y = fast->position().y;

    gh::Engine other;
    gh::SceneObject* slow = nullptr;
    other.register_scene("t", [&](gh::Scene& s) { slow = &box(s, "Slow", {0, 10, 0}); });
    other.load_scene("t");
    for (int i = 0; i < 30; ++i)
        other.frame(1.0 / 60);
    EXPECT_FLOAT_EQ(fast_y, slow->position().y);
    EXPECT_NEAR(fast_y, 10 - 0.5f * 9.81f * 0.25f, 0.05f);  // half a second of free fall
}

TEST_F(PhysicsTest, DestroyedRigidBodyLeavesItsColliderStatic) {
    gh::SceneObject *shelf = nullptr, *top = nullptr;
    start([&](gh::Scene& s) {
        floor(s);
        shelf = &box(s, "Shelf", {0, 3, 0});
        shelf->get<gh::RigidBody>()->set_use_gravity(false);
        top = &box(s, "Top", {0, 4, 0});
    });
    engine.destroy(*shelf->get<gh::RigidBody>());
    run(120);
    EXPECT_FLOAT_EQ(shelf->position().y, 3.0f);
    EXPECT_NEAR(top->position().y, 3.5f, 0.006f);  // rests on the now static shelf
    EXPECT_EQ(world().body_count(), 1u);
    EXPECT_EQ(world().collider_count(), 3u);
}

TEST_F(PhysicsTest, ChildColliderReportsToItsBodysObjectToo) {
    gh::SceneObject *body = nullptr, *part = nullptr;
    start([&](gh::Scene& s) {
        floor(s);
        body = &s.create("Body");
        body->set_local_position({0, 1, 0});
        body->add<gh::RigidBody>();
        body->add<Recorder>();
        part = &s.create("Part", body);
        part->set_local_position({0.3f, 0, 0});
        part->add<gh::BoxCollider>().set_size(Vec3(0.4f));
        part->add<Recorder>();
    });
    run(90);
    EXPECT_NEAR(part->position().y, 0.2f, 0.006f);
    EXPECT_NEAR(part->position().x, 0.3f, 0.01f);
    EXPECT_EQ(body->get<Recorder>()->coll_enter, 1);
    EXPECT_EQ(part->get<Recorder>()->coll_enter, 1);
    EXPECT_EQ(body->get<Recorder>()->last_enter.other_collider,
              scene->find("Floor")->get<gh::BoxCollider>());
}

struct FloorChange {
    const char* name;
    std::function<void(gh::SceneObject&)> change;
};

class FloorGoes : public PhysicsTest, public ::testing::WithParamInterface<FloorChange> {};

// A box rests on a floor; the floor stops being solid and the box falls.
TEST_P(FloorGoes, RestingBoxFallsThrough) {
    gh::SceneObject *f = nullptr, *b = nullptr;
    start([&](gh::Scene& s) {
        f = &floor(s);
        b = &box(s, "Box", {0, 0.25f, 0});
    });
    run(150);  // long enough to fall asleep
    ASSERT_NEAR(b->position().y, 0.25f, 0.006f);
    GetParam().change(*f);
    run(30);
    EXPECT_LT(b->position().y, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FloorGoes,
    ::testing::Values(
        FloorChange{"BecomesTrigger",
                    [](gh::SceneObject& f) { f.get<gh::BoxCollider>()->set_trigger(true); }},
        FloorChange{"Hidden", [](gh::SceneObject& f) { f.set_active(false); }},
        FloorChange{"ColliderDisabled",
                    [](gh::SceneObject& f) { f.get<gh::BoxCollider>()->set_enabled(false); }},
        FloorChange{"MovedAway",
                    [](gh::SceneObject& f) {
                        f.set_local_position({0, -5, 0});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ShownAgainTheFloorHoldsAgain) {
    gh::SceneObject *f = nullptr, *b = nullptr;
    start([&](gh::Scene& s) {
        f = &floor(s);
        b = &box(s, "Box", {0, 2, 0});
    });
    f->set_active(false);
    run(10);
    f->set_active(true);
    run(120);
    EXPECT_NEAR(b->position().y, 0.25f, 0.006f);
}

struct ForceCase {
    const char* name;
    gh::ForceMode mode;
    float expected_dv;  // for a push of 6 on a 2 kg body over one 1/60 s step
};

class Forces : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(Forces, VelocityAfterOneStep) {
    gh::SceneObject* b = nullptr;
    start([&](gh::Scene& s) {
        b = &box(s, "Box", {0, 0, 0});
        b->get<gh::RigidBody>()->set_mass(2);
        b->get<gh::RigidBody>()->set_use_gravity(false);
    });
    run(1);
    auto* rb = b->get<gh::RigidBody>();
    rb->add_force({6, 0, 0}, GetParam().mode);
    run(1);
    EXPECT_NEAR(rb->velocity().x, GetParam().expected_dv, 1e-4f);
    run(3);  // a continuous force lasts one step only
    EXPECT_NEAR(rb->velocity().x, GetParam().expected_dv, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Forces,
    ::testing::Values(ForceCase{"Force", gh::ForceMode::Force, 6.0f / 2 / 60},
                      ForceCase{"Acceleration", gh::ForceMode::Acceleration, 6.0f / 60},
                      ForceCase{"Impulse", gh::ForceMode::Impulse, 3.0f},
                      ForceCase{"VelocityChange", gh::ForceMode::VelocityChange, 6.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, VelocitySetBeforeTheFirstStepIsKept) {
    gh::SceneObject* b = nullptr;
    start([&](gh::Scene& s) {
        b = &box(s, "Box", {0, 0, 0});
        b->get<gh::RigidBody>()->set_use_gravity(false);
        b->get<gh::RigidBody>()->set_velocity({0, 0, 6});
    });
    run(30);
    EXPECT_NEAR(b->position().z, 3.0f, 0.01f);
}

TEST_F(PhysicsTest, BadValuesAreRefusedWithAMessage) {
    gh::SceneObject* b = nullptr;
    start([&](gh::Scene& s) { b = &box(s, "Box", {0, 0, 0}); });
    auto* rb = b->get<gh::RigidBody>();
    rb->set_mass(-1);
    EXPECT_FLOAT_EQ(rb->mass(), 1.0f);
    EXPECT_EQ(engine.log().lines().size(), 1u);
    EXPECT_NE(engine.log().lines().back().find("mass must be positive"), std::string::npos);

    auto& mc = b->add<gh::MeshCollider>();
    mc.set_parts({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    mc.set_parts({{{0, 0, 0}, {NAN, 0, 0}}});
    EXPECT_EQ(mc.parts().size(), 1u);
    EXPECT_EQ(mc.parts()[0].size(), 4u);
    EXPECT_NE(engine.log().lines().back().find("non-finite"), std::string::npos);
}

TEST_F(PhysicsTest, ScaledObjectsCollideAtTheirScaledSize) {
    gh::SceneObject* b = nullptr;
    start([&](gh::Scene& s) {
        floor(s);
        auto& parent = s.create("Parent");
        parent.set_local_scale(Vec3(2));
        b = &box(s, "Box", {0, 2, 0});
        b->set_parent(&parent);
        b->set_local_scale({1, 0.5f, 1});
    });
    run(120);
    EXPECT_NEAR(b->position().y, 0.25f, 0.006f);  // 0.5 tall: 0.5 * 2 * 0.5
}

// A cube of side `side` as the eight corners of a hull.
std::vector<Vec3> cube_points(float side) {
    std::vector<Vec3> pts;
    const float h = side / 2;
    for (int i = 0; i < 8; ++i)
        pts.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    return pts;
}

// An upright prism over a regular polygon of `sides`, corner radius r, half height hh.
std::vector<Vec3> prism_points(int sides, float r, float hh) {
    std::vector<Vec3> pts;
    for (int k = 0; k < sides; ++k) {
        const float a = 2 * 3.14159265f * float(k) / float(sides);
        pts.push_back({r * std::cos(a), -hh, r * std::sin(a)});
        pts.push_back({r * std::cos(a), hh, r * std::sin(a)});
    }
    return pts;
}

struct TurnCase {
    const char* name;
    float turn;  // degrees the cube is turned about y against the slab
};

class HullOnHull : public PhysicsTest, public ::testing::WithParamInterface<TurnCase> {};

// A hull cube falls onto a fixed hull slab that hangs over nothing, turned against it: the slab
// catches it, whatever the turn (the pair is told apart from touching at the right moment).
// Small hulls resting on hulls settle a little into them today, so the height is loose.
TEST_P(HullOnHull, SlabCatchesTheCube) {
    gh::SceneObject* cube = nullptr;
    start([&](gh::Scene& s) {
        auto& slab = s.create("Slab");
        slab.set_local_position({0, 1, 0});
        std::vector<Vec3> pts;
        for (const Vec3& p : cube_points(1))
            pts.push_back(p * Vec3(1, 0.1f, 1));
        slab.add<gh::MeshCollider>().set_parts({pts});
        cube = &s.create("Cube");
        cube->set_local_position({0.1f, 1.4f, -0.1f});
        cube->set_local_euler({0, GetParam().turn, 0});
        cube->add<gh::MeshCollider>().set_parts({cube_points(0.2f)});
        cube->add<gh::RigidBody>();
        cube->add<Recorder>();
    });
    run(120);
    EXPECT_GT(cube->position().y, 1.05f + 0.1f - 0.02f);
    EXPECT_LT(cube->position().y, 1.05f + 0.1f + 0.002f);
    EXPECT_GE(cube->get<Recorder>()->coll_enter, 1);
}

INSTANTIATE_TEST_SUITE_P(Turns, HullOnHull,
                         ::testing::Values(TurnCase{"Square", 0}, TurnCase{"Turned30", 30},
                                           TurnCase{"Turned45", 45}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 21-sided prism lying on its side rolls onto a face: it rests at the polygon's inner radius,
// not on a corner.
TEST_F(PhysicsTest, PrismOnItsSideRestsOnAFace) {
    gh::SceneObject* p = nullptr;
    start([&](gh::Scene& s) {
        floor(s);
        p = &s.create("Prism");
        p->set_local_position({0, 0.6f, 0});
        p->set_local_euler({90, 0, 0});
        p->add<gh::MeshCollider>().set_parts({prism_points(21, 0.5f, 0.2f)});
        p->add<gh::RigidBody>();
    });
    run(240);
    EXPECT_NEAR(p->position().y, 0.5f * std::cos(3.14159265f / 21), 0.002f);
}

// Rays towards the axis of an upright 21-sided prism meet its sides where the polygon is, from
// every side and however the prism is turned.
TEST_F(PhysicsTest, RaysMeetAHullWhereItsFacesAre) {
    const int sides = 21;
    const float r = 0.5f, pi = 3.14159265f;
    const float apothem = r * std::cos(pi / sides);
    gh::SceneObject* p = nullptr;
    start([&](gh::Scene& s) {
        p = &s.create("Prism");
        p->add<gh::MeshCollider>().set_parts({prism_points(sides, r, 0.2f)});
    });
    for (float turn : {0.0f, 10.0f, 77.0f}) {
        p->set_local_euler({0, turn, 0});
        for (int k = 0; k < 24; ++k) {
            const float phi = 2 * pi * float(k) / 24;  // the ray comes from this side
            const Vec3 from(3 * std::cos(phi), 0.05f, 3 * std::sin(phi));
            auto hit = world().raycast(from, -from * Vec3(1, 0, 1));
            ASSERT_TRUE(hit) << turn << " " << k;
            // The side's angle in the prism's own frame, against its nearest face normal.
            const float local = phi + glm::radians(turn);
            const float face = 2 * pi / sides;
            const float off = std::remainder(local - face / 2, face);
            const float expect = apothem / std::cos(off);
            EXPECT_NEAR(3 - hit->distance, expect, 0.0015f) << turn << " " << k;
        }
    }
}

// A copy of a body in flight starts with its velocities (as of the last step and any push since)
// and joins the world as a body of its own; forces still pending on the original stay there.
TEST_F(PhysicsTest, ACopyOfAMovingBodyFliesAlongsideIt) {
    gh::SceneObject* b = nullptr;
    start([&](gh::Scene& s) {
        b = &box(s, "Box", {0, 0, 0});
        b->get<gh::RigidBody>()->set_use_gravity(false);
        b->get<gh::RigidBody>()->set_velocity({1, 0, 0});
    });
    run(3);
    auto* rb = b->get<gh::RigidBody>();
    rb->add_force({0, 2, 0}, gh::ForceMode::VelocityChange);
    rb->add_torque({0, 0, 3}, gh::ForceMode::VelocityChange);
    gh::SceneObject& copy = engine.instantiate(*b, b->position() + Vec3(0, 0, 2), b->rotation());
    auto* crb = copy.get<gh::RigidBody>();
    EXPECT_EQ(world().body_count(), 2u);
    run(30);
    EXPECT_NEAR(crb->velocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(crb->velocity().y, 2.0f, 1e-4f);
    EXPECT_NEAR(crb->angular_velocity().z, rb->angular_velocity().z, 1e-3f);
    EXPECT_NEAR(copy.position().x, b->position().x, 1e-4f);
    EXPECT_NEAR(copy.position().y, b->position().y, 1e-4f);
}

struct TemplateCase {
    const char* name;
    // Runs on a template made while the scene runs; `lid` is a child of the template.
    std::function<void(gh::SceneObject& tmpl, gh::SceneObject& lid)> poke;
};

class TemplatesAreInert : public PhysicsTest, public ::testing::WithParamInterface<TemplateCase> {};

// A template hangs where a box falls. Whatever code does to the template, the world holds only
// the floor and the box, and the box falls past it; a copy made afterwards joins the world
// with every collider and body it carries.
TEST_P(TemplatesAreInert, NothingReachesTheWorldUntilACopyIsMade) {
    gh::SceneObject* b = nullptr;
    start([&](gh::Scene& s) {
        floor(s);
        b = &box(s, "Box", {0, 3, 0});
    });
    gh::SceneObject& tmpl = scene->create_template("Crate");
    tmpl.set_local_position({0, 1, 0});
    gh::SceneObject& lid = scene->create("Lid", &tmpl);
    GetParam().poke(tmpl, lid);
    run(120);
    EXPECT_EQ(world().body_count(), 1u);
    EXPECT_EQ(world().collider_count(), 2u);
    EXPECT_NEAR(b->position().y, 0.25f, 0.006f);

    gh::SceneObject& copy = engine.instantiate(tmpl, Vec3(3, 0.25f, 0), gh::Quat(1, 0, 0, 0));
    run(2);
    EXPECT_EQ(world().body_count(), 1u + copy.get_in_children<gh::RigidBody>().size());
    EXPECT_EQ(world().collider_count(), 2u + copy.get_in_children<gh::Collider>().size());
    for (auto* rb : copy.get_in_children<gh::RigidBody>())
        EXPECT_NEAR(rb->velocity().x, 0.0f, 1e-3f) << "a push on the template moved its copy";
}

INSTANTIATE_TEST_SUITE_P(
    Pokes, TemplatesAreInert,
    ::testing::Values(TemplateCase{"MassOnTheTemplate",
                                   [](gh::SceneObject& t, gh::SceneObject&) {
                                       t.add<gh::BoxCollider>().set_size(Vec3(0.5f));
                                       auto& rb = t.add<gh::RigidBody>();
                                       rb.set_mass(2);
                                       rb.set_mass(-1);  // refused, and no engine to log it to
                                       EXPECT_FLOAT_EQ(rb.mass(), 2.0f);
                                   }},
                      TemplateCase{"BodyOnAChild",
                                   [](gh::SceneObject&, gh::SceneObject& lid) {
                                       lid.add<gh::BoxCollider>().set_size(Vec3(0.5f));
                                       auto& rb = lid.add<gh::RigidBody>();
                                       rb.set_mass(3);
                                       rb.set_kinematic(true);
                                       rb.set_mass(0);  // refused
                                       rb.wake_up();
                                   }},
                      TemplateCase{
                          "CollidersOnAChild",
                          [](gh::SceneObject&, gh::SceneObject& lid) {
                              lid.add<gh::BoxCollider>().set_size(Vec3(2, 0.2f, 2));
                              auto& mc = lid.add<gh::MeshCollider>();
                              mc.set_parts({{{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, {0, 0.3f, 0}}});
                              mc.set_trigger(true);
                          }},
                      TemplateCase{"PushesOnTheTemplate",
                                   [](gh::SceneObject& t, gh::SceneObject&) {
                                       t.add<gh::BoxCollider>().set_size(Vec3(0.5f));
                                       auto& rb = t.add<gh::RigidBody>();
                                       rb.set_use_gravity(false);
                                       rb.add_force({5, 0, 0}, gh::ForceMode::Impulse);
                                       rb.add_force({5, 0, 0}, gh::ForceMode::VelocityChange);
                                       rb.add_force({5, 0, 0});
                                       rb.add_torque({0, 5, 0}, gh::ForceMode::Impulse);
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A contact hook that throws is the engine's usual case: its component is logged and disabled,
// the step and the other side go on.
TEST_F(PhysicsTest, AThrowingContactHookDisablesItsComponentAndTheWorldGoesOn) {
    gh::SceneObject *f = nullptr, *b = nullptr;
    start([&](gh::Scene& s) {
        f = &floor(s);
        f->add<Recorder>();
        b = &box(s, "Box", {0, 1, 0});
        b->add<Recorder>().on_enter = [](Recorder&, const gh::Contact&) {
            throw std::runtime_error("boom");
        };
    });
    EXPECT_NO_THROW(run(120));
    EXPECT_FALSE(b->get<Recorder>()->enabled());
    EXPECT_EQ(b->get<Recorder>()->coll_enter, 1);
    EXPECT_EQ(f->get<Recorder>()->coll_enter, 1) << "the other side still hears of it";
    EXPECT_NEAR(b->position().y, 0.25f, 0.006f);
    bool named = false;
    for (const std::string& l : engine.log().lines())
        named =
            named || (l.find("'Box'") != std::string::npos && l.find("boom") != std::string::npos);
    EXPECT_TRUE(named);
}

// A small body made of convex parts collides as the one hull around them; a large one keeps its
// parts. A ray down into the notch of an L meets the hull's slanted face over the notch when
// the L is small, and the foot at the bottom of the notch when it is large.
TEST_F(PhysicsTest, ASmallBodyOfPartsCollidesAsOneHullALargeOneAsItsParts) {
    auto cuboid = [](Vec3 lo, Vec3 hi) {
        std::vector<Vec3> pts;
        for (int i = 0; i < 8; ++i)
            pts.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        return pts;
    };
    struct Case {
        float size;   // the L's height and length
        bool filled;  // the notch is filled by the hull
    };
    for (const Case c : {Case{0.1f, true}, Case{0.8f, false}}) {
        gh::Engine e;
        gh::SceneObject* l = nullptr;
        e.register_scene("t", [&](gh::Scene& s) {
            l = &s.create("L");
            const float k = c.size;
            l->add<gh::MeshCollider>().set_parts(
                {cuboid({0, 0, -0.1f * k}, {k, 0.25f * k, 0.1f * k}),            // the foot
                 cuboid({0, 0.25f * k, -0.1f * k}, {0.25f * k, k, 0.1f * k})});  // the upright
            auto& rb = l->add<gh::RigidBody>();
            rb.set_use_gravity(false);
        });
        e.load_scene("t");
        e.frame(1.0 / 60);
        auto& w = e.scene()->system<gh::PhysicsWorld>();
        // Down at three quarters of the length: the hull's face over the notch runs from the
        // top of the upright to the end of the foot.
        const float x = 0.75f * c.size;
        auto hit = w.raycast({x, 2, 0}, {0, -1, 0});
        ASSERT_TRUE(hit) << c.size;
        EXPECT_EQ(hit->object, l);
        const float foot_top = 0.25f * c.size;
        if (c.filled)
            EXPECT_GT(hit->point.y, foot_top + 0.1f * c.size) << c.size;
        else
            EXPECT_NEAR(hit->point.y, foot_top, 0.005f) << c.size;
    }
}

// Below the fall-through height a body passes through other bodies but still lands on static
// solids and enters triggers (the bin); above it, or once the height is lowered, bodies stack.
TEST_F(PhysicsTest, BelowTheFallThroughHeightABodyMeetsOnlyStaticSolidsAndTriggers) {
    gh::SceneObject *base = nullptr, *low = nullptr, *high = nullptr, *bin = nullptr;
    start([&](gh::Scene& s) {
        floor(s);  // top at y = 0
        auto& shelf = s.create("Shelf");
        shelf.set_local_position({5, 0.9f, 0});
        shelf.add<gh::BoxCollider>().set_size({2, 0.2f, 2});  // top at y = 1, above the height
        bin = &s.create("Bin");
        bin->set_local_position({0, 0.1f, 0});
        bin->add<gh::BoxCollider>().set_size({2, 0.2f, 2});
        bin->get<gh::BoxCollider>()->set_trigger(true);
        bin->add<Recorder>();
        base = &box(s, "Base", {0, 0.25f, 0});
        low = &box(s, "Low", {0, 2, 0});
        box(s, "HighBase", {5, 1.25f, 0});
        high = &box(s, "High", {5, 2.5f, 0});
    });
    world().set_fall_through_below(0.5f);
    run(90);
    EXPECT_NEAR(low->position().y, 0.25f, 0.006f) << "through the base, onto the floor";
    EXPECT_NEAR(base->position().y, 0.25f, 0.006f);
    EXPECT_EQ(world().falling_count(), 2u);
    EXPECT_NEAR(high->position().y, 1.75f, 0.006f) << "stacked, above the height";
    EXPECT_EQ(bin->get<Recorder>()->trig_enter, 2) << "the bin still takes both";

    world().set_fall_through_below(-1.0f);
    low->set_position({0, 1.5f, 0});
    low->get<gh::RigidBody>()->set_velocity(Vec3(0));
    run(90);
    EXPECT_NEAR(low->position().y, 0.75f, 0.006f) << "back in play, it lands on the base";
    EXPECT_EQ(world().falling_count(), 0u);
}

// Contacts go to components that have started and are enabled: one disabled for throwing in a
// contact hook hears no more, and one that never started (disabled from the first) hears none.
TEST_F(PhysicsTest, ContactsGoOnlyToStartedEnabledComponents) {
    struct ThrowsInStay : gh::Behaviour<ThrowsInStay> {
        int stays = 0;
        void on_trigger_stay(const gh::Contact&) override {
            ++stays;
            throw std::runtime_error("stay");
        }
    };
    ThrowsInStay* thrower = nullptr;
    Recorder* never = nullptr;
    start([&](gh::Scene& s) {
        auto& zone = s.create("Zone");
        zone.add<gh::BoxCollider>().set_trigger(true);
        thrower = &zone.add<ThrowsInStay>();
        never = &zone.add<Recorder>();
        never->set_enabled(false);
        auto& inside = s.create("Inside");
        inside.add<gh::BoxCollider>().set_size(Vec3(0.2f));
        inside.add<gh::RigidBody>().set_kinematic(true);
    });
    run(60);
    EXPECT_EQ(thrower->stays, 1);
    EXPECT_FALSE(thrower->enabled());
    EXPECT_FALSE(never->started());
    EXPECT_EQ(never->total(), 0);
}
