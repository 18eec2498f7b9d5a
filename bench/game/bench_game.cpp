// The game headless: an idle frame of the main scene, the 0.1 s coin refresh, a save of the
// whole record, and a frame with N pieces in the machine against a bare Bullet step of the same
// bodies.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <memory>

#include "app/game_app.h"
#include "game/controller/controller.h"
#include "game/machine/machine.h"
#include "game/record/record.h"
#include "game/slots/slots.h"
#include "platform/mesh/primitives.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/slicer/hull_points.h"
#include "platform/slicer/slicing.h"
#include "platform/storage/storage.h"

namespace {

std::filesystem::path bench_dir(const char* name) {
    auto p = std::filesystem::temp_directory_path() / (std::string("grindhall-bench-") + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

struct Running {
    std::unique_ptr<GameApp> app;
    explicit Running(const char* name) {
        AppOptions o;
        o.data_dir = bench_dir(name);
        app = std::make_unique<GameApp>(o);
        app->wait(1.5);  // the first object is on its slot, the refresh is running
    }
    GameController& controller() { return *app->driver().feature<GameController>(); }
    Record& record() { return *app->driver().feature<Record>(); }
    ::Machine& machine() { return *app->driver().feature<::Machine>(); }
    Slots& slots() { return *app->driver().feature<Slots>(); }
};

void BM_IdleFrame(benchmark::State& state) {
    Running r("idle");
    for (auto _ : state)
        r.app->frame();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

void BM_CoinsUpdate(benchmark::State& state) {
    Running r("coins");
    for (auto _ : state)
        r.controller().refresh();
}
BENCHMARK(BM_CoinsUpdate)->Unit(benchmark::kMicrosecond);

void BM_SaveJsonData(benchmark::State& state) {
    Running r("save");
    for (auto _ : state)
        r.record().save();
}
BENCHMARK(BM_SaveJsonData)->Unit(benchmark::kMicrosecond);

// N pieces of the first object in the machine, held in by a tray under the rollers.
struct Machine : Running {
    std::vector<gh::Ref<gh::SceneObject>> pieces;
    explicit Machine(int n) : Running("machine") {
        gh::Scene& s = *app->engine().scene();
        s.find("BottomFloor")->set_active(false);
        gh::SceneObject& tray = s.create("Tray");
        tray.set_local_position(gh::Vec3(3, -1.2f, 1.65f));  // under the rollers
        tray.add<gh::BoxCollider>().set_size(gh::Vec3(2.2f, 0.2f, 1.8f));
        const gh::SceneObject& tmpl = *slots().catalogue[0];
        for (int i = 0; i < n; ++i) {
            const gh::Vec3 at(2.2f + 0.2f * float(i % 9), -0.9f + 0.18f * float(i / 72),
                              0.95f + 0.2f * float((i / 9) % 8));
            gh::SceneObject& p =
                app->engine().instantiate(tmpl, at, tmpl.rotation(), machine().contents_root.get());
            // Small enough that the knives leave them whole, as the last pieces of a crush are.
            p.set_local_scale(gh::Vec3(0.3f));
            pieces.push_back(p.ref());
        }
        app->wait(1.0);  // settle into a pile
    }
};

// A bare Bullet world with the same bodies (the pieces' hulls and mass) on the same tray.
struct Bare {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    explicit Bare(const std::vector<gh::Ref<gh::SceneObject>>& pieces) {
        world.setGravity(btVector3(0, -9.81f, 0));
        auto tray = std::make_unique<btBoxShape>(btVector3(1.1f, 0.1f, 0.9f));
        add(tray.get(), 0, btVector3(3, -1.2f, 1.65f), btQuaternion::getIdentity());
        shapes.push_back(std::move(tray));
        for (auto& ref : pieces) {
            gh::SceneObject* p = ref.get();
            if (!p) continue;  // fell out of the machine while settling
            auto compound = std::make_unique<btCompoundShape>();
            const gh::Vec3 sc = p->lossy_scale();
            for (const auto& part : p->get<gh::MeshCollider>()->parts()) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (const auto& v : part)
                    hull->addPoint(btVector3(v.x * sc.x, v.y * sc.y, v.z * sc.z), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.004f);
                compound->addChildShape(btTransform::getIdentity(), hull.get());
                shapes.push_back(std::move(hull));
            }
            const gh::Vec3 at = p->position();
            const gh::Quat q = p->rotation();
            add(compound.get(), 1, btVector3(at.x, at.y, at.z), btQuaternion(q.x, q.y, q.z, q.w));
            shapes.push_back(std::move(compound));
        }
    }
    void add(btCollisionShape* shape, float mass, btVector3 at, btQuaternion q) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = btTransform(q, at);
        auto body = std::make_unique<btRigidBody>(info);
        world.addRigidBody(body.get());
        bodies.push_back(std::move(body));
    }
};

void BM_MachineFrameVsBareStep(benchmark::State& state) {
    Machine m(int(state.range(0)));
    Bare bare(m.pieces);
    for (int i = 0; i < 30; ++i)
        bare.world.stepSimulation(1.0f / 60, 0);
    double frame_t = 0, bare_t = 0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = clock::now();
        m.app->frame();
        auto t1 = clock::now();
        bare.world.stepSimulation(1.0f / 60, 0);
        auto t2 = clock::now();
        frame_t += std::chrono::duration<double>(t1 - t0).count();
        bare_t += std::chrono::duration<double>(t2 - t1).count();
    }
    const double it = double(state.iterations());
    state.counters["pieces"] = double(m.machine().contents_root->child_count());
    state.counters["frame_ms"] = 1e3 * frame_t / it;
    state.counters["bare_ms"] = 1e3 * bare_t / it;
    state.counters["frame_over_bare"] = frame_t / bare_t;
}
BENCHMARK(BM_MachineFrameVsBareStep)
    ->Arg(50)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(120);

// What the main thread does with a finished cut (moving the pieces in, the copy that takes the
// other side, its body) against the worker's cut and collider points, for a sphere of about 1k,
// 10k and 100k triangles.
struct Cuttable : gh::Behaviour<Cuttable, gh::Sliceable> {};

void BM_CutMainThreadShare(benchmark::State& state) {
    const int segments = int(state.range(0));
    gh::Engine engine;
    engine.set_service(std::make_shared<gh::SlicerSettings>(gh::SlicerSettings{true, 1}));
    auto sphere = std::make_shared<gh::Mesh>();
    sphere->parts.push_back(
        gh::make_sphere(0.3f, segments / 2, segments, gh::Mat4(1), gh::Color(1)));
    gh::SceneObject* ball = nullptr;
    engine.register_scene("cut", [&](gh::Scene& s) {
        ball = &s.create("Ball");
        ball->add<gh::MeshRenderer>().mesh = sphere;
        ball->add<gh::MeshCollider>().set_parts({gh::hull_points(sphere->parts[0], 32)});
        ball->add<gh::RigidBody>().set_kinematic(true);
        ball->add<Cuttable>().min_delay = 0;
    });
    engine.load_scene("cut");
    auto& system = engine.scene()->system<gh::SliceSystem>();
    int32_t id = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ball->get<gh::MeshRenderer>()->mesh = sphere;
        for (auto& o : std::vector<std::shared_ptr<gh::SceneObject>>(engine.scene()->roots()))
            if (o.get() != ball) engine.destroy(*o);
        engine.frame(1.0 / 60);
        state.ResumeTiming();
        ball->get<Cuttable>()->request_slice(
            gh::plane_from_point_normal(gh::Vec3(0.05f, 0, 0), gh::Vec3(1, 0.3f, 0.1f)), id++);
        engine.frame(1.0 / 60);
    }
    state.counters["triangles"] = double(gh::triangle_count(*sphere));
    state.counters["apply_us"] = 1e6 * system.apply_seconds() / double(state.iterations());
    state.counters["worker_us"] = 1e6 * system.worker_seconds() / double(state.iterations());
    state.counters["main_share"] = system.apply_seconds() / system.worker_seconds();
}
BENCHMARK(BM_CutMainThreadShare)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);

}  // namespace
