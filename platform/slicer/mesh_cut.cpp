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
// Set for d > 0 even when the vertex is then snapped onto the plane: the vertex order of each
// output side follows this first split.
constexpr uint8_t kFirstFront = 4;

// Vertices closer to the plane than this fraction of the part's depth along the normal count
// as on it, which keeps split points away from their edge ends.
constexpr float kSnap = 1e-5f;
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

// Per-thread buffers, grown once and reused by every cut on that thread, so a cut touches no
// fresh pages except those of its own output.
struct Scratch {
    RawBuffer<float> dist;
    RawBuffer<uint32_t> remap;  // each vertex's index on the side of its sign
    // Per vertex, read only when valid: the other side's index of a vertex on the plane, or
    // the head of a front corner's split-point list. Zeroed once when grown, never cleared.
    std::vector<uint32_t> other;
    RawBuffer<uint8_t> side;   // kFront, kBack or 0 (on the plane), plus kFirstFront
    RawBuffer<uint32_t> rest;  // first index of each triangle left for the slow path
    RawBuffer<uint32_t> front_indices;
    RawBuffer<uint32_t> back_indices;
    std::vector<uint32_t> near_front;  // on the plane, first counted on the front
    std::vector<uint32_t> near_back;
    std::vector<MeshVertex> seam;  // split points, shared by both sides
    std::vector<glm::vec3> cap;    // every point on the plane, copies included
    std::vector<uint64_t> order;
    std::vector<glm::vec3> ring;
    std::vector<EdgeNode> nodes;  // split points by front corner, see PartCutter::crossing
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

// Distances to the plane, their range, and a first split by sign (d > 0 is front). Four lanes
// of min/max keep the reductions from serialising the loop. Returns the count on the front.
uint32_t plane_distances(const MeshVertex* __restrict v, size_t nv, const CutPlane& plane,
                         float* __restrict dist, uint8_t* __restrict side,
                         uint32_t* __restrict remap, float& dmin, float& dmax, float& closest) {
    const glm::vec3 n = plane.normal;
    const float pd = plane.distance;
    constexpr float kBig = std::numeric_limits<float>::max();
    float lo[4] = {kBig, kBig, kBig, kBig};
    float hi[4] = {-kBig, -kBig, -kBig, -kBig};
    float near[4] = {kBig, kBig, kBig, kBig};
    uint32_t nf = 0, nb = 0;
    auto one = [&](size_t i, int k) {
        const glm::vec3& p = v[i].position;
        const float d = n.x * p.x + n.y * p.y + n.z * p.z - pd;
        dist[i] = d;
        lo[k] = d < lo[k] ? d : lo[k];
        hi[k] = d > hi[k] ? d : hi[k];
        const float ad = std::abs(d);
        near[k] = ad < near[k] ? ad : near[k];
        const bool front = d > 0.0f;
        side[i] = front ? kFront | kFirstFront : kBack;
        remap[i] = front ? nf : nb;
        nf += front;
        nb += !front;
    };
    size_t i = 0;
    for (; i + 4 <= nv; i += 4) {
        one(i, 0);
        one(i + 1, 1);
        one(i + 2, 2);
        one(i + 3, 3);
    }
    for (; i < nv; ++i)
        one(i, 0);
    dmin = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
    dmax = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
    closest = std::min(std::min(near[0], near[1]), std::min(near[2], near[3]));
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
size_t split_whole(const uint32_t* __restrict idx, size_t end, const uint8_t* __restrict side,
                   const uint32_t* __restrict remap, Cursors& at, uint32_t* __restrict rest) {
    uint32_t* __restrict fo = at.front;
    uint32_t* __restrict bo = at.back;
    size_t nr = 0;
    for (size_t t = 0; t < end; t += 3) {
        const uint32_t a = idx[t], b = idx[t + 1], c = idx[t + 2];
        const uint8_t all = side[a] & side[b] & side[c] & kBoth;
        if (all == kFront) {
            fo[0] = remap[a];
            fo[1] = remap[b];
            fo[2] = remap[c];
            fo += 3;
        } else if (all == kBack) {
            bo[0] = remap[a];
            bo[1] = remap[b];
            bo[2] = remap[c];
            bo += 3;
        } else {
            rest[nr++] = uint32_t(t);
        }
    }
    at = {fo, bo};
    return nr;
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
        nf_ = plane_distances(part_.vertices.data(), nv, plane_, s_.dist.ensure(nv),
                              s_.side.ensure(nv), s_.remap.ensure(nv), dmin, dmax, closest_);
        if (s_.other.size() < nv) s_.other.resize(nv);
        nb_ = uint32_t(nv) - nf_;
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
        fill_side(out.front.parts.emplace_back(), true, s_.front_indices.data.get(), front_count_,
                  -plane_.normal, false);
        fill_side(out.back.parts.emplace_back(), false, s_.back_indices.data.get(), back_count_,
                  plane_.normal, true);
        return true;
    }

  private:
    // Vertices within the snap distance lie on the plane and belong to both sides: each gets
    // an index after the other side's own vertices.
    void mark_near() {
        const size_t nv = part_.vertices.size();
        const float* dist = s_.dist.data.get();
        uint32_t* other = s_.other.data();
        uint8_t* side = s_.side.data.get();
        const MeshVertex* v = part_.vertices.data();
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
                s_.cap.push_back(v[i].position);
            }
        }
    }

    // Splits the triangles into the scratch index lists and orders the cap; false when the
    // cross-section is degenerate.
    bool split() {
        s_.cap.clear();
        s_.seam.clear();
        mark_near();

        // A side gets at most two triangles per input triangle.
        const size_t ntri = part_.indices.size() / 3;
        uint32_t* const f0 = s_.front_indices.ensure(ntri * 6);
        uint32_t* const b0 = s_.back_indices.ensure(ntri * 6);
        s_.nodes.clear();

        Cursors at{f0, b0};
        const uint32_t* idx = part_.indices.data();
        uint32_t* rest = s_.rest.ensure(ntri + 1);
        const uint8_t* side = s_.side.data.get();
        const size_t nr = split_whole(idx, ntri * 3, side, s_.remap.data.get(), at, rest);
        for (size_t k = 0; k < nr; ++k) {
            const uint32_t* tri = idx + rest[k];
            const uint8_t m = (side[tri[0]] | side[tri[1]] | side[tri[2]]) & kBoth;
            if (m == kBoth)
                split_triangle(tri[0], tri[1], tri[2], at);
            else if (m != 0)
                emit(m, tri[0], tri[1], tri[2], at);
        }
        make_seam();
        front_count_ = size_t(at.front - f0);
        back_count_ = size_t(at.back - b0);
        return order_cap();
    }

    // Output sized once: the side's own originals (copied in runs), the originals on the plane
    // first counted on the other side, split points, then the cap fan.
    void fill_side(ConvexPart& out, bool front, const uint32_t* indices, size_t index_count,
                   const glm::vec3& normal, bool ccw) {
        const size_t nv = part_.vertices.size();
        const MeshVertex* v = part_.vertices.data();
        const uint8_t* side = s_.side.data.get();
        const std::vector<uint32_t>& near = front ? s_.near_back : s_.near_front;
        const uint32_t kept = front ? nf_ : nb_;
        const uint32_t ring = uint32_t(s_.ring.size());
        const uint32_t base = kept + uint32_t(s_.seam.size());
        out.vertices.reserve(size_t(base) + 1 + ring);
        for (size_t i = 0; i < nv;) {
            i = next_run_edge(side, i, nv, !front);
            const size_t j = next_run_edge(side, i, nv, front);
            out.vertices.insert(out.vertices.end(), v + i, v + j);
            i = j;
        }
        for (const uint32_t i : near)
            out.vertices.push_back(v[i]);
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

    // A corner of a split triangle: an original vertex, or a split point (seam | kSeamBit).
    static constexpr uint32_t kSeamBit = 0x80000000u;

    uint32_t front_of(uint32_t r) const {
        if (r & kSeamBit) return nf_ + (r & ~kSeamBit);
        return s_.side.data[r] & kFirstFront ? s_.remap.data[r] : s_.other[r];
    }
    uint32_t back_of(uint32_t r) const {
        if (r & kSeamBit) return nb_ + (r & ~kSeamBit);
        return s_.side.data[r] & kFirstFront ? s_.other[r] : s_.remap.data[r];
    }

    void emit(uint8_t sd, uint32_t a, uint32_t b, uint32_t c, Cursors& at) {
        if (sd == kFront) {
            at.front[0] = front_of(a);
            at.front[1] = front_of(b);
            at.front[2] = front_of(c);
            at.front += 3;
        } else {
            at.back[0] = back_of(a);
            at.back[1] = back_of(b);
            at.back[2] = back_of(c);
            at.back += 3;
        }
    }

    // The point where edge (i, j) crosses the plane, shared by both triangles of the edge.
    // Split points are listed per front corner, the head in that corner's `other` slot, which
    // a vertex strictly in front has no other use for. A head is trusted only if it names a
    // node of that corner, so the slots need no clearing.
    uint32_t crossing(uint32_t i, uint32_t j) {
        const float* dist = s_.dist.data.get();
        const uint32_t f = dist[i] > 0.0f ? i : j;
        const uint32_t b = f == i ? j : i;
        uint32_t& head = s_.other[f];
        const std::vector<EdgeNode>& nodes = s_.nodes;
        const bool valid = head < nodes.size() && nodes[head].front == f;
        for (uint32_t k = valid ? head : kNoNode; k != kNoNode; k = nodes[k].next) {
            if (nodes[k].back == b) return nodes[k].seam;
        }

        const uint32_t seam = uint32_t(s_.nodes.size()) | kSeamBit;
        s_.nodes.push_back({f, b, seam, valid ? head : kNoNode});
        head = uint32_t(s_.nodes.size() - 1);
        return seam;
    }

    // The split points, one per node, in one loop of independent steps so their divisions
    // overlap. Always front to back, so welded copies of an edge land on the same bits.
    void make_seam() {
        const float* dist = s_.dist.data.get();
        const MeshVertex* v = part_.vertices.data();
        const size_t n = s_.nodes.size();
        s_.seam.resize(n);
        MeshVertex* out = s_.seam.data();
        for (size_t k = 0; k < n; ++k) {
            const EdgeNode& e = s_.nodes[k];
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
        }
        for (size_t k = 0; k < n; ++k)
            s_.cap.push_back(out[k].position);
    }

    void split_triangle(uint32_t a, uint32_t b, uint32_t c, Cursors& at) {
        const uint32_t i[3] = {a, b, c};
        const uint8_t* side = s_.side.data.get();
        const uint8_t s[3] = {uint8_t(side[a] & kBoth), uint8_t(side[b] & kBoth),
                              uint8_t(side[c] & kBoth)};
        const int zeros = (s[0] == 0) + (s[1] == 0) + (s[2] == 0);
        if (zeros == 1) {
            // One corner on the plane: the opposite edge crosses, one triangle per side.
            const int r = s[0] == 0 ? 0 : (s[1] == 0 ? 1 : 2);
            const int p = (r + 1) % 3, q = (r + 2) % 3;
            const uint32_t x = crossing(i[p], i[q]);
            emit(s[p], i[r], i[p], x, at);
            emit(s[q], i[r], x, i[q], at);
            return;
        }
        // One corner alone on its side: a triangle there, a quad on the other.
        const int r = s[0] == s[1] ? 2 : (s[0] == s[2] ? 1 : 0);
        const int p = (r + 1) % 3, q = (r + 2) % 3;
        const uint32_t l = i[r];
        const uint32_t xp = crossing(l, i[p]);
        const uint32_t xq = crossing(l, i[q]);
        emit(s[r], l, xp, xq, at);
        emit(s[p], xp, i[p], i[q], at);
        emit(s[p], xp, i[q], xq, at);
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
    float closest_ = 0.0f;  // least |distance| of a vertex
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
