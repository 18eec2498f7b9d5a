// Shapes: a collider's geometry, in the frame of the body or static object that carries it,
// turned into Bullet shapes with small margins kept inside them.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <vector>

#if defined(__SSE2__) && !defined(BT_USE_DOUBLE_PRECISION)
#include <emmintrin.h>
#define GH_HULL_SSE 1
#endif

#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>

#include "platform/physics/world_impl.h"

namespace gh {

using namespace phys;

namespace {

// Margins stay inside the shapes (a box's by Bullet's design, a hull's by shrinking its faces
// first) and shrink for tiny shapes. A bigger margin means fewer costly deep-penetration
// solves in a pile; 4 mm only rounds the edges of a 5 cm piece a little.
constexpr float kBoxMargin = 0.004f;
constexpr float kHullMargin = 0.004f;
// A body no larger than this whose shape is one collider's convex parts collides as the one
// hull around them: a pair of such pieces is one convex test instead of one per pair of parts,
// and at this size the hollows the hull fills are a few centimetres at most.
constexpr float kOneHullBelow = 0.12f;
// A hull no larger than this is given its faces (give_faces), and so is every box: small pieces
// are the ones that rocked. Larger hulls keep the point-at-a-time test the machine's play (the
// pieces a cut makes, how they roll through the blades) was tuned with.
constexpr float kFacesBelow = 0.3f;

bool merge_into_one_hull(std::vector<Piece>& pieces) {
    if (pieces.size() < 2) return false;
    Vec3 lo(1e30f), hi(-1e30f);
    for (auto& p : pieces) {
        if (p.box || p.collider != pieces[0].collider) return false;
        lo = glm::min(lo, p.lo);
        hi = glm::max(hi, p.hi);
    }
    const Vec3 e = hi - lo;
    if (std::max({e.x, e.y, e.z}) > kOneHullBelow) return false;
    Piece one;
    one.collider = pieces[0].collider;
    one.lo = lo;
    one.hi = hi;
    for (auto& p : pieces)
        one.points.insert(one.points.end(), p.points.begin(), p.points.end());
    pieces.clear();
    pieces.push_back(std::move(one));
    return true;
}

// Bullet keeps a shape's faces in a protected member; this names it.
struct FacesOf : btPolyhedralConvexShape {
    static constexpr btConvexPolyhedron* btPolyhedralConvexShape::*member() {
        return &FacesOf::m_polyhedron;
    }
};

}  // namespace

void phys::give_faces(btPolyhedralConvexShape& shape, const btVector3* points, int n) {
    if (n < 4) return;
    // The faces are found on a plain hull of the points, then handed over to the shape.
    btConvexHullShape outer;
    for (int i = 0; i < n; ++i)
        outer.addPoint(points[i], false);
    if (!outer.initializePolyhedralFeatures(0)) return;
    btConvexPolyhedron*& found = outer.*FacesOf::member();
    if (!found || found->m_faces.size() < 4) return;
    std::swap(shape.*FacesOf::member(), found);
}

void PhysicsWorld::Impl::collect(const Collider& c, int id, const Mat4& to_frame) {
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        Piece p;
        p.collider = id;
        p.box = true;
        Vec3 axis[3], len(0);
        for (int i = 0; i < 3; ++i) {
            axis[i] = Vec3(to_frame[i]);
            len[i] = glm::length(axis[i]);
            axis[i] = len[i] > 1e-12f ? axis[i] / len[i] : Vec3(0);
        }
        if (len.x <= 1e-12f || len.y <= 1e-12f || len.z <= 1e-12f) return;  // zero scale
        p.rot = glm::quat_cast(glm::mat3(axis[0], axis[1], axis[2]));
        p.origin = Vec3(to_frame * Vec4(box->center(), 1));
        p.half = glm::max(glm::abs(box->size()) * len * 0.5f, Vec3(1e-4f));
        glm::mat3 rm = glm::mat3_cast(p.rot);
        Vec3 ext =
            glm::abs(rm[0]) * p.half.x + glm::abs(rm[1]) * p.half.y + glm::abs(rm[2]) * p.half.z;
        p.lo = p.origin - ext;
        p.hi = p.origin + ext;
        pieces.push_back(std::move(p));
    } else if (auto* mesh = dynamic_cast<const MeshCollider*>(&c)) {
        for (auto& part : mesh->parts()) {
            if (part.empty()) continue;
            Piece p;
            p.collider = id;
            p.points.reserve(part.size());
            p.lo = Vec3(1e30f);
            p.hi = Vec3(-1e30f);
            for (auto& v : part) {
                Vec3 w = Vec3(to_frame * Vec4(v, 1));
                p.points.push_back(w);
                p.lo = glm::min(p.lo, w);
                p.hi = glm::max(p.hi, w);
            }
            pieces.push_back(std::move(p));
        }
    }
}

// Turns `pieces` into shapes centred on their bounds-weighted centre.
void PhysicsWorld::Impl::build(ShapeSet& s, bool one_hull_when_small) {
    s = {};
    if (one_hull_when_small) merge_into_one_hull(pieces);
    if (pieces.empty()) {
        s.root = &placeholder;
        s.min_extent = 0.002f;
        return;
    }
    Vec3 sum(0), lo(1e30f), hi(-1e30f);
    double weight = 0;
    for (auto& p : pieces) {
        Vec3 e = glm::max(p.hi - p.lo, Vec3(1e-4f));
        double w = double(e.x) * e.y * e.z;
        sum += (p.lo + p.hi) * 0.5f * float(w);
        weight += w;
        lo = glm::min(lo, p.lo);
        hi = glm::max(hi, p.hi);
    }
    s.offset = weight > 0 ? sum / float(weight) : (lo + hi) * 0.5f;
    Vec3 ext = hi - lo;
    s.min_extent = std::max(std::min({ext.x, ext.y, ext.z}), 1e-4f);

    auto make = [&](Piece& p, btTransform& local) -> btCollisionShape* {
        if (p.box) {
            auto* b = new btBoxShape(bt(p.half));
            b->setMargin(std::min(kBoxMargin, 0.25f * std::min({p.half.x, p.half.y, p.half.z})));
            btVector3 corners[8];
            for (int i = 0; i < 8; ++i)
                corners[i] = btVector3(i & 1 ? p.half.x : -p.half.x, i & 2 ? p.half.y : -p.half.y,
                                       i & 4 ? p.half.z : -p.half.z);
            phys::give_faces(*b, corners, 8);
            local = btTransform(bt(p.rot), bt(p.origin - s.offset));
            s.owned.emplace_back(b);
            return b;
        }
        // The points move in by the margin along each axis of their bounds, so with the
        // margin around them the shape keeps the points' size (to within the rounding of
        // slanted faces) and the same number of vertices.
        Vec3 e = p.hi - p.lo;
        float margin = std::min(kHullMargin, 0.1f * std::max(std::min({e.x, e.y, e.z}), 1e-3f));
        Vec3 half = glm::max(e * 0.5f, Vec3(1e-6f));
        Vec3 mid = (p.lo + p.hi) * 0.5f - s.offset;
        Vec3 squeeze = glm::max(Vec3(1) - Vec3(margin) / half, Vec3(0.5f));
        auto* h = new phys::HullShape();
        for (auto& v : p.points)
            h->addPoint(bt(mid + (v - s.offset - mid) * squeeze), false);
        h->optimizeConvexHull();
        if (h->getNumPoints() < 4) {  // flat or degenerate cloud: the raw points
            for (auto& v : p.points)
                h->addPoint(bt(v - s.offset), false);
        }
        h->finish();
        h->setMargin(margin);
        h->recalcLocalAabb();  // the cached box includes the margin: set that first
        if (std::max({e.x, e.y, e.z}) <= kFacesBelow) {
            std::vector<btVector3> outer;
            outer.reserve(p.points.size());
            for (auto& v : p.points)
                outer.push_back(bt(v - s.offset));
            phys::give_faces(*h, outer.data(), int(outer.size()));
        }
        local.setIdentity();
        s.owned.emplace_back(h);
        return h;
    };

    btTransform local;
    if (pieces.size() == 1) {
        btCollisionShape* shape = make(pieces[0], local);
        if (!pieces[0].box || (pieces[0].rot == Quat(1, 0, 0, 0) &&
                               glm::length(pieces[0].origin - s.offset) < 1e-7f)) {
            s.root = shape;
            s.single = pieces[0].collider;
            return;
        }
    }
    auto* compound = new btCompoundShape(true, int(pieces.size()));
    s.single = pieces[0].collider;
    if (pieces.size() == 1) {
        compound->addChildShape(local, s.owned.back().get());
        s.child_collider.push_back(pieces[0].collider);
    } else {
        for (auto& p : pieces) {
            btCollisionShape* child = make(p, local);
            compound->addChildShape(local, child);
            s.child_collider.push_back(p.collider);
            if (p.collider != s.single) s.single = -1;
        }
    }
    s.owned.emplace_back(compound);
    s.root = compound;
}

}  // namespace gh
