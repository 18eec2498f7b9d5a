#include "platform/slicer/mesh_cut.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gh {

namespace {

constexpr uint8_t kFront = 1;
constexpr uint8_t kBack = 2;
constexpr uint8_t kBoth = kFront | kBack;
// Set for d > 0 even when the vertex is then snapped onto the plane: the vertex order of each
// output side follows this first split.
constexpr uint8_t kFirstFront = 4;

// Vertices closer to the plane than this fraction of the part's depth along the normal count
// as on it, which keeps split points away from their edge ends.
constexpr float kSnap = 1e-5f;
// ... and never closer than the rounding of a distance itself, per unit of coordinate size
// (the farthest vertex's coordinate sum plus the plane's distance from the origin).
constexpr float kRoundingSnap = 8.0f * 0x1p-24f;
// A side reaching less than this fraction of the depth is a sliver: the part stays whole.
constexpr float kSliver = 1e-4f;

// Uninitialised storage: the triangle loop writes through raw cursors with no size checks.
template <typename T>
struct RawBuffer {
    std::unique_ptr<T[]> data;
    size_t capacity = 0;

    T* ensure(size_t n) {
        if (n > capacity) {
            capacity = std::max(n, capacity + capacity / 2);
            data = std::make_unique_for_overwrite<T[]>(capacity);
        }
        return data.get();
    }
};

struct EdgeNode {
    uint32_t front, back;  // the edge's corners
    uint32_t seam;         // its split point
    uint32_t next;         // the front corner's previous node, or kNoNode
};
constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// A piece of an input triangle on one side; each corner is an original vertex or a split point.
struct Piece {
    uint32_t corner[3];
    bool front;
    bool kept;  // written out; a piece whose corners rounded together is not
};

// A triangle crossing the plane cleanly: its lone corner, the other two in order, and the
// split points on the lone corner's edges.
struct Crossed {
    uint32_t l, p, q, xp, xq;
};

// Per-thread buffers, grown once and reused by every cut on that thread, so a cut touches no
// fresh pages except those of its own output.
struct Scratch {
    RawBuffer<float> dist;
    RawBuffer<glm::vec3> at;      // positions from the part's first vertex, when volumes are asked
    RawBuffer<float> front_dets;  // per whole triangle on a side: six times its volume term
    RawBuffer<float> back_dets;
    RawBuffer<uint32_t> code;  // each vertex's index on the side of its sign, tagged
    // Per vertex, read only when valid: the other side's index of a vertex on the plane, or
    // the head of a front corner's split-point list. Zeroed once when grown, never cleared.
    std::vector<uint32_t> other;
    RawBuffer<uint8_t> side;    // kFront, kBack or 0 (on the plane), plus kFirstFront
    RawBuffer<uint32_t> point;  // of a vertex on the plane: its point on the outline
    RawBuffer<uint32_t> rest;   // first index of each triangle left for the slow path
    RawBuffer<uint32_t> front_indices;
    RawBuffer<uint32_t> back_indices;
    std::vector<uint32_t> near_front;  // on the plane, first counted on the front
    std::vector<uint32_t> near_back;
    std::vector<MeshVertex> seam;  // split points, shared by both sides
    std::vector<uint32_t> seam_point;
    RawBuffer<EdgeNode> nodes;      // split points by front corner, see PartCutter::crossing
    RawBuffer<Piece> pieces;        // of the triangles that meet the plane
    std::vector<Crossed> crossed;   // triangles split by PartCutter::split_crossing
    std::vector<uint32_t> slots;    // open addressing by position, for joining points
    std::vector<uint32_t> firsts;   // per point: its first member
    std::vector<glm::vec3> points;  // distinct positions on the plane
    std::vector<uint8_t> meets;     // per point: copies of different things met there
    std::vector<std::array<uint32_t, 7>> met;  // edges at the plane: ends, side
    std::vector<uint64_t> edges;               // of front pieces between two points on the plane
    std::vector<uint64_t> outline;             // the front's open edges, from << 32 | to
    std::vector<uint32_t> out_begin, out_next;
    std::vector<int32_t> on_path;
    std::vector<uint32_t> path;
    std::vector<glm::vec3> cap;         // cap vertex positions
    std::vector<uint32_t> cap_indices;  // counter-clockwise seen from the front
    std::vector<glm::dvec3> flat;       // an outline being ear clipped
    std::vector<uint32_t> prev, next, reflex;
    std::vector<uint8_t> gone;
};

thread_local Scratch t_scratch;

// Each vertex's index on the side of its first split, tagged with where it lies, so the
// triangle loop reads one word per corner. Front vertices carry no tag: a triangle wholly in
// front is written as it is read.
constexpr uint32_t kTagOn = 1u << 30;
constexpr uint32_t kTagBack = 1u << 31;
constexpr uint32_t kIndexMask = kTagOn - 1;

// Four lanes as one value (SSE, NEON, or plain code elsewhere).
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneInts __attribute__((vector_size(16)));

// One bit per lane that is all ones (lanes of a comparison).
inline unsigned lane_bits(LaneInts m) {
#if defined(__SSE2__)
    return unsigned(_mm_movemask_ps(std::bit_cast<__m128>(m)));
#else
    return unsigned(m[0] & 1) | unsigned(m[1] & 2) | unsigned(m[2] & 4) | unsigned(m[3] & 8);
#endif
}

// By which of four vertices are in front: their side bytes, how many of them come before each
// lane, and how many there are.
struct FrontLanes {
    uint8_t sides[16][4];
    alignas(16) int32_t before[16][4];
    int32_t count[16];
};

constexpr FrontLanes make_front_lanes() {
    FrontLanes t{};
    for (unsigned m = 0; m < 16; ++m) {
        int32_t n = 0;
        for (unsigned k = 0; k < 4; ++k) {
            const bool front = m >> k & 1u;
            t.sides[m][k] = front ? kFront | kFirstFront : kBack;
            t.before[m][k] = n;
            n += front;
        }
        t.count[m] = n;
    }
    return t;
}

constexpr FrontLanes kFrontLanes = make_front_lanes();

// Distances to the plane, their range, the largest coordinate sum (how coarse rounding is) and
// a first split by sign (d > 0 is front), four vertices per step. Returns the count on the
// front.
// With kVolumes it also keeps the positions compact, for the volumes.
template <bool kVolumes>
uint32_t plane_distances(const MeshVertex* __restrict v, size_t nv, const CutPlane& plane,
                         float* __restrict dist, uint8_t* __restrict side,
                         uint32_t* __restrict code, glm::vec3* __restrict at_ref, float& dmin,
                         float& dmax, float& closest, float& reach) {
    const glm::vec3 n = plane.normal;
    const float pd = plane.distance;
    constexpr float kBig = std::numeric_limits<float>::max();
    Lanes lo = Lanes{} + kBig, hi = Lanes{} - kBig, near = Lanes{} + kBig, far = Lanes{};
    const LaneInts kAbs = LaneInts{} + 0x7FFFFFFF;
    const LaneInts back_tag = LaneInts{} + int32_t(kTagBack);
    LaneInts at = {0, 1, 2, 3};  // vertex numbers of the lanes
    LaneInts fronts = {};        // front vertices before this step, in every lane
    size_t i = 0;
    for (; i + 4 <= nv; i += 4) {
        const glm::vec3 &p0 = v[i].position, &p1 = v[i + 1].position, &p2 = v[i + 2].position,
                        &p3 = v[i + 3].position;
        const Lanes x = {p0.x, p1.x, p2.x, p3.x};
        const Lanes y = {p0.y, p1.y, p2.y, p3.y};
        const Lanes z = {p0.z, p1.z, p2.z, p3.z};
        const Lanes d = n.x * x + n.y * y + n.z * z - pd;
        std::memcpy(dist + i, &d, sizeof d);
        if constexpr (kVolumes) {
            at_ref[i] = p0;
            at_ref[i + 1] = p1;
            at_ref[i + 2] = p2;
            at_ref[i + 3] = p3;
        }
        lo = d < lo ? d : lo;
        hi = d > hi ? d : hi;
        const Lanes ad = std::bit_cast<Lanes>(std::bit_cast<LaneInts>(d) & kAbs);
        near = ad < near ? ad : near;
        const Lanes r = std::bit_cast<Lanes>(std::bit_cast<LaneInts>(x) & kAbs) +
                        std::bit_cast<Lanes>(std::bit_cast<LaneInts>(y) & kAbs) +
                        std::bit_cast<Lanes>(std::bit_cast<LaneInts>(z) & kAbs);
        far = r > far ? r : far;

        const LaneInts front = d > Lanes{};
        const unsigned m = lane_bits(front);
        std::memcpy(side + i, kFrontLanes.sides[m], 4);
        LaneInts below;
        std::memcpy(&below, kFrontLanes.before[m], sizeof below);
        const LaneInts before = fronts + below;
        const LaneInts tagged = front ? before : (at - before) | back_tag;
        std::memcpy(code + i, &tagged, sizeof tagged);
        fronts += kFrontLanes.count[m];
        at += 4;
    }
    uint32_t nf = uint32_t(fronts[0]), nb = uint32_t(i) - nf;
    for (; i < nv; ++i) {
        const glm::vec3& p = v[i].position;
        const float d = n.x * p.x + n.y * p.y + n.z * p.z - pd;
        dist[i] = d;
        if constexpr (kVolumes) at_ref[i] = p;
        lo[0] = std::min(lo[0], d);
        hi[0] = std::max(hi[0], d);
        near[0] = std::min(near[0], std::abs(d));
        far[0] = std::max(far[0], std::abs(p.x) + std::abs(p.y) + std::abs(p.z));
        const bool front = d > 0.0f;
        side[i] = front ? kFront | kFirstFront : kBack;
        code[i] = front ? nf++ : nb++ | kTagBack;
    }
    dmin = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
    dmax = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
    closest = std::min(std::min(near[0], near[1]), std::min(near[2], near[3]));
    reach = std::max(std::max(far[0], far[1]), std::max(far[2], far[3]));
    return nf;
}

// The first vertex from `i` on whose first split is not `front` (or `n`); eight at a time.
size_t next_run_edge(const uint8_t* side, size_t i, size_t n, bool front) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t flip = front ? kOnes : 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, side + i, 8);
        // A set low bit per byte marks a vertex that ends the run.
        const uint64_t ends = (((w >> 2) & kOnes) ^ flip);
        if (ends) return i + size_t(std::countr_zero(ends) / 8);
    }
    while (i < n && bool(side[i] & kFirstFront) == front)
        ++i;
    return i;
}

struct Cursors {
    uint32_t* front;
    uint32_t* back;
};

// Copies the triangles wholly on one side, none of whose corners lies on the plane, and lists
// the others for later: those straddling the plane or touching it. Returns the listed count.
// With kVolumes each whole triangle's volume term (against the part's first vertex) is
// stored per side, summed later in one pass with no chain of additions through this loop.
// Neighbouring triangles mostly lie on one side, so blocks of eight are told at once by the
// union and the intersection of their corners' tags, with no branch per triangle; only a block
// the plane runs through goes triangle by triangle.
template <bool kVolumes>
size_t split_whole(const uint32_t* __restrict idx, size_t end, const uint32_t* __restrict code,
                   Cursors& at, uint32_t* __restrict rest, const glm::vec3* __restrict pos,
                   float* __restrict front_dets, float* __restrict back_dets,
                   const glm::vec3& front_ref, const glm::vec3& back_ref) {
    uint32_t* __restrict fo = at.front;
    uint32_t* __restrict bo = at.back;
    size_t nr = 0;
    auto det = [&](size_t t, const glm::vec3& ref) __attribute__((always_inline)) {
        const glm::vec3 a = pos[idx[t]] - ref, b = pos[idx[t + 1]] - ref, c = pos[idx[t + 2]] - ref;
        return glm::dot(a, glm::cross(b, c));
    };
    // The same for the eight triangles of a block, four abreast, each lane rounding as `det`.
    auto block_dets = [&](size_t t, const glm::vec3& ref, float* out)
        __attribute__((always_inline)) {
        for (size_t g = 0; g < 2; ++g) {
            const uint32_t* tri = idx + t + 12 * g;
            Lanes x[3], y[3], z[3];
            for (int k = 0; k < 3; ++k) {
                const glm::vec3 &q0 = pos[tri[k]], &q1 = pos[tri[3 + k]], &q2 = pos[tri[6 + k]],
                                &q3 = pos[tri[9 + k]];
                x[k] = Lanes{q0.x, q1.x, q2.x, q3.x} - ref.x;
                y[k] = Lanes{q0.y, q1.y, q2.y, q3.y} - ref.y;
                z[k] = Lanes{q0.z, q1.z, q2.z, q3.z} - ref.z;
            }
            const Lanes cx = y[1] * z[2] - y[2] * z[1];
            const Lanes cy = z[1] * x[2] - z[2] * x[1];
            const Lanes cz = x[1] * y[2] - x[2] * y[1];
            const Lanes d = x[0] * cx + y[0] * cy + z[0] * cz;
            std::memcpy(out + 4 * g, &d, sizeof d);
        }
    };
    auto one = [&](size_t t, uint32_t a, uint32_t b, uint32_t c) __attribute__((always_inline)) {
        if ((a | b | c) < kTagOn) {
            if constexpr (kVolumes) *front_dets++ = det(t, front_ref);
            fo[0] = a;
            fo[1] = b;
            fo[2] = c;
            fo += 3;
        } else if (a & b & c & kTagBack) {
            if constexpr (kVolumes) *back_dets++ = det(t, back_ref);
            bo[0] = a & kIndexMask;
            bo[1] = b & kIndexMask;
            bo[2] = c & kIndexMask;
            bo += 3;
        } else {
            rest[nr++] = uint32_t(t);
        }
    };
    // Each block is written to both sides as it is read (the lists have room for it), and
    // kept on the side it turns out to belong to: no copy goes through the stack.
    constexpr size_t kBlock = 24;  // eight triangles
    size_t t = 0;
    for (; t + kBlock <= end; t += kBlock) {
        uint32_t any = 0, all = ~0u;
        for (size_t k = 0; k < kBlock; ++k) {
            const uint32_t c = code[idx[t + k]];
            any |= c;
            all &= c;
            fo[k] = c;
            bo[k] = c & kIndexMask;
        }
        if (any < kTagOn) {
            if constexpr (kVolumes) {
                block_dets(t, front_ref, front_dets);
                front_dets += kBlock / 3;
            }
            fo += kBlock;
        } else if (all & kTagBack) {
            if constexpr (kVolumes) {
                block_dets(t, back_ref, back_dets);
                back_dets += kBlock / 3;
            }
            bo += kBlock;
        } else {
            uint32_t c[kBlock];
            std::memcpy(c, fo, sizeof c);
            for (size_t k = 0; k < kBlock; k += 3)
                one(t + k, c[k], c[k + 1], c[k + 2]);
        }
    }
    for (; t < end; t += 3)
        one(t, code[idx[t]], code[idx[t + 1]], code[idx[t + 2]]);
    at = {fo, bo};
    return nr;
}

// Volumes are summed as the job always summed them, so a piece's mass share keeps every bit:
// per side, terms against the side's first vertex, float sums over runs of this many
// triangles in the side's order, the runs added up in double.
constexpr size_t kVolumeRun = 256;

// Six times the signed volume term of each triangle of `part` from triangle `first` on.
void volume_terms(const ConvexPart& part, size_t first, const glm::vec3& ref, float* out) {
    const MeshVertex* v = part.vertices.data();
    const uint32_t* idx = part.indices.data();
    const size_t n = part.indices.size() / 3;
    for (size_t t = first; t < n; ++t) {
        const glm::vec3 a = v[idx[3 * t]].position - ref;
        const glm::vec3 b = v[idx[3 * t + 1]].position - ref;
        const glm::vec3 c = v[idx[3 * t + 2]].position - ref;
        *out++ = glm::dot(a, glm::cross(b, c));
    }
}

// Adds the runs of `terms` to `total` in order. Runs are independent float sums, so up to
// eight whole ones are added side by side, enough to keep the adder busy; a short last run
// goes alone.
void add_runs(const float* terms, size_t n, double& total) {
    constexpr size_t kSide = 8;
    for (size_t first = 0; first < n; first += kSide * kVolumeRun) {
        const size_t left = n - first;
        const size_t whole = std::min(kSide, left / kVolumeRun);
        const float* t = terms + first;
        float sum[kSide] = {};
        if (whole == kSide) {
            for (size_t i = 0; i < kVolumeRun; ++i)
                for (size_t k = 0; k < kSide; ++k)
                    sum[k] += t[i + k * kVolumeRun];
        } else {
            for (size_t i = 0; i < kVolumeRun && whole > 0; ++i)
                for (size_t k = 0; k < whole; ++k)
                    sum[k] += t[i + k * kVolumeRun];
        }
        for (size_t k = 0; k < whole; ++k)
            total += double(sum[k]);
        if (whole < kSide && left > whole * kVolumeRun) {
            float last = 0.0f;
            for (size_t i = whole * kVolumeRun; i < left; ++i)
                last += t[i];
            total += double(last);
        }
    }
}

// A whole part's volume, added to `total`, the same way.
void add_part_volume(const ConvexPart& part, double& total) {
    if (part.vertices.empty()) return;
    const MeshVertex* v = part.vertices.data();
    const uint32_t* idx = part.indices.data();
    const size_t n = part.indices.size() / 3 * 3;
    const glm::vec3 ref = v[0].position;
    for (size_t first = 0; first < n; first += 3 * kVolumeRun) {
        const size_t last = std::min(n, first + 3 * kVolumeRun);
        float sum = 0.0f;
        for (size_t i = first; i < last; i += 3) {
            const glm::vec3 a = v[idx[i]].position - ref;
            const glm::vec3 b = v[idx[i + 1]].position - ref;
            const glm::vec3 c = v[idx[i + 2]].position - ref;
            sum += glm::dot(a, glm::cross(b, c));
        }
        total += double(sum);
    }
}

// Twice the signed area of (a, b, c) seen along n, from the exact corner differences, and
// whether it turns left by more than rounding noise: a corner this flat would give a triangle
// without a reliable area.
double turn(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c, const glm::dvec3& n) {
    return glm::dot(glm::cross(b - a, c - a), n);
}
bool turns_left(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c,
                const glm::dvec3& n) {
    const double t = turn(a, b, c, n);
    const glm::dvec3 p = b - a, q = c - a;
    return t > 0.0 && t * t > 1e-24 * glm::dot(p, p) * glm::dot(q, q);
}

class PartCutter {
  public:
    // With `volumes`, six times the signed volume of what goes to each side is added to
    // volumes[0] (front) and volumes[1] (back).
    PartCutter(const ConvexPart& part, const CutPlane& plane, const glm::vec4& cap_color,
               Scratch& s, double* volumes)
        : part_(part), plane_(plane), cap_color_(cap_color), s_(s), volumes_(volumes) {}

    // Appends the part, whole or split, to the result; true when it was split.
    bool run(CutResult& out) {
        const size_t nv = part_.vertices.size();
        if (nv == 0 || part_.indices.size() < 3) return false;

        float dmin = 0.0f, dmax = 0.0f, reach = 0.0f;
        if (volumes_) {
            nf_ = plane_distances<true>(part_.vertices.data(), nv, plane_, s_.dist.ensure(nv),
                                        s_.side.ensure(nv), s_.code.ensure(nv), s_.at.ensure(nv),
                                        dmin, dmax, closest_, reach);
        } else {
            nf_ = plane_distances<false>(part_.vertices.data(), nv, plane_, s_.dist.ensure(nv),
                                         s_.side.ensure(nv), s_.code.ensure(nv), nullptr, dmin,
                                         dmax, closest_, reach);
        }
        if (s_.other.size() < nv) s_.other.resize(nv);
        s_.point.ensure(nv);
        nb_ = uint32_t(nv) - nf_;
        const float depth = dmax - dmin;
        if (!std::isfinite(depth) || !std::isfinite(reach)) {
            keep_whole(out, true);
            return false;
        }
        snap_ = std::max(depth * kSnap, kRoundingSnap * (reach + std::abs(plane_.distance)));
        const float sliver = std::max(depth * kSliver, 2.0f * snap_);
        if (dmax <= sliver) {
            keep_whole(out, false);
            return false;
        }
        if (dmin >= -sliver) {
            keep_whole(out, true);
            return false;
        }

        if (!split()) {
            // The cross-section cannot be resolved in float; keep the part on its bigger side.
            keep_whole(out, dmax >= -dmin);
            return false;
        }
        ConvexPart& front = out.front.parts.emplace_back();
        fill_side(front, true, s_.front_indices.data.get(), front_count_, -plane_.normal);
        ConvexPart& back = out.back.parts.emplace_back();
        fill_side(back, false, s_.back_indices.data.get(), back_count_, plane_.normal);
        if (volumes_) {
            // The whole triangles' terms were kept by split_whole in each side's order; the
            // pieces' and the cap's follow them.
            add_side_volume(front, s_.front_dets, whole_front_ / 3, volumes_[0]);
            add_side_volume(back, s_.back_dets, whole_back_ / 3, volumes_[1]);
        }
        return true;
    }

  private:
    void keep_whole(CutResult& out, bool front) {
        (front ? out.front : out.back).parts.push_back(part_);
        if (volumes_) add_part_volume(part_, volumes_[front ? 0 : 1]);
    }

    void add_side_volume(const ConvexPart& side, RawBuffer<float>& terms, size_t whole,
                         double& total) {
        const size_t n = side.indices.size() / 3;
        if (side.vertices.empty() || side.vertices[0].position != whole_ref_[&total - volumes_] ||
            n > terms.capacity) {
            // Not what split_whole assumed (no vertex of the side's own first): all afresh.
            add_part_volume(side, total);
            return;
        }
        volume_terms(side, whole, side.vertices[0].position, terms.data.get() + whole);
        add_runs(terms.data.get(), n, total);
    }

    // Vertices within the snap distance lie on the plane and belong to both sides: each gets
    // an index after the other side's own vertices.
    void mark_near() {
        const size_t nv = part_.vertices.size();
        const float* dist = s_.dist.data.get();
        uint32_t* other = s_.other.data();
        uint8_t* side = s_.side.data.get();
        uint32_t* code = s_.code.data.get();
        const float snap = snap_;
        s_.near_front.clear();
        s_.near_back.clear();
        if (!(closest_ <= snap)) return;  // the rule: no vertex on the plane
        constexpr size_t kBlock = 16;
        for (size_t first = 0; first < nv; first += kBlock) {
            const size_t last = std::min(nv, first + kBlock);
            // Whole blocks off the plane are the rule; this test vectorises.
            bool any = false;
            for (size_t i = first; i < last; ++i)
                any |= std::abs(dist[i]) <= snap;
            if (!any) [[likely]]
                continue;
            for (size_t i = first; i < last; ++i) {
                if (!(std::abs(dist[i]) <= snap)) continue;
                if (side[i] & kFront) {
                    other[i] = nb_++;
                    s_.near_front.push_back(uint32_t(i));
                } else {
                    other[i] = nf_++;
                    s_.near_back.push_back(uint32_t(i));
                }
                side[i] &= kFirstFront;
                code[i] = (code[i] & kIndexMask) | kTagOn;
            }
        }
    }

    // Splits the triangles into the scratch index lists and builds the cap; false when the
    // cross-section cannot be closed.
    bool split() {
        s_.seam.clear();
        mark_near();

        // A side gets at most two triangles per input triangle.
        const size_t ntri = part_.indices.size() / 3;
        uint32_t* const f0 = s_.front_indices.ensure(ntri * 6);
        uint32_t* const b0 = s_.back_indices.ensure(ntri * 6);
        s_.nodes.ensure(ntri * 2 + 1);  // at most two new split points per triangle
        node_count_ = 0;

        Cursors at{f0, b0};
        const uint32_t* idx = part_.indices.data();
        uint32_t* rest = s_.rest.ensure(ntri + 1);
        const uint8_t* side = s_.side.data.get();
        const MeshVertex* v = part_.vertices.data();
        size_t nr;
        if (volumes_) {
            // Each side's first vertex is its first original of that side (see fill_side).
            const size_t nv = part_.vertices.size();
            const size_t first_front = next_run_edge(side, 0, nv, false);
            const size_t first_back = next_run_edge(side, 0, nv, true);
            whole_ref_[0] = v[first_front < nv ? first_front : 0].position;
            whole_ref_[1] = v[first_back < nv ? first_back : 0].position;
            // Room for every triangle a side can get: whole ones, two pieces per other one, and
            // the cap's, at most one per point on the plane.
            const size_t most = 5 * ntri + nv + 16;
            nr = split_whole<true>(idx, ntri * 3, s_.code.data.get(), at, rest, s_.at.data.get(),
                                   s_.front_dets.ensure(most), s_.back_dets.ensure(most),
                                   whole_ref_[0], whole_ref_[1]);
        } else {
            nr = split_whole<false>(idx, ntri * 3, s_.code.data.get(), at, rest, nullptr, nullptr,
                                    nullptr, whole_ref_[0], whole_ref_[1]);
        }
        const Cursors whole = at;
        whole_front_ = size_t(whole.front - f0);
        whole_back_ = size_t(whole.back - b0);
        piece_ = pieces_end_ = nullptr;
        if (s_.near_front.empty() && s_.near_back.empty()) {
            // The rule: no vertex on the plane, so every triangle left crosses it cleanly and
            // its pieces go straight to their sides.
            split_crossing(idx, rest, nr, at);
            if (!make_seam()) return false;
            join_points();
            if (meetings_ == 0) {
                if (!crossing_pieces_proper()) return false;
                for (uint64_t& e : s_.edges)
                    e = uint64_t(s_.seam_point[e >> 32]) << 32 | s_.seam_point[uint32_t(e)];
                front_count_ = size_t(at.front - f0);
                back_count_ = size_t(at.back - b0);
                return build_cap();
            }
            // Rounding joined distinct split points: redo the pieces the careful way, on the
            // split points already made.
            at = whole;
        }
        piece_ = s_.pieces.ensure(nr * 3 + 1);
        pieces_end_ = piece_;
        const bool seams_made = node_count_ > 0;
        for (size_t k = 0; k < nr; ++k) {
            const uint32_t* tri = idx + rest[k];
            const uint8_t m = (side[tri[0]] | side[tri[1]] | side[tri[2]]) & kBoth;
            if (m == kBoth) {
                split_triangle(tri[0], tri[1], tri[2]);
            } else if (m != 0) {
                *pieces_end_++ = {{tri[0], tri[1], tri[2]}, m == kFront, false};
            } else {
                // Wholly on the plane: it bounds the side it faces away from. Either choice
                // closes both sides; this one keeps each piece on its own side of the face.
                const glm::vec3 a = v[tri[0]].position;
                const glm::vec3 n = glm::cross(v[tri[1]].position - a, v[tri[2]].position - a);
                *pieces_end_++ = {{tri[0], tri[1], tri[2]}, glm::dot(n, plane_.normal) <= 0, false};
                rare_ = true;
            }
        }
        if (!seams_made) {
            if (!make_seam()) return false;
            join_points();
        }
        if (!emit_pieces(at)) return false;
        front_count_ = size_t(at.front - f0);
        back_count_ = size_t(at.back - b0);
        return build_cap();
    }

    // Splits triangles none of whose corners lies on the plane, writing the pieces to their
    // sides at once: the lone corner's triangle on its side, the quad as two on the other.
    // Keeps each triangle's corners and split points for the flatness check, and the front's
    // edge along the plane (split point to split point) for the cap.
    void split_crossing(const uint32_t* idx, const uint32_t* rest, size_t nr, Cursors& at) {
        const uint32_t* code = s_.code.data.get();
        s_.crossed.resize(nr);
        Crossed* rec = s_.crossed.data();
        s_.edges.resize(nr);
        uint64_t* edge = s_.edges.data();
        uint32_t* __restrict fo = at.front;
        uint32_t* __restrict bo = at.back;
        const uint32_t nf = nf_, nb = nb_;
        for (size_t k = 0; k < nr; ++k) {
            const uint32_t* tri = idx + rest[k];
            const uint32_t a = tri[0], b = tri[1], c = tri[2];
            const uint32_t ca = code[a], cb = code[b], cc = code[c];
            // The lone corner is the one whose side differs from the other two.
            const bool fa = ca < kTagBack, fb = cb < kTagBack, fc = cc < kTagBack;
            uint32_t l, p, q, cl, cp, cq;
            if (fa == fb) {
                l = c, p = a, q = b, cl = cc, cp = ca, cq = cb;
            } else if (fa == fc) {
                l = b, p = c, q = a, cl = cb, cp = cc, cq = ca;
            } else {
                l = a, p = b, q = c, cl = ca, cp = cb, cq = cc;
            }
            const bool front = cl < kTagBack;
            const uint32_t xp = crossing(l, p) & ~kSeamBit;
            const uint32_t xq = crossing(l, q) & ~kSeamBit;
            cl &= kIndexMask, cp &= kIndexMask, cq &= kIndexMask;
            rec[k] = {l, p, q, xp, xq};
            if (front) {
                fo[0] = cl, fo[1] = nf + xp, fo[2] = nf + xq;
                fo += 3;
                bo[0] = nb + xp, bo[1] = cp, bo[2] = cq;
                bo[3] = nb + xp, bo[4] = cq, bo[5] = nb + xq;
                bo += 6;
                edge[k] = uint64_t(xp) << 32 | xq;
            } else {
                bo[0] = cl, bo[1] = nb + xp, bo[2] = nb + xq;
                bo += 3;
                fo[0] = nf + xp, fo[1] = cp, fo[2] = cq;
                fo[3] = nf + xp, fo[4] = cq, fo[5] = nf + xq;
                fo += 6;
                edge[k] = uint64_t(xq) << 32 | xp;
            }
        }
        at = {fo, bo};
    }

    // Whether every piece written by split_crossing kept an area through the rounding of its
    // split points.
    bool crossing_pieces_proper() const {
        const MeshVertex* v = part_.vertices.data();
        const MeshVertex* seam = s_.seam.data();
        for (const Crossed& r : s_.crossed) {
            const glm::vec3 &l = v[r.l].position, &p = v[r.p].position, &q = v[r.q].position;
            const glm::vec3 &xp = seam[r.xp].position, &xq = seam[r.xq].position;
            if (!proper(l, xp, xq) || !proper(xp, p, q) || !proper(xp, q, xq)) return false;
        }
        return true;
    }

    // Output sized once: the side's own originals (copied in runs), the originals on the plane
    // first counted on the other side, split points, then the cap.
    void fill_side(ConvexPart& out, bool front, const uint32_t* indices, size_t index_count,
                   const glm::vec3& normal) {
        const size_t nv = part_.vertices.size();
        const MeshVertex* v = part_.vertices.data();
        const uint8_t* side = s_.side.data.get();
        const std::vector<uint32_t>& near = front ? s_.near_back : s_.near_front;
        const uint32_t kept = front ? nf_ : nb_;
        const size_t ncap = s_.cap.size();
        const uint32_t base = kept + uint32_t(s_.seam.size());
        out.vertices.reserve(size_t(base) + ncap);
        for (size_t i = 0; i < nv;) {
            i = next_run_edge(side, i, nv, !front);
            const size_t j = next_run_edge(side, i, nv, front);
            out.vertices.insert(out.vertices.end(), v + i, v + j);
            i = j;
        }
        for (const uint32_t i : near)
            out.vertices.push_back(v[i]);
        out.vertices.insert(out.vertices.end(), s_.seam.begin(), s_.seam.end());
        out.vertices.resize(size_t(base) + ncap);
        MeshVertex* cap = out.vertices.data() + base;
        for (size_t i = 0; i < ncap; ++i)
            cap[i] = {s_.cap[i], normal, cap_color_};

        const size_t ncap_idx = s_.cap_indices.size();
        out.indices.reserve(index_count + ncap_idx);
        out.indices.assign(indices, indices + index_count);
        out.indices.resize(index_count + ncap_idx);
        uint32_t* idx = out.indices.data() + index_count;
        const uint32_t* c = s_.cap_indices.data();
        // The front's cap faces away from the front, so it runs the other way round.
        const int second = front ? 2 : 1, third = front ? 1 : 2;
        for (size_t t = 0; t < ncap_idx; t += 3) {
            idx[t] = base + c[t];
            idx[t + 1] = base + c[t + second];
            idx[t + 2] = base + c[t + third];
        }
    }

    // A corner of a split triangle: an original vertex, or a split point (seam | kSeamBit).
    static constexpr uint32_t kSeamBit = 0x80000000u;

    uint32_t front_of(uint32_t r) const {
        if (r & kSeamBit) return nf_ + (r & ~kSeamBit);
        return s_.side.data[r] & kFirstFront ? s_.code.data[r] & kIndexMask : s_.other[r];
    }
    uint32_t back_of(uint32_t r) const {
        if (r & kSeamBit) return nb_ + (r & ~kSeamBit);
        return s_.side.data[r] & kFirstFront ? s_.other[r] : s_.code.data[r] & kIndexMask;
    }
    bool on_plane(uint32_t r) const { return (r & kSeamBit) || !(s_.side.data[r] & kBoth); }
    uint32_t point_of(uint32_t r) const {
        return r & kSeamBit ? s_.seam_point[r & ~kSeamBit] : s_.point.data[r];
    }

    void emit(bool front, const uint32_t* c, Cursors& at) {
        if (front) {
            at.front[0] = front_of(c[0]);
            at.front[1] = front_of(c[1]);
            at.front[2] = front_of(c[2]);
            at.front += 3;
        } else {
            at.back[0] = back_of(c[0]);
            at.back[1] = back_of(c[1]);
            at.back[2] = back_of(c[2]);
            at.back += 3;
        }
    }

    // The point where edge (i, j) crosses the plane, shared by both triangles of the edge.
    // Split points are listed per front corner, the head in that corner's `other` slot, which
    // a vertex strictly in front has no other use for. A head is trusted only if it names a
    // node of that corner, so the slots need no clearing.
    [[gnu::always_inline]] uint32_t crossing(uint32_t i, uint32_t j) {
        const float* dist = s_.dist.data.get();
        const uint32_t f = dist[i] > 0.0f ? i : j;
        const uint32_t b = f == i ? j : i;
        uint32_t& head = s_.other[f];
        EdgeNode* nodes = s_.nodes.data.get();
        const bool valid = head < node_count_ && nodes[head].front == f;
        for (uint32_t k = valid ? head : kNoNode; k != kNoNode; k = nodes[k].next) {
            if (nodes[k].back == b) return nodes[k].seam;
        }

        const uint32_t seam = node_count_ | kSeamBit;
        nodes[node_count_] = {f, b, seam, valid ? head : kNoNode};
        head = node_count_++;
        return seam;
    }

    // The split points, one per node, in one loop of independent steps so their divisions
    // overlap. Always front to back, so welded copies of an edge land on the same bits. False
    // when a point rounds onto an end of its edge, which the snap distance rules out unless
    // the part is beyond float resolution.
    bool make_seam() {
        const float* dist = s_.dist.data.get();
        const MeshVertex* v = part_.vertices.data();
        const size_t n = node_count_;
        s_.seam.resize(n);
        MeshVertex* out = s_.seam.data();
        bool apart = true;
        for (size_t k = 0; k < n; ++k) {
            const EdgeNode& e = s_.nodes.data[k];
            const float df = dist[e.front], db = dist[e.back];
            const float t = df / (df - db);
            const MeshVertex& vf = v[e.front];
            const MeshVertex& vb = v[e.back];
            MeshVertex& x = out[k];
            x.position = vf.position + t * (vb.position - vf.position);
            const glm::vec3 nrm = vf.normal + t * (vb.normal - vf.normal);
            const float len2 = glm::dot(nrm, nrm);
            x.normal = len2 > 1e-12f ? nrm * (1.0f / std::sqrt(len2)) : vf.normal;
            x.color = vf.color + t * (vb.color - vf.color);
            apart &= x.position != vf.position && x.position != vb.position;
        }
        return apart;
    }

    void split_triangle(uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t i[3] = {a, b, c};
        const uint8_t* side = s_.side.data.get();
        const uint8_t s[3] = {uint8_t(side[a] & kBoth), uint8_t(side[b] & kBoth),
                              uint8_t(side[c] & kBoth)};
        Piece*& out = pieces_end_;
        const int zeros = (s[0] == 0) + (s[1] == 0) + (s[2] == 0);
        if (zeros == 1) {
            // One corner on the plane: the opposite edge crosses, one triangle per side.
            const int r = s[0] == 0 ? 0 : (s[1] == 0 ? 1 : 2);
            const int p = (r + 1) % 3, q = (r + 2) % 3;
            const uint32_t x = crossing(i[p], i[q]);
            *out++ = {{i[r], i[p], x}, s[p] == kFront, false};
            *out++ = {{i[r], x, i[q]}, s[q] == kFront, false};
            return;
        }
        // One corner alone on its side: a triangle there, a quad on the other.
        const int r = s[0] == s[1] ? 2 : (s[0] == s[2] ? 1 : 0);
        const int p = (r + 1) % 3, q = (r + 2) % 3;
        const uint32_t l = i[r];
        const uint32_t xp = crossing(l, i[p]);
        const uint32_t xq = crossing(l, i[q]);
        *out++ = {{l, xp, xq}, s[r] == kFront, false};
        *out++ = {{xp, i[p], i[q]}, s[p] == kFront, false};
        *out++ = {{xp, i[q], xq}, s[p] == kFront, false};
    }

    // Every vertex on the plane and every split point gets the number of its exact position,
    // so copies from flat faces, and split points that round together, are one point.
    void join_points() {
        const MeshVertex* v = part_.vertices.data();
        const size_t count = s_.near_front.size() + s_.near_back.size() + s_.seam.size();
        size_t size = 16;
        while (size < count * 2)
            size <<= 1;
        const size_t mask = size - 1;
        std::vector<uint32_t>& slots = s_.slots;
        slots.assign(size, kNoNode);
        s_.points.clear();
        s_.meets.clear();
        s_.firsts.clear();
        s_.points.reserve(count);
        s_.meets.reserve(count);
        s_.firsts.reserve(count);
        meetings_ = 0;
        auto join = [&](const glm::vec3& p, uint32_t ref) __attribute__((always_inline)) {
            const glm::vec3 q = p + glm::vec3(0.0f);  // -0 joins +0
            uint32_t h = std::bit_cast<uint32_t>(q.x) * 0x9E3779B1u ^
                         std::bit_cast<uint32_t>(q.y) * 0x85EBCA77u ^
                         std::bit_cast<uint32_t>(q.z) * 0xC2B2AE3Du;
            h ^= h >> 15;
            for (size_t i = h & mask;; i = (i + 1) & mask) {
                uint32_t id = slots[i];
                if (id == kNoNode) {
                    slots[i] = id = uint32_t(s_.points.size());
                    s_.points.push_back(p);
                    s_.meets.push_back(0);
                    s_.firsts.push_back(ref);
                    return id;
                }
                if (s_.points[id] != p) continue;
                if (!s_.meets[id] && !same_source(s_.firsts[id], ref)) {
                    s_.meets[id] = 1;
                    ++meetings_;
                }
                return id;
            }
        };
        uint32_t* point = s_.point.data.get();
        for (const uint32_t i : s_.near_front)
            point[i] = join(v[i].position, i);
        for (const uint32_t i : s_.near_back)
            point[i] = join(v[i].position, i);
        s_.seam_point.resize(s_.seam.size());
        for (size_t k = 0; k < s_.seam.size(); ++k)
            s_.seam_point[k] = join(s_.seam[k].position, uint32_t(k) | kSeamBit);
    }

    // Whether two members of one point are copies of one thing: of one vertex (members that
    // are vertices share the position), or split points of one edge. Others met by rounding.
    bool same_source(uint32_t a, uint32_t b) const {
        if (!(a & kSeamBit) || !(b & kSeamBit)) return !(a & kSeamBit) && !(b & kSeamBit);
        const MeshVertex* v = part_.vertices.data();
        const EdgeNode& x = s_.nodes.data[a & ~kSeamBit];
        const EdgeNode& y = s_.nodes.data[b & ~kSeamBit];
        return v[x.front].position == v[y.front].position &&
               v[x.back].position == v[y.back].position;
    }

    // Writes the pieces, leaving out those whose corners on the plane are one point (nothing
    // of them is left), and lists the front pieces' edges that run along the plane.
    bool emit_pieces(Cursors& at) {
        s_.edges.clear();
        rare_ |= meetings_ > 0;
        for (Piece* it = piece_; it != pieces_end_; ++it) {
            Piece& p = *it;
            bool on[3];
            uint32_t pt[3];
            for (int j = 0; j < 3; ++j) {
                on[j] = on_plane(p.corner[j]);
                pt[j] = on[j] ? point_of(p.corner[j]) : kNoNode - uint32_t(j);
            }
            if (pt[0] == pt[1] || pt[1] == pt[2] || pt[2] == pt[0]) continue;
            // A piece with a split point may have been flattened by its rounding; the rest are
            // input triangles as they were.
            if (((p.corner[0] | p.corner[1] | p.corner[2]) & kSeamBit) &&
                !proper(corner_at(p, on, pt, 0), corner_at(p, on, pt, 1), corner_at(p, on, pt, 2)))
                return false;
            p.kept = true;
            emit(p.front, p.corner, at);
            if (!p.front) continue;
            for (int j = 0; j < 3; ++j) {
                const int k = j == 2 ? 0 : j + 1;
                if (on[j] && on[k]) s_.edges.push_back(uint64_t(pt[j]) << 32 | pt[k]);
            }
        }
        return true;
    }

    const glm::vec3& corner_at(const Piece& p, const bool* on, const uint32_t* pt, int j) const {
        return on[j] ? s_.points[pt[j]] : part_.vertices[p.corner[j]].position;
    }

    // A triangle with an area that survives rounding.
    [[gnu::always_inline]] static bool proper(const glm::vec3& a, const glm::vec3& b,
                                              const glm::vec3& c) {
        const glm::vec3 fp = b - a, fq = c - a, fx = glm::cross(fp, fq);
        const float farea2 = glm::dot(fx, fx);
        if (farea2 > 1e-8f * glm::dot(fp, fp) * glm::dot(fq, fq)) [[likely]]
            return true;
        return proper_exactly(a, b, c);
    }
    [[gnu::noinline]] static bool proper_exactly(const glm::vec3& a, const glm::vec3& b,
                                                 const glm::vec3& c) {
        const glm::dvec3 p = glm::dvec3(b) - glm::dvec3(a), q = glm::dvec3(c) - glm::dvec3(a);
        const glm::dvec3 x = glm::cross(p, q);
        const double area2 = glm::dot(x, x);
        return area2 > 0.0 && area2 > 1e-24 * glm::dot(p, p) * glm::dot(q, q);
    }

    // After a path that rounding can break (faces lying in the plane, points met by rounding,
    // ear clipping): every edge at the plane, of the pieces and of the cap, is used once each
    // way on each side, and no cap triangle is flat.
    bool sound_at_plane() {
        std::vector<std::array<uint32_t, 7>>& e = s_.met;
        e.clear();
        auto add = [&](const glm::vec3& a0, const glm::vec3& b0, bool front) {
            const glm::vec3 a = a0 + glm::vec3(0.0f), b = b0 + glm::vec3(0.0f);
            e.push_back(
                {{std::bit_cast<uint32_t>(a.x), std::bit_cast<uint32_t>(a.y),
                  std::bit_cast<uint32_t>(a.z), std::bit_cast<uint32_t>(b.x),
                  std::bit_cast<uint32_t>(b.y), std::bit_cast<uint32_t>(b.z), uint32_t(front)}});
        };
        for (const Piece* it = piece_; it != pieces_end_; ++it) {
            const Piece& p = *it;
            if (!p.kept) continue;
            bool on[3];
            uint32_t pt[3];
            for (int j = 0; j < 3; ++j) {
                on[j] = on_plane(p.corner[j]);
                pt[j] = on[j] ? point_of(p.corner[j]) : 0;
            }
            for (int j = 0; j < 3; ++j) {
                const int k = j == 2 ? 0 : j + 1;
                if (on[j] || on[k]) add(corner_at(p, on, pt, j), corner_at(p, on, pt, k), p.front);
            }
        }
        const std::vector<glm::vec3>& cap = s_.cap;
        const std::vector<uint32_t>& t = s_.cap_indices;
        for (size_t i = 0; i < t.size(); i += 3) {
            const glm::vec3 &a = cap[t[i]], &b = cap[t[i + 1]], &c = cap[t[i + 2]];
            if (!proper(a, b, c)) return false;
            add(a, b, false), add(b, c, false), add(c, a, false);
            add(b, a, true), add(c, b, true), add(a, c, true);
        }
        std::sort(e.begin(), e.end());
        if (std::adjacent_find(e.begin(), e.end()) != e.end()) return false;
        for (const auto& x : e) {
            const std::array<uint32_t, 7> back = {x[3], x[4], x[5], x[0], x[1], x[2], x[6]};
            if (!std::binary_search(e.begin(), e.end(), back)) return false;
        }
        return true;
    }

    // The cap closes what the front pieces leave open. Every piece went to exactly one side,
    // so the back's open edges are the front's reversed and one cap, turned over, closes both.
    // The open edges are chained into outlines, each triangulated in the plane.
    bool build_cap() {
        s_.cap.clear();
        s_.cap_indices.clear();
        const int chained = chain_simple();
        if (chained < 0) return false;
        if (chained == 0) {
            s_.cap.clear();
            s_.cap_indices.clear();
            if (!chain_any()) return false;
        }
        if (s_.cap_indices.empty()) return false;
        if (!rare_) return true;
        if (!piece_) list_crossing_pieces();
        return sound_at_plane();
    }

    // The pieces split_crossing wrote, listed for the check after a rare path.
    void list_crossing_pieces() {
        const std::vector<Crossed>& crossed = s_.crossed;
        piece_ = s_.pieces.ensure(crossed.size() * 3 + 1);
        pieces_end_ = piece_;
        for (const Crossed& r : crossed) {
            const bool front = s_.code.data[r.l] < kTagBack;
            const uint32_t xp = r.xp | kSeamBit, xq = r.xq | kSeamBit;
            *pieces_end_++ = {{r.l, xp, xq}, front, true};
            *pieces_end_++ = {{xp, r.p, r.q}, !front, true};
            *pieces_end_++ = {{xp, r.q, xq}, !front, true};
        }
    }

    // The rule: each point on the plane starts one open edge and ends one. Then the outlines
    // follow directly. 1 when capped, 0 when the edges need the general chaining, -1 when an
    // outline cannot be capped.
    int chain_simple() {
        const uint32_t np = uint32_t(s_.points.size());
        std::vector<uint32_t>& to = s_.out_next;
        std::vector<uint32_t>& from = s_.out_begin;
        to.assign(np, kNoNode);
        from.assign(np, kNoNode);
        for (const uint64_t x : s_.edges) {
            const uint32_t a = uint32_t(x >> 32), b = uint32_t(x);
            if (to[a] != kNoNode || from[b] != kNoNode) return 0;
            to[a] = b;
            from[b] = a;
        }
        for (uint32_t i = 0; i < np; ++i)
            if ((to[i] == kNoNode) != (from[i] == kNoNode)) return 0;
        constexpr uint32_t kDone = kNoNode - 1;
        std::vector<uint32_t>& path = s_.path;
        for (uint32_t start = 0; start < np; ++start) {
            if (to[start] >= kDone) continue;
            path.clear();
            uint32_t at = start;
            do {
                path.push_back(at);
                const uint32_t next = to[at];
                to[at] = kDone;
                at = next;
            } while (at != start && at < kDone);
            if (at != start || path.size() < 3) return 0;  // edges run both ways: cancel them
            if (!close_loop(path.data(), path.size())) return -1;
        }
        return 1;
    }

    // Any open edges: an edge run both ways is inside the front, what is left over is open;
    // a point met twice while walking an outline closes a loop there, so every loop is simple.
    bool chain_any() {
        std::vector<uint64_t>& e = s_.edges;
        for (uint64_t& x : e) {
            const uint64_t from = x >> 32, to = x & 0xFFFFFFFFu;
            x = from < to ? (from << 32 | to << 1) : (to << 32 | from << 1 | 1u);
        }
        std::sort(e.begin(), e.end());
        std::vector<uint64_t>& outline = s_.outline;
        outline.clear();
        for (size_t i = 0; i < e.size();) {
            size_t j = i;
            int net = 0;
            for (; j < e.size() && (e[j] >> 1) == (e[i] >> 1); ++j)
                net += e[j] & 1u ? -1 : 1;
            const uint64_t lo = e[i] >> 32, hi = (e[i] & 0xFFFFFFFFu) >> 1;
            if (net == 1)
                outline.push_back(lo << 32 | hi);
            else if (net == -1)
                outline.push_back(hi << 32 | lo);
            else if (net != 0)
                return false;
            i = j;
        }
        std::sort(outline.begin(), outline.end());

        const uint32_t np = uint32_t(s_.points.size());
        std::vector<uint32_t>& begin = s_.out_begin;
        std::vector<int32_t>& on_path = s_.on_path;
        begin.assign(size_t(np) + 1, 0);
        on_path.assign(np, 0);
        for (const uint64_t x : outline) {
            ++begin[(x >> 32) + 1];
            ++on_path[x >> 32];
            --on_path[x & 0xFFFFFFFFu];
        }
        for (const int32_t balance : on_path)
            if (balance != 0) return false;  // an outline that does not close
        for (uint32_t i = 0; i < np; ++i)
            begin[i + 1] += begin[i];
        std::vector<uint32_t>& next = s_.out_next;
        next.assign(begin.begin(), begin.end() - 1);
        on_path.assign(np, -1);

        std::vector<uint32_t>& path = s_.path;
        for (uint32_t start = 0; start < np; ++start) {
            while (next[start] < begin[start + 1]) {
                path.clear();
                uint32_t at = start;
                for (;;) {
                    if (on_path[at] >= 0) {
                        const size_t j = size_t(on_path[at]);
                        for (size_t k = j; k < path.size(); ++k)
                            on_path[path[k]] = -1;
                        if (!close_loop(path.data() + j, path.size() - j)) return false;
                        path.resize(j);
                        if (path.empty()) break;
                    }
                    on_path[at] = int32_t(path.size());
                    path.push_back(at);
                    if (next[at] == begin[at + 1]) return false;
                    at = uint32_t(outline[next[at]++] & 0xFFFFFFFFu);
                }
            }
        }
        return true;
    }

    // Caps one simple outline: a fan from its mean point when every fan triangle turns the
    // right way and the fan goes round once (the rule for a convex cross-section), otherwise
    // ear clipping. Outlines of the front run counter-clockwise seen from the front. False
    // when neither gives proper triangles.
    bool close_loop(const uint32_t* loop, size_t k) {
        if (k < 3) return false;
        const glm::vec3* pts = s_.points.data();
        glm::vec3 c(0.0f);
        for (size_t i = 0; i < k; ++i)
            c += pts[loop[i]];
        c /= float(k);

        const glm::vec3 n = plane_.normal;
        // Any direction in the plane, to count how often the fan goes round.
        const glm::vec3 w =
            glm::cross(n, std::abs(n.x) < 0.577f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0));
        bool fan = true;
        int rounds = 0;
        glm::vec3 a = pts[loop[k - 1]] - c;
        float aw = glm::dot(a, w), aa = glm::dot(a, a);
        for (size_t i = 0; i < k && fan; ++i) {
            const glm::vec3 b = pts[loop[i]] - c;
            const float bw = glm::dot(b, w), bb = glm::dot(b, b);
            // Clear turns are told in float; only nearly flat ones need the careful test.
            const float t = glm::dot(glm::cross(a, b), n);
            fan = t * t > 1e-6f * aa * bb
                      ? t > 0.0f
                      : turns_left(glm::dvec3(c), glm::dvec3(pts[loop[i == 0 ? k - 1 : i - 1]]),
                                   glm::dvec3(pts[loop[i]]), glm::dvec3(n));
            rounds += aw <= 0.0f && bw > 0.0f;
            a = b, aw = bw, aa = bb;
        }
        const uint32_t base = uint32_t(s_.cap.size());
        if (fan && rounds == 1) {
            s_.cap.resize(base + 1 + k);
            glm::vec3* cap = s_.cap.data() + base;
            cap[0] = c;
            for (size_t i = 0; i < k; ++i)
                cap[i + 1] = pts[loop[i]];
            const size_t first = s_.cap_indices.size();
            s_.cap_indices.resize(first + 3 * k);
            uint32_t* t = s_.cap_indices.data() + first;
            for (uint32_t i = 0; i < uint32_t(k); ++i, t += 3) {
                t[0] = base;
                t[1] = base + 1 + i;
                t[2] = i + 1 == uint32_t(k) ? base + 1 : base + 2 + i;
            }
            return true;
        }
        rare_ = true;
        for (size_t i = 0; i < k; ++i)
            s_.cap.push_back(pts[loop[i]]);
        return clip_ears(base, k);
    }

    // Ear clipping of the outline just added to the cap. Only corners that do not turn left
    // can lie inside an ear of a simple outline, so only they are tested. Rounding can fold an
    // outline over itself by a hair; when no corner is a clean ear, the convex corner whose
    // triangle holds the fewest others is cut off all the same. False when no corner left
    // turns left, or the last triangle is flat.
    bool clip_ears(uint32_t base, size_t k) {
        const glm::dvec3 n(plane_.normal);
        std::vector<glm::dvec3>& p = s_.flat;
        std::vector<uint32_t>& prev = s_.prev;
        std::vector<uint32_t>& next = s_.next;
        std::vector<uint32_t>& reflex = s_.reflex;
        std::vector<uint8_t>& gone = s_.gone;
        p.resize(k);
        prev.resize(k);
        next.resize(k);
        gone.assign(k, 0);
        for (size_t i = 0; i < k; ++i) {
            p[i] = glm::dvec3(s_.cap[base + i]);
            prev[i] = uint32_t(i == 0 ? k - 1 : i - 1);
            next[i] = uint32_t(i + 1 == k ? 0 : i + 1);
        }
        auto convex = [&](uint32_t i) { return turns_left(p[prev[i]], p[i], p[next[i]], n); };
        reflex.clear();
        for (uint32_t i = 0; i < uint32_t(k); ++i)
            if (!convex(i)) reflex.push_back(i);
        // Corners inside the ear at convex corner i, counted up to `limit`.
        auto inside = [&](uint32_t i, size_t limit) {
            const glm::dvec3 &a = p[prev[i]], &b = p[i], &c = p[next[i]];
            size_t count = 0;
            for (const uint32_t r : reflex) {
                if (gone[r] || r == i || r == prev[i] || r == next[i]) continue;
                const glm::dvec3& q = p[r];
                count +=
                    turn(a, b, q, n) >= 0.0 && turn(b, c, q, n) >= 0.0 && turn(c, a, q, n) >= 0.0;
                if (count >= limit) break;
            }
            return count;
        };
        auto clip = [&](uint32_t i) {
            s_.cap_indices.insert(s_.cap_indices.end(), {base + prev[i], base + i, base + next[i]});
            gone[i] = 1;
            next[prev[i]] = next[i];
            prev[next[i]] = prev[i];
            for (const uint32_t j : {prev[i], next[i]})
                if (!convex(j)) reflex.push_back(j);  // only where rounding folds the outline
            return prev[i];
        };
        constexpr size_t kNone = ~size_t(0);
        size_t left = k, misses = 0, best_count = kNone;
        uint32_t i = 0, best = 0;
        while (left > 3) {
            if (convex(i)) {
                const size_t blocked = inside(i, best_count);
                if (blocked == 0) {
                    i = clip(i);
                    --left;
                    misses = 0;
                    best_count = kNone;
                    continue;
                }
                if (blocked < best_count) best = i, best_count = blocked;
            }
            i = next[i];
            if (++misses > left) {
                if (best_count == kNone) return false;
                i = clip(best);
                --left;
                misses = 0;
                best_count = kNone;
            }
        }
        const glm::dvec3 &a = p[prev[i]], &b = p[i], &c = p[next[i]];
        if (!turns_left(a, b, c, n) && !turns_left(a, c, b, n)) return false;
        s_.cap_indices.insert(s_.cap_indices.end(), {base + prev[i], base + i, base + next[i]});
        return true;
    }

    const ConvexPart& part_;
    const CutPlane& plane_;
    const glm::vec4& cap_color_;
    Scratch& s_;
    float snap_ = 0.0f;
    float closest_ = 0.0f;   // least |distance| of a vertex
    uint32_t meetings_ = 0;  // points where different things met
    uint32_t node_count_ = 0;
    uint32_t nf_ = 0;
    uint32_t nb_ = 0;
    size_t front_count_ = 0;
    size_t back_count_ = 0;
    size_t whole_front_ = 0;  // indices of whole triangles at the start of each side's list
    size_t whole_back_ = 0;
    double* volumes_ = nullptr;
    glm::vec3 whole_ref_[2] = {};  // the sides' first vertices, split_whole's volume references
    Piece* piece_ = nullptr;       // the pieces, [piece_, pieces_end_)
    Piece* pieces_end_ = nullptr;
    bool rare_ = false;  // a path that rounding can break was taken: check the result
};

}  // namespace

namespace {

CutResult cut_mesh_into(const Mesh& mesh, const CutPlane& plane_in, const glm::vec4& cap_color,
                        double* volumes) {
    CutResult result;
    CutPlane plane = plane_in;
    const float len = glm::length(plane.normal);
    if (!(len > 0.0f) || !std::isfinite(len) || !std::isfinite(plane.distance)) {
        result.front = mesh;
        if (volumes)
            for (const ConvexPart& part : mesh.parts)
                add_part_volume(part, volumes[0]);
        return result;
    }
    if (std::abs(len - 1.0f) > 1e-6f) plane = normalized(plane);

    result.front.parts.reserve(mesh.parts.size());
    result.back.parts.reserve(mesh.parts.size());
    Scratch& scratch = t_scratch;
    for (size_t i = 0; i < mesh.parts.size(); ++i) {
        const size_t nf = result.front.parts.size(), nb = result.back.parts.size();
        const bool split =
            PartCutter(mesh.parts[i], plane, cap_color, scratch, volumes).run(result);
        result.cut |= split;
        result.front_source.resize(result.front.parts.size(), uint32_t(i));
        result.back_source.resize(result.back.parts.size(), uint32_t(i));
        result.front_cap.resize(result.front.parts.size());
        result.back_cap.resize(result.back.parts.size());
        if (split && result.front.parts.size() > nf && result.back.parts.size() > nb) {
            result.front_cap.back() = scratch.cap;
            result.back_cap.back() = scratch.cap;
        }
    }
    return result;
}

}  // namespace

CutResult cut_mesh(const Mesh& mesh, const CutPlane& plane, const glm::vec4& cap_color) {
    return cut_mesh_into(mesh, plane, cap_color, nullptr);
}

CutResult cut_mesh(const Mesh& mesh, const CutPlane& plane, const glm::vec4& cap_color,
                   SideVolumes& volumes) {
    double six[2] = {0.0, 0.0};
    CutResult r = cut_mesh_into(mesh, plane, cap_color, six);
    volumes.front = std::abs(six[0]) / 6.0;
    volumes.back = std::abs(six[1]) / 6.0;
    return r;
}

}  // namespace gh
