#include "platform/slicer/mesh_cut.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace gh {

namespace {

constexpr uint8_t kFront = 1;
constexpr uint8_t kBack = 2;
constexpr uint8_t kBoth = kFront | kBack;

// Vertices closer to the plane than this fraction of the part's depth along the normal count
// as on it, which keeps split points away from their edge ends.
constexpr float kSnap = 1e-5f;
// A side reaching less than this fraction of the depth is a sliver: the part stays whole.
constexpr float kSliver = 1e-4f;

// Split points keyed by their edge, so both triangles of an edge share one new vertex.
// Open addressing with a stamp per slot: starting a part is O(1), the memory is reused.
class EdgeTable {
  public:
    struct Slot {
        uint64_t key;
        uint32_t stamp;
        uint32_t value;
    };

    void begin(size_t expected) {
        size_t want = 64;
        while (want < expected * 2)
            want <<= 1;
        if (slots_.size() < want) reset(want);
        if (++stamp_ == 0) reset(slots_.size());
        used_ = 0;
    }

    // Returns the slot for `key`; `inserted` tells whether it is new (value unset).
    Slot& find_or_insert(uint64_t key, bool& inserted) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        size_t h = hash(key);
        for (;;) {
            Slot& s = slots_[h];
            if (s.stamp != stamp_) {
                s.stamp = stamp_;
                s.key = key;
                ++used_;
                inserted = true;
                return s;
            }
            if (s.key == key) {
                inserted = false;
                return s;
            }
            h = (h + 1) & mask_;
        }
    }

  private:
    size_t hash(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_); }

    void reset(size_t size) {
        slots_.assign(size, Slot{0, 0, 0});
        mask_ = size - 1;
        shift_ = 64 - std::countr_zero(size);
        stamp_ = 1;
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        const uint32_t live = stamp_;
        reset(old.size() * 2);
        for (const Slot& s : old) {
            if (s.stamp != live) continue;
            size_t h = hash(s.key);
            while (slots_[h].stamp == stamp_)
                h = (h + 1) & mask_;
            slots_[h] = s;
            slots_[h].stamp = stamp_;
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int shift_ = 64;
    uint32_t stamp_ = 0;
    size_t used_ = 0;
};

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

// Per-thread buffers, grown once and reused by every cut on that thread, so a cut touches no
// fresh pages except those of its own output.
struct Scratch {
    RawBuffer<float> dist;
    RawBuffer<uint8_t> side;
    RawBuffer<uint64_t> remap;  // index on the front (low half) and on the back (high half)
    RawBuffer<uint32_t> front_indices;
    RawBuffer<uint32_t> back_indices;
    std::vector<MeshVertex> seam;  // split points, shared by both sides
    std::vector<glm::vec3> cap;    // every point on the plane, copies included
    std::vector<uint64_t> order;
    std::vector<glm::vec3> ring;
    EdgeTable edges;
};

thread_local Scratch t_scratch;

// Monotonic in the angle of (x, y) over [0, 4); cheaper than atan2 and enough for sorting.
float pseudo_angle(float x, float y) {
    const float s = std::abs(x) + std::abs(y);
    if (!(s > 0.0f)) return 0.0f;
    const float p = y / s;
    if (x < 0.0f) return 2.0f - p;
    return y < 0.0f ? 4.0f + p : p + 0.0f;  // + 0 turns -0 into +0 for the bit order below
}

// Distances of every vertex to the plane and their range. Four lanes of min/max keep the
// reductions from serialising the loop.
void plane_distances(const MeshVertex* __restrict v, size_t nv, const CutPlane& plane,
                     float* __restrict dist, float& dmin, float& dmax) {
    const glm::vec3 n = plane.normal;
    const float pd = plane.distance;
    constexpr float kBig = std::numeric_limits<float>::max();
    float lo[4] = {kBig, kBig, kBig, kBig};
    float hi[4] = {-kBig, -kBig, -kBig, -kBig};
    size_t i = 0;
    for (; i + 4 <= nv; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const glm::vec3& p = v[i + k].position;
            const float d = n.x * p.x + n.y * p.y + n.z * p.z - pd;
            dist[i + k] = d;
            lo[k] = d < lo[k] ? d : lo[k];
            hi[k] = d > hi[k] ? d : hi[k];
        }
    }
    for (; i < nv; ++i) {
        const glm::vec3& p = v[i].position;
        const float d = n.x * p.x + n.y * p.y + n.z * p.z - pd;
        dist[i] = d;
        lo[0] = d < lo[0] ? d : lo[0];
        hi[0] = d > hi[0] ? d : hi[0];
    }
    dmin = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
    dmax = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
}

class PartCutter {
  public:
    PartCutter(const ConvexPart& part, const CutPlane& plane, const glm::vec4& cap_color,
               Scratch& s)
        : part_(part), plane_(plane), cap_color_(cap_color), s_(s) {}

    // Appends the part, whole or split, to the result; true when it was split.
    bool run(CutResult& out) {
        const size_t nv = part_.vertices.size();
        if (nv == 0 || part_.indices.size() < 3) return false;

        float dmin = 0.0f, dmax = 0.0f;
        plane_distances(part_.vertices.data(), nv, plane_, s_.dist.ensure(nv), dmin, dmax);
        const float depth = dmax - dmin;
        if (!std::isfinite(depth)) {
            out.front.parts.push_back(part_);
            return false;
        }
        const float sliver = depth * kSliver;
        if (dmax <= sliver) {
            out.back.parts.push_back(part_);
            return false;
        }
        if (dmin >= -sliver) {
            out.front.parts.push_back(part_);
            return false;
        }
        snap_ = depth * kSnap;
        depth_ = depth;

        if (!split()) {
            // The cross-section collapsed numerically; keep the part on its bigger side.
            (dmax >= -dmin ? out.front : out.back).parts.push_back(part_);
            return false;
        }
        fill_side(out.front.parts.emplace_back(), kBack, nf_, s_.front_indices.data.get(),
                  front_count_, -plane_.normal, false);
        fill_side(out.back.parts.emplace_back(), kFront, nb_, s_.back_indices.data.get(),
                  back_count_, plane_.normal, true);
        return true;
    }

  private:
    // Classifies the vertices, splits the triangles into the scratch index lists and orders
    // the cap; false when the cross-section is degenerate.
    bool split() {
        const size_t nv = part_.vertices.size();
        const float* __restrict dist = s_.dist.data.get();
        uint8_t* __restrict side = s_.side.ensure(nv);
        uint64_t* __restrict remap = s_.remap.ensure(nv);
        const MeshVertex* v = part_.vertices.data();
        s_.cap.clear();
        s_.seam.clear();

        // A vertex on the plane goes to both sides. Indices of absent sides are never read.
        const float snap = snap_;
        uint32_t nf = 0, nb = 0;
        for (size_t i = 0; i < nv; ++i) {
            const float d = dist[i];
            const uint8_t sd = uint8_t((d > snap ? kFront : 0) | (d < -snap ? kBack : 0));
            side[i] = sd;
            remap[i] = uint64_t(nf) | uint64_t(nb) << 32;
            nf += sd != kBack;
            nb += sd != kFront;
            if (sd == 0) [[unlikely]]
                s_.cap.push_back(v[i].position);
        }
        nf_ = nf;
        nb_ = nb;

        // A side gets at most two triangles per input triangle; one spare triangle lets the
        // loop below store to both sides unconditionally.
        const size_t ntri = part_.indices.size() / 3;
        uint32_t* const f0 = s_.front_indices.ensure(ntri * 6 + 3);
        uint32_t* const b0 = s_.back_indices.ensure(ntri * 6 + 3);
        s_.edges.begin(size_t(4.0 * std::sqrt(double(ntri))) + 16);

        const uint32_t* __restrict idx = part_.indices.data();
        const size_t ni = ntri * 3;
        uint32_t* fo = f0;
        uint32_t* bo = b0;
        for (size_t t = 0; t < ni; t += 3) {
            const uint32_t a = idx[t], b = idx[t + 1], c = idx[t + 2];
            const uint8_t m = side[a] | side[b] | side[c];
            if (m == kBoth) [[unlikely]] {
                split_triangle(a, b, c, fo, bo);
                continue;
            }
            // Whole triangles go to both cursors; only the side they belong to advances. A
            // face lying in the plane (m == 0) advances neither: the caps replace it.
            const uint64_t ra = remap[a], rb = remap[b], rc = remap[c];
            fo[0] = uint32_t(ra);
            fo[1] = uint32_t(rb);
            fo[2] = uint32_t(rc);
            bo[0] = uint32_t(ra >> 32);
            bo[1] = uint32_t(rb >> 32);
            bo[2] = uint32_t(rc >> 32);
            fo += m == kFront ? 3 : 0;
            bo += m == kBack ? 3 : 0;
        }
        front_count_ = size_t(fo - f0);
        back_count_ = size_t(bo - b0);
        return order_cap();
    }

    // Output sized once: kept originals (copied in runs), split points, then the cap fan.
    void fill_side(ConvexPart& out, uint8_t skip, uint32_t kept, const uint32_t* indices,
                   size_t index_count, const glm::vec3& normal, bool ccw) {
        const size_t nv = part_.vertices.size();
        const MeshVertex* v = part_.vertices.data();
        const uint8_t* side = s_.side.data.get();
        const uint32_t ring = uint32_t(s_.ring.size());
        const uint32_t base = kept + uint32_t(s_.seam.size());
        out.vertices.reserve(size_t(base) + 1 + ring);
        for (size_t i = 0; i < nv;) {
            while (i < nv && side[i] == skip)
                ++i;
            size_t j = i;
            while (j < nv && side[j] != skip)
                ++j;
            out.vertices.insert(out.vertices.end(), v + i, v + j);
            i = j;
        }
        out.vertices.insert(out.vertices.end(), s_.seam.begin(), s_.seam.end());
        out.vertices.resize(size_t(base) + 1 + ring);
        MeshVertex* cap = out.vertices.data() + base;
        cap[0] = {center_, normal, cap_color_};
        for (uint32_t i = 0; i < ring; ++i)
            cap[i + 1] = {s_.ring[i], normal, cap_color_};

        out.indices.reserve(index_count + size_t(ring) * 3);
        out.indices.assign(indices, indices + index_count);
        out.indices.resize(index_count + size_t(ring) * 3);
        uint32_t* idx = out.indices.data() + index_count;
        for (uint32_t i = 0; i < ring; ++i) {
            const uint32_t a = base + 1 + i, b = i + 1 == ring ? base + 1 : a + 1;
            idx[0] = base;
            idx[1] = ccw ? a : b;
            idx[2] = ccw ? b : a;
            idx += 3;
        }
    }

    // A vertex of a split triangle: an original index, or a split point (seam | kSeamBit).
    static constexpr uint32_t kSeamBit = 0x80000000u;

    uint32_t front_of(uint32_t r) const {
        return r & kSeamBit ? nf_ + (r & ~kSeamBit) : uint32_t(s_.remap.data[r]);
    }
    uint32_t back_of(uint32_t r) const {
        return r & kSeamBit ? nb_ + (r & ~kSeamBit) : uint32_t(s_.remap.data[r] >> 32);
    }

    void emit(uint8_t sd, uint32_t a, uint32_t b, uint32_t c, uint32_t*& fo, uint32_t*& bo) {
        if (sd == kFront) {
            fo[0] = front_of(a);
            fo[1] = front_of(b);
            fo[2] = front_of(c);
            fo += 3;
        } else {
            bo[0] = back_of(a);
            bo[1] = back_of(b);
            bo[2] = back_of(c);
            bo += 3;
        }
    }

    // The point where edge (i, j) crosses the plane, shared by both triangles of the edge.
    uint32_t crossing(uint32_t i, uint32_t j) {
        const uint64_t key = i < j ? (uint64_t(i) << 32 | j) : (uint64_t(j) << 32 | i);
        bool inserted = false;
        EdgeTable::Slot& slot = s_.edges.find_or_insert(key, inserted);
        if (!inserted) return slot.value;

        // Always interpolate front to back so welded copies of an edge land on the same bits.
        const uint8_t* side = s_.side.data.get();
        const float* dist = s_.dist.data.get();
        const uint32_t f = side[i] == kFront ? i : j;
        const uint32_t b = f == i ? j : i;
        const float df = dist[f], db = dist[b];
        const float t = df / (df - db);
        const MeshVertex& vf = part_.vertices[f];
        const MeshVertex& vb = part_.vertices[b];
        MeshVertex x;
        x.position = vf.position + t * (vb.position - vf.position);
        const glm::vec3 nrm = vf.normal + t * (vb.normal - vf.normal);
        const float len2 = glm::dot(nrm, nrm);
        x.normal = len2 > 1e-12f ? nrm / std::sqrt(len2) : vf.normal;
        x.color = vf.color + t * (vb.color - vf.color);

        slot.value = uint32_t(s_.seam.size()) | kSeamBit;
        s_.seam.push_back(x);
        s_.cap.push_back(x.position);
        return slot.value;
    }

    [[gnu::noinline]] void split_triangle(uint32_t a, uint32_t b, uint32_t c, uint32_t*& fo,
                                          uint32_t*& bo) {
        const uint32_t i[3] = {a, b, c};
        const uint8_t* side = s_.side.data.get();
        const uint8_t s[3] = {side[a], side[b], side[c]};
        const int zeros = (s[0] == 0) + (s[1] == 0) + (s[2] == 0);
        if (zeros == 1) {
            // One corner on the plane: the opposite edge crosses, one triangle per side.
            const int r = s[0] == 0 ? 0 : (s[1] == 0 ? 1 : 2);
            const uint32_t z = i[r], p = i[(r + 1) % 3], q = i[(r + 2) % 3];
            const uint32_t x = crossing(p, q);
            emit(side[p], z, p, x, fo, bo);
            emit(side[q], z, x, q, fo, bo);
            return;
        }
        // One corner alone on its side: a triangle there, a quad on the other.
        const int r = s[0] == s[1] ? 2 : (s[0] == s[2] ? 1 : 0);
        const uint32_t l = i[r], p = i[(r + 1) % 3], q = i[(r + 2) % 3];
        const uint32_t xp = crossing(l, p);
        const uint32_t xq = crossing(l, q);
        emit(side[l], l, xp, xq, fo, bo);
        emit(side[p], xp, p, q, fo, bo);
        emit(side[p], xp, q, xq, fo, bo);
    }

    // The cross-section of a convex part is a convex polygon: sort its points around their
    // mean, to be fanned from that mean. Every point is kept so cap edges meet the side faces.
    bool order_cap() {
        const std::vector<glm::vec3>& pts = s_.cap;
        const size_t k = pts.size();
        if (k < 3) return false;
        const glm::vec3 n = plane_.normal;
        glm::vec3 c(0.0f);
        for (const glm::vec3& p : pts)
            c += p;
        c /= float(k);
        center_ = c;

        const glm::vec3 helper =
            std::abs(n.x) < 0.577f
                ? glm::vec3(1, 0, 0)
                : (std::abs(n.y) < 0.577f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1));
        const glm::vec3 u = glm::normalize(glm::cross(n, helper));
        const glm::vec3 w = glm::cross(n, u);  // (u, w, n) is right-handed

        // Angle bits above, point index below: non-negative floats order like their bits, so
        // one integer sort orders by angle and breaks ties by index.
        auto& order = s_.order;
        order.resize(k);
        float reach = 0.0f;
        for (size_t i = 0; i < k; ++i) {
            const glm::vec3 d = pts[i] - c;
            const float a = pseudo_angle(glm::dot(d, u), glm::dot(d, w));
            order[i] = uint64_t(std::bit_cast<uint32_t>(a)) << 32 | uint64_t(i);
            reach = std::max(reach, glm::dot(d, d));
        }
        std::sort(order.begin(), order.end());

        // Flat-shaded parts give one copy of a point per face; keep one.
        const float tol2 = reach * 1e-12f;
        auto& ring = s_.ring;
        ring.clear();
        for (const uint64_t key : order) {
            const glm::vec3& p = pts[uint32_t(key)];
            if (!ring.empty()) {
                const glm::vec3 d = p - ring.back();
                if (glm::dot(d, d) <= tol2) continue;
            }
            ring.push_back(p);
        }
        while (ring.size() > 1) {
            const glm::vec3 d = ring.back() - ring.front();
            if (glm::dot(d, d) > tol2) break;
            ring.pop_back();
        }
        const size_t m = ring.size();
        if (m < 3) return false;

        double area2 = 0.0;
        for (size_t i = 0; i < m; ++i)
            area2 += glm::dot(glm::cross(ring[i] - c, ring[i + 1 == m ? 0 : i + 1] - c), n);
        return area2 > double(depth_) * double(depth_) * 1e-10;
    }

    const ConvexPart& part_;
    const CutPlane& plane_;
    const glm::vec4& cap_color_;
    Scratch& s_;
    float snap_ = 0.0f;
    float depth_ = 0.0f;
    uint32_t nf_ = 0;
    uint32_t nb_ = 0;
    size_t front_count_ = 0;
    size_t back_count_ = 0;
    glm::vec3 center_{0.0f};
};

}  // namespace

CutResult cut_mesh(const Mesh& mesh, const CutPlane& plane_in, const glm::vec4& cap_color) {
    CutResult result;
    CutPlane plane = plane_in;
    const float len = glm::length(plane.normal);
    if (!(len > 0.0f) || !std::isfinite(len) || !std::isfinite(plane.distance)) {
        result.front = mesh;
        return result;
    }
    if (std::abs(len - 1.0f) > 1e-6f) plane = normalized(plane);

    result.front.parts.reserve(mesh.parts.size());
    result.back.parts.reserve(mesh.parts.size());
    Scratch& scratch = t_scratch;
    for (const ConvexPart& part : mesh.parts) {
        if (PartCutter(part, plane, cap_color, scratch).run(result)) result.cut = true;
    }
    return result;
}

}  // namespace gh
