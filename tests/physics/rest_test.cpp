// The rest rule: bodies that stay put are held still on their own, and wake when anything
// would move them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

namespace {

using gh::Vec3;

struct Counter : gh::Behaviour<Counter> {
    int enter = 0, stay = 0, exit = 0;
    void on_collision_enter(const gh::Contact&) override { ++enter; }
    void on_collision_stay(const gh::Contact&) override { ++stay; }
    void on_collision_exit(const gh::Contact&) override { ++exit; }
};

// The steepest contact holding this object up (its normal points towards the object).
struct Support : gh::Behaviour<Support> {
    float up = -1;
    void on_collision_enter(const gh::Contact& c) override { up = std::max(up, c.normal.y); }
    void on_collision_stay(const gh::Contact& c) override { up = std::max(up, c.normal.y); }
};

// A world of its own, so two of them can run side by side.
struct World {
    gh::Engine engine;
    gh::Scene* scene = nullptr;
    explicit World(const std::function<void(gh::Scene&)>& build) {
        engine.register_scene("t", [this, build](gh::Scene& s) {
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
};

// A 10 x 1 x 10 static floor whose top is at y = 0.
gh::SceneObject& floor(gh::Scene& s) {
    auto& f = s.create("Floor");
    f.set_local_position({0, -0.5f, 0});
    f.add<gh::BoxCollider>().set_size({10, 1, 10});
    return f;
}

gh::SceneObject& box(gh::Scene& s, const std::string& name, Vec3 at, float size = 0.5f) {
    auto& b = s.create(name);
    b.set_local_position(at);
    b.add<gh::BoxCollider>().set_size(Vec3(size));
    b.add<gh::RigidBody>();
    return b;
}

// A cube as a hull of points, as the slicer's pieces collide.
gh::SceneObject& piece(gh::Scene& s, const std::string& name, Vec3 at, float size = 0.1f) {
    auto& p = s.create(name);
    p.set_local_position(at);
    std::vector<Vec3> pts;
    const float h = size / 2;
    for (int i = 0; i < 8; ++i)
        pts.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
    p.add<gh::MeshCollider>().set_parts({pts});
    p.add<gh::RigidBody>();
    return p;
}

// 150 pieces dropped in layers into a walled box, turned a little each so they tumble.
void pile(gh::Scene& s, std::vector<gh::SceneObject*>& out) {
    floor(s);
    for (int side = 0; side < 4; ++side) {
        auto& w = s.create("Wall");
        const float sign = side % 2 ? 1.0f : -1.0f;
        w.set_local_position(side < 2 ? Vec3(0, 1, sign * 0.55f) : Vec3(sign * 0.55f, 1, 0));
        w.add<gh::BoxCollider>().set_size(side < 2 ? Vec3(1.2f, 2, 0.1f) : Vec3(0.1f, 2, 1.2f));
    }
    for (int i = 0; i < 150; ++i) {
        const Vec3 at(-0.4f + 0.2f * float(i % 5), 0.1f + 0.15f * float(i / 25),
                      -0.4f + 0.2f * float((i / 5) % 5));
        auto& p = piece(s, "Piece" + std::to_string(i), at);
        p.set_local_euler(Vec3(float(i * 7 % 40), float(i * 13 % 90), float(i * 11 % 40)));
        p.add<Support>();
        out.push_back(&p);
    }
}

size_t asleep(const std::vector<gh::SceneObject*>& pieces) {
    size_t n = 0;
    for (auto* p : pieces)
        n += p->get<gh::RigidBody>()->is_sleeping();
    return n;
}

TEST(Rest, SettledPileSleepsWithNothingSunkOrHanging) {
    std::vector<gh::SceneObject*> pieces;
    World w([&](gh::Scene& s) { pile(s, pieces); });
    w.run(6 * 60);
    EXPECT_GE(asleep(pieces), pieces.size() * 2 / 3);
    for (auto* p : pieces) {
        // Nothing held sinks into the floor, and nothing leaves the walls.
        if (p->get<gh::RigidBody>()->is_sleeping()) {
            EXPECT_GT(p->position().y, 0.04f) << p->name();  // half a piece, less 1 cm
        }
        EXPECT_LT(std::abs(p->position().x), 0.5f) << p->name();
        EXPECT_LT(std::abs(p->position().z), 0.5f) << p->name();
    }
    // Nothing hangs: every held piece touches something under it that holds it up.
    for (auto* p : pieces)
        p->get<Support>()->up = -1;
    w.run(1);
    for (auto* p : pieces) {
        if (p->get<gh::RigidBody>()->is_sleeping()) {
            EXPECT_GT(p->get<Support>()->up, 0.3f) << p->name() << " at " << p->position().y;
        }
    }
}

TEST(Rest, SameBuildSameResult) {
    std::vector<gh::SceneObject*> a, b;
    World wa([&](gh::Scene& s) { pile(s, a); });
    World wb([&](gh::Scene& s) { pile(s, b); });
    wa.run(4 * 60);
    wb.run(4 * 60);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->position(), b[i]->position()) << i;
        EXPECT_EQ(a[i]->rotation(), b[i]->rotation()) << i;
    }
    EXPECT_EQ(asleep(a), asleep(b));
}

// A box that has stayed put for a second is held (well before a whole group would fall asleep
// on its own, after two seconds), and keeps reporting its contacts.
struct HeldBox : ::testing::Test {
    gh::SceneObject *f = nullptr, *held = nullptr;
    std::unique_ptr<World> w;
    void SetUp() override {
        w = std::make_unique<World>([&](gh::Scene& s) {
            f = &floor(s);
            held = &box(s, "Held", {0, 0.251f, 0});
            held->add<Counter>();
        });
        w->run(60);
        ASSERT_TRUE(held->get<gh::RigidBody>()->is_sleeping());
        ASSERT_NEAR(held->position().y, 0.25f, 0.006f);
    }
};

TEST_F(HeldBox, KeepsReportingItsContactsAsStay) {
    auto* c = held->get<Counter>();
    const int stay = c->stay;
    w->run(60);
    EXPECT_TRUE(held->get<gh::RigidBody>()->is_sleeping());
    EXPECT_EQ(c->enter, 1);
    EXPECT_EQ(c->exit, 0);
    EXPECT_EQ(c->stay, stay + 60);
}

TEST_F(HeldBox, WakesWhenHitFromTheSide) {
    auto& ball = box(*w->scene, "Ball", {-1, 0.25f, 0}, 0.3f);
    ball.get<gh::RigidBody>()->set_velocity({4, 0, 0});
    w->run(60);
    EXPECT_GT(held->position().x, 0.1f);  // knocked along
}

TEST_F(HeldBox, WakesWhenSomethingFallsOnIt) {
    box(*w->scene, "Top", {0, 1.5f, 0}, 0.3f);
    bool woke = false;
    for (int i = 0; i < 60; ++i) {
        w->run(1);
        woke |= !held->get<gh::RigidBody>()->is_sleeping();
    }
    EXPECT_TRUE(woke);
    EXPECT_NEAR(w->scene->find("Top")->position().y, 0.65f, 0.01f);  // rests on it
}

TEST_F(HeldBox, WakesWhenAVelocityOrForceIsSet) {
    auto* rb = held->get<gh::RigidBody>();
    rb->set_velocity({0, 3, 0});
    w->run(10);
    EXPECT_GT(held->position().y, 0.3f);
    w->run(120);
    ASSERT_TRUE(rb->is_sleeping());
    rb->add_force({0, 0, 200}, gh::ForceMode::Impulse);
    w->run(10);
    EXPECT_GT(held->position().z, 0.3f);
}

struct SupportChange {
    const char* name;
    std::function<void(World&, gh::SceneObject& under)> change;
};

class SupportGoes : public ::testing::TestWithParam<SupportChange> {};

// A box held on a held box: what holds it up goes away or moves, and it must not hang.
TEST_P(SupportGoes, BoxOnTopFallsToTheFloor) {
    gh::SceneObject *under = nullptr, *top = nullptr;
    World w([&](gh::Scene& s) {
        floor(s);
        under = &box(s, "Under", {0, 0.251f, 0});
        top = &box(s, "Top", {0, 0.752f, 0});
    });
    w.run(60);
    ASSERT_TRUE(top->get<gh::RigidBody>()->is_sleeping());
    ASSERT_TRUE(under->get<gh::RigidBody>()->is_sleeping());
    GetParam().change(w, *under);
    w.run(90);
    EXPECT_NEAR(top->position().y, 0.25f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SupportGoes,
    ::testing::Values(
        SupportChange{"Destroyed", [](World& w, gh::SceneObject& u) { w.engine.destroy(u); }},
        SupportChange{"Hidden", [](World&, gh::SceneObject& u) { u.set_active(false); }},
        SupportChange{"PushedAway",
                      [](World&, gh::SceneObject& u) {
                          u.get<gh::RigidBody>()->set_velocity({6, 0, 0});
                      }},
        SupportChange{"MovedByCode",
                      [](World&, gh::SceneObject& u) {
                          u.set_local_position({3, 0.25f, 0});
                      }},
        SupportChange{"KnockedAway",
                      [](World& w, gh::SceneObject&) {
                          auto& ram = box(*w.scene, "Ram", {-2, 0.25f, 0}, 0.5f);
                          ram.get<gh::RigidBody>()->set_mass(20);
                          ram.get<gh::RigidBody>()->set_velocity({8, 0, 0});
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// A box held on a kinematic plate: when code turns the plate, the box goes with it.
TEST(Rest, TurningKinematicBodyWakesWhatRestsOnIt) {
    gh::SceneObject *plate = nullptr, *b = nullptr;
    World w([&](gh::Scene& s) {
        plate = &s.create("Plate");
        plate->set_local_position({0, -0.1f, 0});
        plate->add<gh::BoxCollider>().set_size({3, 0.2f, 3});
        auto& rb = plate->add<gh::RigidBody>();
        rb.set_kinematic(true);
        rb.set_use_gravity(false);
        b = &box(s, "Box", {1, 0.251f, 0});
    });
    w.run(60);
    ASSERT_TRUE(b->get<gh::RigidBody>()->is_sleeping());
    // Tip the plate about z: the box slides off its low side.
    for (int i = 0; i < 120; ++i) {
        plate->set_local_euler(Vec3(0, 0, -0.25f * float(std::min(i, 120))));
        w.run(1);
    }
    EXPECT_LT(b->position().y, -0.3f);
}

// Small pieces touch what they lie on face to face: a piece dropped on the floor, or on another
// piece, stops within a second or so and is held where its faces meet, not sunk by its margin.
struct SmallDrop {
    const char* name;
    float size;  // the cube's edge, metres
    float turn;  // degrees about y, against the floor and the piece below
    int stack;   // pieces stacked one on another
};

class SmallPieces : public ::testing::TestWithParam<SmallDrop> {};

TEST_P(SmallPieces, StopAndAreHeldWhereTheirFacesMeet) {
    const SmallDrop c = GetParam();
    std::vector<gh::SceneObject*> stack;
    World w([&](gh::Scene& s) {
        floor(s);
        for (int i = 0; i < c.stack; ++i) {
            // A single piece is dropped tilted a little, so it lands on an edge first and has
            // to settle onto a face; a stack is built just touching, each piece turned against
            // the one below.
            const bool single = c.stack == 1;
            auto& p =
                piece(s, "Piece" + std::to_string(i),
                      {0, c.size * (float(i) + 0.5f) + (single ? 0.02f : 0.0005f), 0}, c.size);
            p.set_local_euler(single ? Vec3(4, c.turn, 3) : Vec3(0, c.turn * float(i), 0));
            stack.push_back(&p);
        }
    });
    w.run(90);
    for (int i = 0; i < c.stack; ++i) {
        SCOPED_TRACE(i);
        auto* p = stack[i];
        EXPECT_TRUE(p->get<gh::RigidBody>()->is_sleeping());
        EXPECT_NEAR(p->position().y, c.size * (float(i) + 0.5f), 0.0015f);
        // Lying flat on a face.
        const Vec3 up = p->rotation() * Vec3(0, 1, 0);
        const Vec3 side = p->rotation() * Vec3(1, 0, 0);
        const float flat = std::max(
            {std::abs(up.y), std::abs(side.y), std::abs((p->rotation() * Vec3(0, 0, 1)).y)});
        EXPECT_GT(flat, 0.999f);
    }
}

INSTANTIATE_TEST_SUITE_P(Drops, SmallPieces,
                         ::testing::Values(SmallDrop{"Crate10cm", 0.1f, 0, 1},
                                           SmallDrop{"Crate10cmTurned", 0.1f, 30, 1},
                                           SmallDrop{"Crate4cm", 0.04f, 10, 1},
                                           SmallDrop{"StackOfThree", 0.1f, 20, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// A pile comes to rest: a few seconds after the last piece lands nearly every piece is held or
// asleep, and nothing is still moving at more than a creep.
TEST(Rest, PileOnAFlatFloorComesToRest) {
    std::vector<gh::SceneObject*> pieces;
    World w([&](gh::Scene& s) { pile(s, pieces); });
    w.run(5 * 60);
    EXPECT_GE(asleep(pieces), pieces.size() * 95 / 100);
    for (auto* p : pieces)
        EXPECT_LT(glm::length(p->get<gh::RigidBody>()->velocity()), 0.02f) << p->name();
}

}  // namespace

// Waking a held stack looks at the stack's own contacts only: the many held pieces lying
// elsewhere on the floor add nothing to the walk, so a collapse costs what it wakes.
TEST(Rest, WakingAStackLooksOnlyAtTheStacksContacts) {
    auto run = [](int others, int& woke) {
        std::vector<gh::SceneObject*> stack;
        World w([&](gh::Scene& s) {
            floor(s);
            for (int i = 0; i < others; ++i)
                box(s, "Other" + std::to_string(i),
                    {-4 + 0.8f * float(i % 10), 0.251f, -4 + 0.8f * float(i / 10)});
            for (int i = 0; i < 5; ++i)
                stack.push_back(
                    &box(s, "Stack" + std::to_string(i), {4.4f, 0.251f + 0.501f * i, 4.4f}));
        });
        w.run(90);
        for (auto* b : stack)
            EXPECT_TRUE(b->get<gh::RigidBody>()->is_sleeping()) << b->name();
        auto& world = w.scene->system<gh::PhysicsWorld>();
        const size_t before = world.wake_visits();
        stack[0]->get<gh::RigidBody>()->set_velocity({0, 0.5f, 0});
        w.run(1);
        woke = 0;
        for (auto* b : stack)
            woke += !b->get<gh::RigidBody>()->is_sleeping();
        return world.wake_visits() - before;
    };
    int woke_alone = 0, woke_among = 0;
    const size_t alone = run(0, woke_alone);
    const size_t among = run(100, woke_among);
    EXPECT_EQ(woke_alone, 5);
    EXPECT_EQ(woke_among, 5);
    EXPECT_GT(alone, 0u);
    EXPECT_EQ(among, alone);
}
