#include "platform/slicer/hull_points.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace gh {

namespace {

constexpr size_t kBatch = 16;  // directions scored per pass over the points

// Axes first so the bounding box survives whenever six points are allowed, then corners and
// edge diagonals to hold the rounded extent.
std::vector<glm::vec3> make_directions() {
    std::vector<glm::vec3> dirs;
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f}) {
            glm::vec3 d(0.0f);
            d[a] = s;
            dirs.push_back(d);
        }
    for (float x : {1.0f, -1.0f})
        for (float y : {1.0f, -1.0f})
            for (float z : {1.0f, -1.0f})
                dirs.push_back(glm::normalize(glm::vec3(x, y, z)));
    for (int a = 0; a < 3; ++a)
        for (float s : {1.0f, -1.0f})
            for (float t : {1.0f, -1.0f}) {
                glm::vec3 d(0.0f);
                d[(a + 1) % 3] = s;
                d[(a + 2) % 3] = t;
                dirs.push_back(glm::normalize(d));
            }
    return dirs;
}

const std::vector<glm::vec3>& directions() {
    static const std::vector<glm::vec3> dirs = make_directions();
    return dirs;
}

// Weld grid cells of this call, by key; a stamp per slot makes starting a call O(1). A call
// probes only as many slots as its own points need, so a small cloud after a large part keeps
// to a small, cached corner of the table.
struct WeldTable {
    struct Slot {
        uint64_t key;
        uint32_t stamp;
    };
    std::vector<Slot> slots;
    uint32_t stamp = 0;
    int shift = 64;
    size_t mask = 0;

    void begin(size_t n) {
        size_t want = 64;
        while (want < n * 2)
            want <<= 1;
        if (slots.size() < want || ++stamp == 0) {
            slots.assign(std::max(want, slots.size()), Slot{0, 0});
            stamp = 1;
        }
        shift = 64 - std::countr_zero(want);
        mask = want - 1;
    }

    // True when `key` is new in this call.
    bool insert(uint64_t key) {
        for (size_t h = size_t((key * 0x9E3779B97F4A7C15ull) >> shift);; h = (h + 1) & mask) {
            Slot& s = slots[h];
            if (s.stamp != stamp) {
                s = {key, stamp};
                return true;
            }
            if (s.key == key) return false;
        }
    }
};

struct HullScratch {
    WeldTable weld;
    std::vector<float> px, py, pz;  // welded points
    std::vector<uint8_t> taken;
    std::vector<float> gap;
};

thread_local HullScratch t_hull;

// The welded points in first-seen order. Points split across a cell border stay as two, which
// costs a point but never shape. Non-finite positions are left out.
template <class At>
void weld(size_t n, At at, HullScratch& s) {
    s.px.clear();
    s.py.clear();
    s.pz.clear();
    Bounds b;
    for (size_t i = 0; i < n; ++i) {
        const glm::vec3& p = at(i);
        if (std::isfinite(p.x + p.y + p.z)) b.add(p);
    }
    if (b.empty()) return;
    const float size = glm::length(b.size());
    const double inv = 1.0 / std::max(double(size) * 1e-5, 1e-12);
    s.weld.begin(n);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec3& p = at(i);
        if (!std::isfinite(p.x + p.y + p.z)) continue;
        // Each axis spans at most 1e5 cells: 21 bits apiece.
        // Offsets are >= 0, so truncation is the floor (and needs no libm call).
        const uint64_t kx = uint64_t(double(p.x - b.min.x) * inv);
        const uint64_t ky = uint64_t(double(p.y - b.min.y) * inv);
        const uint64_t kz = uint64_t(double(p.z - b.min.z) * inv);
        if (!s.weld.insert(kx | ky << 21 | kz << 42)) continue;
        s.px.push_back(p.x);
        s.py.push_back(p.y);
        s.pz.push_back(p.z);
    }
}

// Four lanes as one value (SSE, NEON, or plain code elsewhere): the compiler does not turn the
// lane loop below into vector code by itself.
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneInts __attribute__((vector_size(16)));
constexpr size_t kGroups = kBatch / 4;

// The scoring loops also come in an AVX2 build picked at load time where the processor has it:
// its single-step blends and three-operand forms run them faster. Without FMA the sums round
// the same, so both builds pick the same points. Sanitizer builds keep one build: the picker
// runs while the program is still being loaded, before a sanitizer's runtime is ready for the
// instrumented code, and under ThreadSanitizer that crashed the program at start.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define GH_NO_SCORING_CLONES
#endif
#endif
#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__) && !defined(GH_NO_SCORING_CLONES)
#define GH_SCORING_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define GH_SCORING_CLONES
#endif

// The point with the largest projection on each direction of one batch.
GH_SCORING_CLONES void extremes(const HullScratch& s, const float* dx, const float* dy,
                                const float* dz, uint32_t* arg_out) {
    Lanes x_[kGroups], y_[kGroups], z_[kGroups], best[kGroups];
    LaneInts arg[kGroups];
    for (size_t g = 0; g < kGroups; ++g) {
        const size_t k = g * 4;
        x_[g] = Lanes{dx[k], dx[k + 1], dx[k + 2], dx[k + 3]};
        y_[g] = Lanes{dy[k], dy[k + 1], dy[k + 2], dy[k + 3]};
        z_[g] = Lanes{dz[k], dz[k + 1], dz[k + 2], dz[k + 3]};
        best[g] = Lanes{} + std::numeric_limits<float>::lowest();
        arg[g] = LaneInts{};
    }
    const size_t n = s.px.size();
    for (size_t i = 0; i < n; ++i) {
        const float x = s.px[i], y = s.py[i], z = s.pz[i];
        const LaneInts id = LaneInts{} + int32_t(i);
        for (size_t g = 0; g < kGroups; ++g) {
            const Lanes v = x_[g] * x + y_[g] * y + z_[g] * z;
            const LaneInts more = v > best[g];
            best[g] = more ? v : best[g];
            arg[g] = more ? id : arg[g];
        }
    }
    for (size_t g = 0; g < kGroups; ++g)
        for (int k = 0; k < 4; ++k)
            arg_out[g * 4 + k] = uint32_t(arg[g][k]);
}

// Eight lanes for the fill below: one AVX2 register, or two SSE ones in the plain build. Loads
// and stores go through memcpy, as the lists are only as aligned as any allocation.
typedef float Lanes8 __attribute__((vector_size(32)));
typedef int32_t LaneInts8 __attribute__((vector_size(32)));

// Farthest-point fill: each step keeps the point farthest from all kept so far. Eight points
// per step of the loop; pads past the end carry a gap of -1 and are never picked. Ties go to
// the first point, as lane by lane and then across lanes.
GH_SCORING_CLONES void farthest_fill(HullScratch& s, std::vector<glm::vec3>& out,
                                     size_t max_points) {
    const size_t n = s.px.size();
    const size_t padded = (n + 7) & ~size_t(7);
    s.px.resize(padded, s.px[0]);
    s.py.resize(padded, s.py[0]);
    s.pz.resize(padded, s.pz[0]);
    s.gap.assign(padded, std::numeric_limits<float>::max());
    std::fill(s.gap.begin() + std::ptrdiff_t(n), s.gap.end(), -1.0f);
    const float* px = s.px.data();
    const float* py = s.py.data();
    const float* pz = s.pz.data();
    float* gap = s.gap.data();
    const size_t groups = padded / 8;
    // By reference, not returned: a returned eight-lane value would differ between builds.
    auto load = [](Lanes8& v, const float* p) { std::memcpy(&v, p, sizeof v); };

    // Lowers every gap for the new point `q`; returns the point with the largest gap left.
    auto update = [&](const glm::vec3& q) {
        Lanes8 best = Lanes8{} - 1.0f;
        LaneInts8 arg = LaneInts8{};
        const LaneInts8 eight = LaneInts8{} + 8;
        LaneInts8 id = LaneInts8{0, 1, 2, 3, 4, 5, 6, 7};
        for (size_t g = 0; g < groups; ++g) {
            Lanes8 x, y, z, was;
            load(x, px + 8 * g);
            load(y, py + 8 * g);
            load(z, pz + 8 * g);
            load(was, gap + 8 * g);
            const Lanes8 dx = x - q.x, dy = y - q.y, dz = z - q.z;
            const Lanes8 d2 = dx * dx + dy * dy + dz * dz;
            const Lanes8 kept = d2 < was ? d2 : was;
            std::memcpy(gap + 8 * g, &kept, sizeof kept);
            const LaneInts8 more = kept > best;
            best = more ? kept : best;
            arg = more ? id : arg;
            id += eight;
        }
        size_t pick = 0;
        float pick_gap = 0.0f;
        for (int k = 0; k < 8; ++k) {
            if (best[k] > pick_gap || (best[k] == pick_gap && size_t(arg[k]) < pick)) {
                pick_gap = best[k];
                pick = size_t(arg[k]);
            }
        }
        return pick_gap > 0.0f ? pick : n;  // n: nothing apart from the kept points
    };
    // The gaps to the points kept so far in one pass, each group held in registers.
    for (size_t g = 0; g < groups; ++g) {
        Lanes8 kept, x, y, z;
        load(kept, gap + 8 * g);
        load(x, px + 8 * g);
        load(y, py + 8 * g);
        load(z, pz + 8 * g);
        for (const glm::vec3& q : out) {
            const Lanes8 dx = x - q.x, dy = y - q.y, dz = z - q.z;
            const Lanes8 d2 = dx * dx + dy * dy + dz * dz;
            kept = d2 < kept ? d2 : kept;
        }
        std::memcpy(gap + 8 * g, &kept, sizeof kept);
    }
    size_t next = n;
    if (!out.empty()) next = update(out.back());
    while (out.size() < max_points && next < n) {
        out.push_back({s.px[next], s.py[next], s.pz[next]});
        next = update(out.back());
    }
}

}  // namespace

namespace {

std::vector<glm::vec3> select(HullScratch& s, size_t max_points);

}  // namespace

std::vector<glm::vec3> hull_points(const ConvexPart& part, size_t max_points) {
    if (max_points == 0 || part.vertices.empty()) return {};
    HullScratch& s = t_hull;
    weld(
        part.vertices.size(),
        [&](size_t i) -> const glm::vec3& { return part.vertices[i].position; }, s);
    return select(s, max_points);
}

std::vector<glm::vec3> hull_points(const std::vector<glm::vec3>& cloud, size_t max_points) {
    if (max_points == 0 || cloud.empty()) return {};
    HullScratch& s = t_hull;
    weld(
        cloud.size(), [&](size_t i) -> const glm::vec3& { return cloud[i]; }, s);
    return select(s, max_points);
}

namespace {

std::vector<glm::vec3> select(HullScratch& s, size_t max_points) {
    std::vector<glm::vec3> out;
    const size_t n = s.px.size();
    if (n <= max_points) {
        out.resize(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = {s.px[i], s.py[i], s.pz[i]};
        return out;
    }

    // The extreme point along each fixed direction, in order, until the budget is spent.
    s.taken.assign(n, 0);
    out.reserve(max_points);
    const std::vector<glm::vec3>& dirs = directions();
    std::array<float, kBatch> dx, dy, dz;
    std::array<uint32_t, kBatch> arg;
    for (size_t first = 0; first < dirs.size() && out.size() < max_points; first += kBatch) {
        for (size_t k = 0; k < kBatch; ++k) {
            // Past the end, repeat the last direction: it picks nothing new.
            const glm::vec3& d = dirs[std::min(first + k, dirs.size() - 1)];
            dx[k] = d.x;
            dy[k] = d.y;
            dz[k] = d.z;
        }
        extremes(s, dx.data(), dy.data(), dz.data(), arg.data());
        for (const uint32_t i : arg) {
            if (s.taken[i] || out.size() >= max_points) continue;
            s.taken[i] = 1;
            out.push_back({s.px[i], s.py[i], s.pz[i]});
        }
    }
    if (out.size() < max_points) farthest_fill(s, out, max_points);
    return out;
}

}  // namespace

}  // namespace gh
