// Cut cost against a "floor": copying the mesh into same-sized output buffers plus one plane
// distance per vertex, the least any cutter has to do. Both are timed in alternation in the
// same run so machine noise hits them alike; x_floor is median cut / median floor.
//
// Goals: x_floor <= 4 from 10k triangles up, <= 8 at 1k; main_share (what the main thread does
// with a finished job, over the cut) < 0.1.
//
// GH_BENCH_PLAIN_MALLOC=1 skips the allocator tuning below, to see the allocator the game gets.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/mesh.h"
#include "platform/mesh/primitives.h"
#include "platform/slicer/cut_queue.h"
#include "platform/slicer/hull_points.h"
#include "platform/slicer/mesh_cut.h"

namespace gh {
namespace {

using Clock = std::chrono::steady_clock;

const glm::vec4 kBody(0.8f, 0.6f, 0.4f, 1.0f);
const glm::vec4 kCap(0.9f, 0.1f, 0.1f, 1.0f);
constexpr size_t kHullPoints = 32;  // the game's default

struct Case {
    std::string name;
    Mesh mesh;
    std::vector<CutPlane> planes;
};

Mesh sphere(int rings, int segments) {
    Mesh m;
    m.parts.push_back(make_sphere(1.0f, rings, segments, glm::mat4(1.0f), kBody));
    return m;
}

// A 6x6 grid of mixed parts, ~13k triangles: most planes split some parts and skip the rest.
Mesh assembly() {
    Mesh m;
    for (int i = 0; i < 36; ++i) {
        const glm::mat4 at =
            glm::translate(glm::mat4(1.0f), {float(i % 6) - 2.5f, float(i / 6) - 2.5f, 0.0f});
        switch (i % 3) {
            case 0:
                m.parts.push_back(make_sphere(0.45f, 12, 24, at, kBody));
                break;
            case 1:
                m.parts.push_back(make_cylinder(0.4f, 0.45f, 64, at, kBody));
                break;
            default:
                m.parts.push_back(make_cone(0.45f, 0.45f, 160, at, kBody));
                break;
        }
    }
    return m;
}

std::vector<CutPlane> planes_for(float scale) {
    const glm::vec3 normals[] = {
        {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.3f, -0.5f, 0.8f}, {-1.0f, 0.2f, 0.1f}};
    const float offsets[] = {0.1f, -0.2f, 0.3f, 0.05f};
    std::vector<CutPlane> out;
    for (int i = 0; i < 4; ++i)
        out.push_back({glm::normalize(normals[i]), offsets[i] * scale});
    return out;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = [] {
        std::vector<Case> c;
        c.push_back({"sphere_1k", sphere(16, 32), planes_for(1.0f)});
        c.push_back({"sphere_10k", sphere(50, 100), planes_for(1.0f)});
        c.push_back({"sphere_100k", sphere(160, 320), planes_for(1.0f)});
        c.push_back({"assembly_13k", assembly(), planes_for(3.0f)});
        return c;
    }();
    return all;
}

void floor_pass(const Mesh& mesh, const CutPlane& plane) {
    static std::vector<float> d;
    for (const ConvexPart& part : mesh.parts) {
        std::vector<MeshVertex> vertices(part.vertices);
        std::vector<uint32_t> indices(part.indices);
        d.resize(part.vertices.size());
        for (size_t i = 0; i < part.vertices.size(); ++i)
            d[i] = glm::dot(plane.normal, part.vertices[i].position) - plane.distance;
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// One sample is every plane of the case: the floor and the cut alternate which goes first, so
// neither always runs on the other's warm caches.
void BM_CutVsFloor(benchmark::State& state, const Case* c) {
    std::vector<double> cut, floor;
    bool cut_first = false;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const Clock::time_point t0 = Clock::now();
            if (cut_first == (k == 0)) {
                for (const CutPlane& p : c->planes) {
                    CutResult r = cut_mesh(c->mesh, p, kCap);
                    benchmark::DoNotOptimize(r);
                }
                cut.push_back(seconds_since(t0));
            } else {
                for (const CutPlane& p : c->planes)
                    floor_pass(c->mesh, p);
                floor.push_back(seconds_since(t0));
            }
        }
        cut_first = !cut_first;
    }
    const double planes = double(c->planes.size());
    const double cut_s = median(cut), floor_s = median(floor);
    state.counters["cut_us"] = cut_s / planes * 1e6;
    state.counters["floor_us"] = floor_s / planes * 1e6;
    state.counters["x_floor"] = floor_s > 0.0 ? cut_s / floor_s : 0.0;
    state.counters["tris"] = double(triangle_count(c->mesh));
}

// What a pieces' owner gets on the main thread; filled by moves only.
struct Applied {
    std::shared_ptr<const Mesh> front, back;
    std::vector<std::vector<glm::vec3>> front_hulls, back_hulls;
};

// A queue job as the worker runs it (cut, then collider points), and the main thread's share:
// taking the result apart into shared meshes and collider lists.
void BM_MainThreadShare(benchmark::State& state, const Case* c) {
    std::vector<double> cut, job, apply;
    size_t plane = 0;
    for (auto _ : state) {
        const CutPlane& p = c->planes[plane++ % c->planes.size()];
        Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(cut_mesh(c->mesh, p, kCap));
        cut.push_back(seconds_since(t0));

        t0 = Clock::now();
        CutJobResult r = run_cut_job(1, c->mesh, p, kCap, kHullPoints);
        job.push_back(seconds_since(t0));

        t0 = Clock::now();
        Applied a;
        a.front = std::make_shared<const Mesh>(std::move(r.result.front));
        a.back = std::make_shared<const Mesh>(std::move(r.result.back));
        a.front_hulls = std::move(r.front_hulls);
        a.back_hulls = std::move(r.back_hulls);
        benchmark::DoNotOptimize(a);
        apply.push_back(seconds_since(t0));
    }
    const double cut_s = median(cut), job_s = median(job), apply_s = median(apply);
    state.counters["cut_us"] = cut_s * 1e6;
    state.counters["job_us"] = job_s * 1e6;
    state.counters["apply_us"] = apply_s * 1e6;
    state.counters["main_share"] = cut_s > 0.0 ? apply_s / cut_s : 0.0;
}

void BM_HullPoints(benchmark::State& state) {
    const ConvexPart part = make_sphere(1.0f, 32, 32, glm::mat4(1.0f), kBody);  // 994 vertices
    const size_t max_points = size_t(state.range(0));
    for (auto _ : state) {
        std::vector<glm::vec3> pts = hull_points(part, max_points);
        benchmark::DoNotOptimize(pts.data());
    }
    state.counters["verts"] = double(part.vertices.size());
}

int register_all() {
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark(("cut_vs_floor/" + c.name).c_str(), BM_CutVsFloor, &c)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.3);
    }
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark(("main_thread_share/" + c.name).c_str(), BM_MainThreadShare,
                                     &c)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.2);
    }
    benchmark::RegisterBenchmark("hull_points/sphere_994_verts", BM_HullPoints)
        ->Arg(32)
        ->Arg(48)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    return 0;
}

// Without this glibc hands freed output buffers back to the kernel after every pass and the
// page faults on the next pass swamp what is measured; the cut keeps its own scratch, so this
// only steadies the output buffers, which the floor allocates alike.
int tune_allocator() {
    const char* plain = std::getenv("GH_BENCH_PLAIN_MALLOC");
    if (plain && plain[0] == '1') return 0;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return 0;
}

const int tuned = tune_allocator();
const int registered = register_all();

}  // namespace
}  // namespace gh
