// The game at scale: a frame with a pile of 100, 250, 500 and 1000 pieces in the machine,
// headless and (when a display is named) in the window, with the exponent of the frame's growth
// with the piece count printed at the end; and the whole cut job over the cut alone per mesh
// size.
//
// Goals: headless 500 <= 4 ms, 1000 <= 9 ms, growth <= N^1.2; window p95 <= 16.7 ms on two cores
// with software GL, idle too and then under half a core busy (run it as
// `LIBGL_ALWAYS_SOFTWARE=1 taskset -c 0,1 xvfb-run -a ...`); the cut job <= 2x the cut.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/game_app.h"
#include "app/window_face.h"
#include "game/dragging/slot.h"
#include "game/machine/cutter_blade.h"
#include "game/machine/machine.h"
#include "game/slots/slots.h"
#include "platform/mesh/primitives.h"
#include "platform/physics/physics.h"
#include "platform/slicer/cut_queue.h"
#include "platform/slicer/hull_points.h"
#include "platform/slicer/mesh_cut.h"
#include "platform/slicer/slicing.h"
#include "platform/tween/tween.h"

namespace {

using Clock = std::chrono::steady_clock;

// One folder per run, removed at its end: two benches at once must not wipe each other's.
std::filesystem::path run_dir() {
    static const auto dir = std::filesystem::temp_directory_path() /
                            ("grindhall-bench-scale-" + std::to_string(getpid()));
    return dir;
}

std::filesystem::path bench_dir(const std::string& name) {
    auto p = run_dir() / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// N pieces of the first object held by a walled tray beside the machine, colliding with each
// other as a pile does: what a burst of drops leaves in the machine. They start apart on a grid
// in layers (none touching), fall in, and are timed once the pile has had a few seconds to
// settle, as a player's pile has between bursts: timing the first second measured the pieces
// still landing, not a pile.
struct Pile {
    static constexpr double kSettle = 6.0;  // seconds
    std::unique_ptr<GameApp> app;
    Pile(int n, bool window) {
        AppOptions o;
        o.data_dir = bench_dir(std::to_string(n) + (window ? "w" : "h"));
        o.headless = !window;
        std::unique_ptr<Face> face;
        if (window) face = make_window_face(WindowFaceOptions{false, false});
        app = std::make_unique<GameApp>(o, std::move(face));
        app->wait(1.5);
        Machine& machine = *app->driver().feature<Machine>();
        gh::Scene& s = *app->engine().scene();
        s.find("BottomFloor")->set_active(false);
        // The pile lies where pieces would fall out of play: keep it colliding.
        s.system<gh::PhysicsWorld>().set_fall_through_below(-1e9f);
        // And keep every piece: the cap on live pieces would retire most of a big pile.
        s.system<gh::SliceSystem>().set_piece_limit(nullptr, 0, gh::Vec3(0), gh::Vec3(0));
        gh::SceneObject& tray = s.create("Tray");
        tray.set_local_position(gh::Vec3(3, -1.2f, 1.65f));
        tray.add<gh::BoxCollider>().set_size(gh::Vec3(2.2f, 0.2f, 1.8f));
        // Walls keep the whole pile on the tray, as the machine's walls keep it inside.
        for (int side = 0; side < 4; ++side) {
            gh::SceneObject& wall = s.create("TrayWall");
            const bool along_x = side < 2;
            const float sign = side % 2 ? 1.0f : -1.0f;
            wall.set_local_position(along_x ? gh::Vec3(3, 0.2f, 1.65f + sign * 0.95f)
                                            : gh::Vec3(3 + sign * 1.15f, 0.2f, 1.65f));
            wall.add<gh::BoxCollider>().set_size(along_x ? gh::Vec3(2.4f, 3.0f, 0.1f)
                                                         : gh::Vec3(0.1f, 3.0f, 2.0f));
        }
        const gh::SceneObject& tmpl = *app->driver().feature<Slots>()->catalogue[0];
        for (int i = 0; i < n; ++i) {
            const gh::Vec3 at(2.2f + 0.2f * float(i % 9), -0.9f + 0.18f * float(i / 72),
                              0.95f + 0.2f * float((i / 9) % 8));
            gh::SceneObject& p =
                app->engine().instantiate(tmpl, at, tmpl.rotation(), machine.contents_root.get());
            p.set_local_scale(gh::Vec3(0.3f));  // small enough that the knives leave them whole
            // A piece out of a cut has stopped the sway the whole object has on its slot.
            if (auto* sway = p.get<gh::TweenAnimation>()) app->engine().destroy(*sway);
            // Nor does a knife's touch start the machine's clean-up of a crush: the pile stays
            // whole for as long as the frames run, however slow they are.
            if (auto* knife = p.get<KnifeContact>()) app->engine().destroy(*knife);
        }
        app->wait(kSettle);  // land and settle into a pile
    }
    size_t pieces() const { return app->driver().feature<Machine>()->contents_root->child_count(); }
    // Pieces that left the tray (none should, with its walls).
    size_t off_tray() const {
        size_t n = 0;
        for (auto& c : app->driver().feature<Machine>()->contents_root->children())
            n += c->position().y < -1.4f;
        return n;
    }
    size_t sleeping() const {
        size_t n = 0;
        for (auto& c : app->driver().feature<Machine>()->contents_root->children())
            if (auto* rb = c->get<gh::RigidBody>()) n += rb->is_sleeping();
        return n;
    }
};

std::map<int, double> g_headless_ms, g_window_ms;

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// The window caps frames at 60 a second and sleeps out the rest of each, so a frame that keeps
// up never takes less than 16.7 ms: the work is the frame less that sleep.
void add_work(benchmark::State& state, const std::vector<double>& work_ms) {
    state.counters["p50_work_ms"] = percentile(work_ms, 0.5);
    state.counters["p95_work_ms"] = percentile(work_ms, 0.95);
}

void run_pile(benchmark::State& state, bool window) {
    if (window && !display_available()) {
        state.SkipWithError("no display: run under xvfb-run for the window figures");
        return;
    }
    const int n = int(state.range(0));
    Pile pile(n, window);
    std::vector<double> ms, work;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pile.app->frame();
        ms.push_back(1e3 * std::chrono::duration<double>(Clock::now() - t0).count());
        work.push_back(ms.back() - 1e3 * pile.app->face().last_wait());
    }
    const double p50 = percentile(ms, 0.5);
    state.counters["pieces"] = double(pile.pieces());
    state.counters["asleep"] = double(pile.sleeping());
    state.counters["off_tray"] = double(pile.off_tray());
    state.counters["p50_ms"] = p50;
    state.counters["p95_ms"] = percentile(ms, 0.95);
    if (window) add_work(state, work);
    (window ? g_window_ms : g_headless_ms)[n] = p50;
}

void BM_HeadlessPile(benchmark::State& state) {
    run_pile(state, false);
}
BENCHMARK(BM_HeadlessPile)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(120);

void BM_WindowPile(benchmark::State& state) {
    run_pile(state, true);
}
BENCHMARK(BM_WindowPile)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(120);

// The window with nothing in the machine: the table as a fresh game opens it (its first daily
// reward shown over the dimmed table), once the renderer has settled on its quality. Counts the
// cores the program keeps busy over the run (its CPU time over the wall time).
void BM_WindowIdle(benchmark::State& state) {
    if (!display_available()) {
        state.SkipWithError("no display: run under xvfb-run for the window figures");
        return;
    }
    AppOptions o;
    o.data_dir = bench_dir("idle");
    GameApp app(o, make_window_face(WindowFaceOptions{false, false}));
    app.wait(6.0);  // loading, then slow frames long enough for the quality to settle
    std::vector<double> ms, work;
    timespec c0{}, c1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    const auto w0 = Clock::now();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        app.frame();
        ms.push_back(1e3 * std::chrono::duration<double>(Clock::now() - t0).count());
        work.push_back(ms.back() - 1e3 * app.face().last_wait());
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    const double cpu = double(c1.tv_sec - c0.tv_sec) + 1e-9 * double(c1.tv_nsec - c0.tv_nsec);
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    state.counters["cores_busy"] = wall > 0 ? cpu / wall : 0;
    add_work(state, work);
}
BENCHMARK(BM_WindowIdle)->Unit(benchmark::kMillisecond)->Iterations(300);

// Quick drops in the window: a large object dropped 18 times, one straight after another, through
// the real input path (a press on its slot, a fifth of a second's glide to the hopper, a release),
// with every frame timed from the first press until the pieces have had two seconds to fall.
// Sets the pace a player keeps who taps in objects as fast as the row fills.
void BM_WindowQuickDrops(benchmark::State& state) {
    if (!display_available()) {
        state.SkipWithError("no display: run under xvfb-run for the window figures");
        return;
    }
    AppOptions o;
    o.data_dir = bench_dir("drops");
    GameApp app(o, make_window_face(WindowFaceOptions{false, false}));
    app.wait(6.0);  // as the idle bench: loading, the quality settled
    // The player closes the first daily reward to get at the table.
    app.driver().click("Close_dailyRewardPopUp");
    app.wait(0.5);
    Slots& slots = *app.driver().feature<Slots>();
    Machine& machine = *app.driver().feature<Machine>();
    // The Sedan Car: a large object that the blades cut into a heap of pieces.
    const int large = 23;
    constexpr int kDrops = 18;
    std::vector<double> ms, work;
    size_t most = 0;
    int landed = 0;
    const auto timed_frame = [&] {
        const auto t0 = Clock::now();
        app.frame();
        ms.push_back(1e3 * std::chrono::duration<double>(Clock::now() - t0).count());
        work.push_back(ms.back() - 1e3 * app.face().last_wait());
        most = std::max(most, machine.contents_root->child_count());
    };
    for (auto _ : state) {
        for (int d = 0; d < kDrops; ++d) {
            Slot* slot = slots.slots[0]->get<Slot>();
            if (slot->held) app.engine().destroy(*slot->held);
            slot->held = {};
            slot->object_number = 0;
            slots.add_object(0, large);
            if (!slot->held) continue;
            const gh::Vec2 from = app.driver().target_pixel("Slot_0"),
                           to = app.driver().target_pixel("DropZone");
            app.push({gh::InputEvent::Type::PointerDown, from, {}});
            timed_frame();
            for (int i = 1; i <= 12; ++i) {
                app.push(
                    {gh::InputEvent::Type::PointerMove, from + (to - from) * (float(i) / 12), {}});
                timed_frame();
            }
            timed_frame();
            app.push({gh::InputEvent::Type::PointerUp, to, {}});
            timed_frame();
            landed += slot->object_number == 0;
        }
        for (int i = 0; i < 120; ++i)
            timed_frame();
    }
    state.counters["drops_landed"] = landed;
    state.counters["pieces_most"] = double(most);
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
    add_work(state, work);
}
BENCHMARK(BM_WindowQuickDrops)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole job a worker runs for a cut (the cut, collider points, volumes) over the cut alone,
// given the collider points the object already has,
// for a sphere of about 1k, 10k and 100k triangles; timed in alternation, medians compared.
void BM_CutJobOverCut(benchmark::State& state) {
    const int segments = int(state.range(0));
    gh::Mesh sphere;
    sphere.parts.push_back(
        gh::make_sphere(1.0f, segments / 2, segments, gh::Mat4(1), gh::Color(1)));
    const gh::CutPlane plane =
        gh::plane_from_point_normal(gh::Vec3(0.1f, 0, 0), gh::Vec3(1, 0.3f, 0.1f));
    // The sphere's collider points, which a sliced object carries and hands to the job.
    std::vector<std::vector<gh::Vec3>> parent;
    for (const auto& part : sphere.parts)
        parent.push_back(gh::hull_points(part, 32));
    std::vector<double> cut, job;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        gh::CutResult r = gh::cut_mesh(sphere, plane, gh::Color(1));
        const auto t1 = Clock::now();
        gh::CutJobResult j = gh::run_cut_job(1, sphere, plane, gh::Color(1), 32, parent);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(j);
        cut.push_back(std::chrono::duration<double>(t1 - t0).count());
        job.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["triangles"] = double(gh::triangle_count(sphere));
    state.counters["cut_us"] = 1e6 * percentile(cut, 0.5);
    state.counters["job_us"] = 1e6 * percentile(job, 0.5);
    state.counters["job_over_cut"] = percentile(job, 0.5) / percentile(cut, 0.5);
}
BENCHMARK(BM_CutJobOverCut)->Arg(32)->Arg(100)->Arg(316)->Unit(benchmark::kMicrosecond);

// The least-squares slope of log(frame) over log(pieces).
void print_growth(const char* face, const std::map<int, double>& ms) {
    if (ms.size() < 2) return;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto [n, t] : ms) {
        const double x = std::log(double(n)), y = std::log(std::max(t, 1e-6));
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double k = double(ms.size());
    const double slope = (k * sxy - sx * sy) / (k * sxx - sx * sx);
    std::printf("%s frame grows about N^%.2f (p50 ms:", face, slope);
    for (auto [n, t] : ms)
        std::printf(" %d=%.2f", n, t);
    std::printf(")\n");
}

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // as the game runs
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_growth("headless", g_headless_ms);
    print_growth("window", g_window_ms);
    std::error_code ignored;
    std::filesystem::remove_all(run_dir(), ignored);
    return 0;
}
