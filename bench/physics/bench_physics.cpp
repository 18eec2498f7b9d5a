// Steps of N bodies tumbling in a slowly turning closed drum, the machine's worst case: box
// shapes against 32-point hulls of the same bounds, and a bare Bullet world against a whole
// engine frame with the same bodies as components.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/mesh/primitives.h"
#include "platform/physics/physics.h"
#include "platform/slicer/hull_points.h"
#include "platform/slicer/mesh_cut.h"

namespace {

using gh::Vec3;

constexpr float kInner = 1.2f;  // drum inside, metres
constexpr float kWall = 0.1f;
constexpr float kSpin = 0.5f;  // radians per second about z
// The longest side of a piece's bounds, in metres. The start height and the bare world's
// continuous-collision distances also derive from it, so changing it alters more than the shapes.
constexpr float kPiece = 0.08f;
constexpr double kDt = 1.0 / 60;

// Fills the drum from the floor up in layers of 9 by 9. For i = 100, x is 1, z is 2 and y is 1,
// the second layer. Columns are 0.133 m apart and layers 0.12 m, both wider than a 0.08 m piece,
// so no two overlap at the start. With 500 pieces the top layer is y = 6, centred at 0.2, well
// below the ceiling at 0.6.
Vec3 start_position(int i) {
    const int per_row = 9;
    int x = i % per_row, z = (i / per_row) % per_row, y = i / (per_row * per_row);
    float step = kInner / per_row;
    return {-kInner / 2 + step * (x + 0.5f), -kInner / 2 + kPiece + y * step * 0.9f,
            -kInner / 2 + step * (z + 0.5f)};
}

// Real pieces: a crate-like box and a 16-sided log, each cut by the same three planes, scaled
// to the size of a piece. Each body takes the hull of one of them, or a box of its bounds.
struct PieceShape {
    std::vector<Vec3> hull;
    Vec3 center{0}, size{0};
};

// Built on the first call and shared afterwards. Both kinds of world index this list by i modulo
// its size, so body i has the same bounds in each of them.
const std::vector<PieceShape>& piece_shapes() {
    static const std::vector<PieceShape> shapes = [] {
        std::vector<gh::Mesh> meshes(2);
        meshes[0].parts.push_back(gh::make_box(Vec3(0.5f), glm::mat4(1), glm::vec4(1)));
        meshes[1].parts.push_back(gh::make_cylinder(0.5f, 0.5f, 16, glm::mat4(1), glm::vec4(1)));
        const gh::CutPlane planes[] = {
            gh::plane_from_point_normal(Vec3(0.1f, 0, 0), Vec3(1, 0.2f, 0)),
            gh::plane_from_point_normal(Vec3(0, -0.1f, 0), Vec3(0.3f, 1, 0.1f)),
            gh::plane_from_point_normal(Vec3(0, 0, 0.05f), Vec3(0, 0.4f, 1))};
        std::vector<gh::ConvexPart> parts;
        for (auto& m : meshes) {
            std::vector<gh::Mesh> pile{m};
            // Each plane cuts every piece left by the plane before, so one mesh yields at most 2 x
            // 2 x 2 = 8 pieces. A side with no parts is dropped, as a plane may miss a piece.
            for (const auto& p : planes) {
                std::vector<gh::Mesh> next;
                for (auto& piece : pile) {
                    gh::CutResult r = gh::cut_mesh(piece, p, glm::vec4(1));
                    if (!r.front.parts.empty()) next.push_back(std::move(r.front));
                    if (!r.back.parts.empty()) next.push_back(std::move(r.back));
                }
                pile = std::move(next);
            }
            for (auto& piece : pile)
                for (auto& part : piece.parts)
                    parts.push_back(part);
        }
        std::vector<PieceShape> out;
        for (auto& part : parts) {
            PieceShape s;
            s.hull = gh::hull_points(part, 32);
            gh::Bounds b = gh::bounds(part);
            // One factor for all three axes keeps the proportions: bounds of 1 x 0.5 x 0.25 become
            // 0.08 x 0.04 x 0.02.
            const float scale = kPiece / glm::max(b.size().x, glm::max(b.size().y, b.size().z));
            // Centring on the bounds puts the hull around the body's origin, where the box of the
            // same size also sits.
            for (auto& v : s.hull)
                v = (v - b.center()) * scale;
            s.size = b.size() * scale;
            out.push_back(std::move(s));
        }
        return out;
    }();
    return shapes;
}

struct Spinner : gh::Behaviour<Spinner> {
    void fixed_update() override {
        // Turns by 0.5 / 60 rad, about 0.48 degrees, a step. angle_axis is given degrees, hence
        // the conversion.
        object().set_local_rotation(gh::angle_axis(glm::degrees(kSpin * float(kDt)), {0, 0, 1}) *
                                    object().local_rotation());
    }
};

// The drum and N pieces as scene objects.
struct EngineWorld {
    gh::Engine engine;
    // Set by the scene builder and not owned here; it lets a benchmark step the physics without
    // the rest of the frame.
    gh::PhysicsWorld* world = nullptr;

    EngineWorld(int n, bool hulls) {
        // The builder captures n and hulls by reference, so it may run only while this constructor
        // does.
        engine.register_scene("bench", [&](gh::Scene& s) {
            auto& drum = s.create("Drum");
            drum.add<gh::RigidBody>().set_kinematic(true);
            drum.add<Spinner>();
            // Wall centres lie 0.65 from the middle, which puts their inner faces at 0.6. Each
            // wall is 1.4 long, the full outer width, so the walls overlap along the edges and
            // leave no gap.
            const float off = (kInner + kWall) / 2, len = kInner + 2 * kWall;
            for (int axis = 0; axis < 3; ++axis)
                for (float side : {-1.0f, 1.0f}) {
                    auto& wall = s.create("Wall", &drum);
                    Vec3 pos(0), size(len);
                    pos[axis] = side * off;
                    size[axis] = kWall;
                    wall.set_local_position(pos);
                    wall.add<gh::BoxCollider>().set_size(size);
                }
            const auto& shapes = piece_shapes();
            for (int i = 0; i < n; ++i) {
                auto& piece = s.create("Piece");
                piece.set_local_position(start_position(i));
                const PieceShape& shape = shapes[size_t(i) % shapes.size()];
                if (hulls)
                    piece.add<gh::MeshCollider>().set_parts({shape.hull});
                else
                    piece.add<gh::BoxCollider>().set_size(shape.size);
                piece.add<gh::RigidBody>().set_mass(0.2f);
            }
            world = &s.system<gh::PhysicsWorld>();
        });
        engine.load_scene("bench");
        // 120 frames are two seconds of game time, spent before any timing begins.
        for (int i = 0; i < 120; ++i)
            engine.frame(kDt);  // settle into a tumbling pile
    }
};

// PhysicsWorld's near callback: skip stale broadphase pairs whose boxes no longer overlap.
void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                   const btDispatcherInfo& info) {
    // The broadphase tree pads its boxes to save updates, while the proxies keep the unpadded
    // ones. Testing those spares the narrow phase pairs that only the padding brought together.
    if (TestAabbAgainstAabb2(pair.m_pProxy0->m_aabbMin, pair.m_pProxy0->m_aabbMax,
                             pair.m_pProxy1->m_aabbMin, pair.m_pProxy1->m_aabbMax))
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The same drum and pieces straight in Bullet, set up as PhysicsWorld sets up its bodies (the
// engine's world, made first, has already set Bullet's process-wide contact threshold).
struct BareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The world keeps pointers to the four objects above without owning them, so they have to be
    // declared before it.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    // Bullet does not free shapes, so the compound and each of its walls are held here separately.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btRigidBody* drum = nullptr;
    float angle = 0;

    explicit BareWorld(int n) {
        world.setGravity(btVector3(0, -9.81f, 0));
        dispatcher.setNearCallback(near_callback);
        auto* compound = new btCompoundShape();
        shapes.emplace_back(compound);
        const float off = (kInner + kWall) / 2, len = kInner + 2 * kWall;
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-1.0f, 1.0f}) {
                // btBoxShape takes half extents, unlike set_size in the engine world, so the
                // thickness on this axis is halved too.
                btVector3 half(len / 2, len / 2, len / 2), pos(0, 0, 0);
                half[axis] = kWall / 2;
                pos[axis] = side * off;
                auto* wall = new btBoxShape(half);
                wall->setMargin(0.004f);
                shapes.emplace_back(wall);
                compound->addChildShape(btTransform(btQuaternion::getIdentity(), pos), wall);
            }
        btRigidBody::btRigidBodyConstructionInfo drum_info(0, nullptr, compound);
        bodies.push_back(std::make_unique<btRigidBody>(drum_info));
        drum = bodies.back().get();
        drum->setCollisionFlags(drum->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A kinematic body has to stay active, or Bullet stops working out its velocity and the
        // walls no longer drag the pieces round.
        drum->setActivationState(DISABLE_DEACTIVATION);
        // Bullet collides a pair only if each one's group is in the other's mask. The drum is
        // group 2 and accepts 1; the pieces are group 1 and accept both 1 and 2, so they hit the
        // drum and each other.
        world.addRigidBody(drum, 2, 1 | 8);

        for (int i = 0; i < n; ++i) {
            const Vec3 half = piece_shapes()[size_t(i) % piece_shapes().size()].size / 2.0f;
            auto* box = new btBoxShape(btVector3(half.x, half.y, half.z));
            box->setMargin(0.004f);
            shapes.emplace_back(box);
            btVector3 inertia;
            // Without a local inertia Bullet treats the body as unable to rotate, and the pieces
            // would slide instead of tumbling.
            box->calculateLocalInertia(0.2f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(0.2f, nullptr, box, inertia);
            Vec3 p = start_position(i);
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody* b = bodies.back().get();
            // Bullet scales velocity by (1 - damping) to the power of the time step, so this value
            // gives a decay of exp(-0.05 t), about 5% of the spin lost in a second.
            b->setDamping(0, btScalar(1 - std::exp(-0.05)));
            b->setSleepingThresholds(0.05f, 0.1f);
            // Continuous collision starts once a piece moves more than 0.04 m in a step, which at
            // 60 steps a second is 2.4 m/s.
            b->setCcdMotionThreshold(0.5f * kPiece);
            b->setCcdSweptSphereRadius(0.4f * kPiece);
            world.addRigidBody(b, 1, 1 | 2 | 4 | 8 | 16 | 32);
        }
        for (int i = 0; i < 120; ++i)
            step();
    }

    // The drum has no motion state, so its transform is set by hand before the step; Bullet
    // derives the drum's velocity from the change since the last one.
    void step() {
        angle += kSpin * float(kDt);
        drum->setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), angle)));
        // Zero substeps makes Bullet advance by exactly the time given, in one step. With its
        // fixed-step accumulator a call could run no step, or two, and spoil the timing.
        world.stepSimulation(btScalar(kDt), 0);
    }
};

// Times one call on the monotonic clock. The benchmark's own time covers both halves of an
// iteration, so each half needs its own measurement.
template <class F>
double seconds(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One physics step each of boxes and hulls per iteration.
void BM_HullVsBoxStep(benchmark::State& state) {
    const int n = int(state.range(0));
    EngineWorld boxes(n, false), hulls(n, true);
    double box_t = 0, hull_t = 0;
    // The two worlds take turns within an iteration, so a slow spell of the machine falls on both.
    // Neither is reset between iterations: each step continues from the last.
    for (auto _ : state) {
        box_t += seconds([&] { boxes.world->fixed_step(kDt); });
        hull_t += seconds([&] { hulls.world->fixed_step(kDt); });
    }
    const double it = double(state.iterations());
    state.counters["box_ms"] = 1e3 * box_t / it;
    state.counters["hull_ms"] = 1e3 * hull_t / it;
    // A ratio of total times, so long steps weigh more than they would in a mean of per-step
    // ratios.
    state.counters["hull_over_box"] = hull_t / box_t;
}
BENCHMARK(BM_HullVsBoxStep)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

// A bare Bullet step and a whole headless engine frame (one fixed step) per iteration.
void BM_EngineFrameVsBareStep(benchmark::State& state) {
    const int n = int(state.range(0));
    // Boxes here, because the bare world builds only boxes; the ratio then shows the engine's
    // overhead and not a difference in shapes.
    EngineWorld eng(n, false);
    BareWorld bare(n);
    double bare_t = 0, eng_t = 0;
    for (auto _ : state) {
        bare_t += seconds([&] { bare.step(); });
        eng_t += seconds([&] { eng.engine.frame(kDt); });
    }
    const double it = double(state.iterations());
    state.counters["bare_ms"] = 1e3 * bare_t / it;
    state.counters["engine_ms"] = 1e3 * eng_t / it;
    state.counters["engine_over_bare"] = eng_t / bare_t;
}
BENCHMARK(BM_EngineFrameVsBareStep)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
