// Cut cost against a "floor": copying the mesh into same-sized output buffers plus one plane
// distance per vertex, the least any cutter has to do. x_floor is cut time / floor time.

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <malloc.h>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/mesh.h"
#include "platform/mesh/primitives.h"
#include "platform/slicer/hull_points.h"
#include "platform/slicer/mesh_cut.h"

namespace gh {
namespace {

const glm::vec4 kBody(0.8f, 0.6f, 0.4f, 1.0f);
const glm::vec4 kCap(0.9f, 0.1f, 0.1f, 1.0f);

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

// A 6x6 grid of mixed parts, ~10k triangles: most planes split some parts and skip the rest.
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
        c.push_back({"assembly_10k", assembly(), planes_for(3.0f)});
        return c;
    }();
    return all;
}

std::vector<float>& floor_scratch() {
    static std::vector<float> d;
    return d;
}

void floor_pass(const Mesh& mesh, const CutPlane& plane) {
    std::vector<float>& d = floor_scratch();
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

void floor_all_planes(const Case& c) {
    for (const CutPlane& p : c.planes)
        floor_pass(c.mesh, p);
}

// Median seconds of one floor over all planes, measured once per case.
double floor_seconds(const Case& c) {
    std::vector<double> samples;
    for (int warm = 0; warm < 20; ++warm)
        floor_all_planes(c);
    const int inner = std::max(1, int(200000 / std::max<size_t>(triangle_count(c.mesh), 1)));
    for (int s = 0; s < 31; ++s) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < inner; ++i)
            floor_all_planes(c);
        const auto t1 = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double>(t1 - t0).count() / inner);
    }
    std::nth_element(samples.begin(), samples.begin() + 15, samples.end());
    return samples[15];
}

void BM_Cut(benchmark::State& state, const Case* c) {
    // Measured once per case: the benchmark body runs many times while the library tunes.
    static std::map<const Case*, double> floors;
    if (!floors.count(c)) floors[c] = floor_seconds(*c);
    const double floor = floors[c];
    double spent = 0.0;
    size_t pieces = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const CutPlane& p : c->planes) {
            CutResult r = cut_mesh(c->mesh, p, kCap);
            pieces += r.front.parts.size() + r.back.parts.size();
            benchmark::DoNotOptimize(r);
        }
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    benchmark::DoNotOptimize(pieces);
    state.counters["x_floor"] = spent / double(state.iterations()) / floor;
    state.counters["tris"] = double(triangle_count(c->mesh));
    state.counters["planes"] = double(c->planes.size());
}

void BM_Floor(benchmark::State& state, const Case* c) {
    for (auto _ : state)
        floor_all_planes(*c);
    state.counters["tris"] = double(triangle_count(c->mesh));
}

void BM_HullPoints(benchmark::State& state) {
    const ConvexPart part = make_sphere(1.0f, 32, 32, glm::mat4(1.0f), kBody);  // 994 vertices
    for (auto _ : state) {
        std::vector<glm::vec3> pts = hull_points(part, 48);
        benchmark::DoNotOptimize(pts.data());
    }
    state.counters["verts"] = double(part.vertices.size());
}

int register_all() {
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark(("cut/" + c.name).c_str(), BM_Cut, &c)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(9)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.05);
        benchmark::RegisterBenchmark(("floor/" + c.name).c_str(), BM_Floor, &c)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(9)
            ->ReportAggregatesOnly(true)
            ->MinTime(0.05);
    }
    benchmark::RegisterBenchmark("hull_points/sphere_1k_verts", BM_HullPoints)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);
    return 0;
}

// Steady-state allocator for both the cut and the floor: without this glibc hands freed output
// buffers back to the kernel after every pass, and the page faults on the next pass swamp the
// algorithm being measured.
int tune_allocator() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return 0;
}

const int tuned = tune_allocator();
const int registered = register_all();

}  // namespace
}  // namespace gh
