// The narrow phase of hull pairs: a box check before Bullet's exact (and costly) convex test.
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPolyhedralContactClipping.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/hull_shape.h"

namespace gh::phys {

namespace {

// A box in the world that holds a whole shape, its margin included.
struct Box {
    btVector3 center;
    btVector3 axis[3];
    btVector3 half;
};

bool box_of(const btCollisionObjectWrapper* w, Box& out) {
    const btCollisionShape* s = w->getCollisionShape();
    btVector3 lo, hi;
    if (s->getShapeType() == CUSTOM_POLYHEDRAL_SHAPE_TYPE) {
        static_cast<const HullShape*>(s)->local_box(lo, hi);
    } else if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        hi = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
        lo = -hi;
    } else {
        return false;
    }
    const btTransform& t = w->getWorldTransform();
    const btMatrix3x3& r = t.getBasis();
    out.center = t * ((lo + hi) * btScalar(0.5));
    out.half = (hi - lo) * btScalar(0.5);
    for (int i = 0; i < 3; ++i)
        out.axis[i] = r.getColumn(i);
    return true;
}

// True when some axis of the two boxes (their faces, and their edges crossed) parts them by
// more than `gap`.
bool apart(const Box& a, const Box& b, btScalar gap) {
    const btVector3 d = b.center - a.center;
    btScalar r[3][3], ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = a.axis[i].dot(b.axis[j]);
            ar[i][j] = std::fabs(r[i][j]) + btScalar(1e-6);
        }
    btScalar t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = d.dot(a.axis[i]);
        const btScalar rb = b.half[0] * ar[i][0] + b.half[1] * ar[i][1] + b.half[2] * ar[i][2];
        if (std::fabs(t[i]) > a.half[i] + rb + gap) return true;
    }
    for (int j = 0; j < 3; ++j) {
        const btScalar ra = a.half[0] * ar[0][j] + a.half[1] * ar[1][j] + a.half[2] * ar[2][j];
        if (std::fabs(d.dot(b.axis[j])) > ra + b.half[j] + gap) return true;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The axis a_i x b_j, whose length is the sine between them: the gap scales with it.
            const btScalar len = std::sqrt(std::max(btScalar(0), 1 - r[i][j] * r[i][j]));
            if (len < btScalar(1e-4)) continue;  // near parallel: the face axes cover it
            const btScalar ra = a.half[i1] * ar[i2][j] + a.half[i2] * ar[i1][j];
            const btScalar rb = b.half[j1] * ar[i][j2] + b.half[j2] * ar[i][j1];
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb + gap * len) return true;
        }
    }
    return false;
}

// How far apart two convex shapes are along the unit axis n (from a towards b), their margins
// included: the gap between a's furthest point along n and b's nearest.
btScalar gap_along(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                   const btVector3& n) {
    auto* sa = static_cast<const btConvexShape*>(a->getCollisionShape());
    auto* sb = static_cast<const btConvexShape*>(b->getCollisionShape());
    const btTransform& ta = a->getWorldTransform();
    const btTransform& tb = b->getWorldTransform();
    const btVector3 pa = ta * sa->localGetSupportVertexNonVirtual(n * ta.getBasis());
    const btVector3 pb = tb * sb->localGetSupportVertexNonVirtual(-n * tb.getBasis());
    return n.dot(pb - pa);
}

// Bullet's own convex algorithm, asked only when the pair may touch or still holds contact
// points (which it must refresh or drop). What may not touch is told by two cheap tests: the
// boxes that hold the shapes, then a separating axis, the last one found (the pile moves
// little between steps) or else the line between the shapes' centres.
class HullPairAlgorithm : public btCollisionAlgorithm {
  public:
    HullPairAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, btCollisionAlgorithm* inner)
        : btCollisionAlgorithm(ci), inner_(inner) {}
    ~HullPairAlgorithm() override {
        inner_->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(inner_);
        if (own_) m_dispatcher->releaseManifold(own_);
    }

    void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                          const btDispatcherInfo& info, btManifoldResult* result) override {
        if (manifold_ && manifold_->getNumContacts() == 0 && cannot_touch(a, b, *result)) return;
        has_axis_ = false;
        if (clip_faces(a, b, result)) return;
        inner_->processCollision(a, b, info, result);
        if (!manifold_) manifold_ = result->getPersistentManifold();
    }
    btScalar calculateTimeOfImpact(btCollisionObject* a, btCollisionObject* b,
                                   const btDispatcherInfo& info, btManifoldResult* r) override {
        return inner_->calculateTimeOfImpact(a, b, info, r);
    }
    void getAllContactManifolds(btManifoldArray& out) override {
        if (own_) out.push_back(own_);
        inner_->getAllContactManifolds(out);
    }

  private:
    // Two shapes with faces: the closest points with their margins (so of the whole shapes, as
    // ours keep their margins inside), and where they are closer than the contact distance,
    // their faces clipped against each other for the whole patch of contact. Bullet's own face
    // test waits until the shapes less their margins meet, by which time a piece had sunk into
    // what it lay on.
    bool clip_faces(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                    btManifoldResult* result) {
        const btConvexPolyhedron* fa = faces_of(a->getCollisionShape());
        const btConvexPolyhedron* fb = faces_of(b->getCollisionShape());
        if (!fa || !fb) return false;
        if (!own_) {
            own_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
            manifold_ = own_;
        }
        result->setPersistentManifold(own_);
        auto* sa = static_cast<const btConvexShape*>(a->getCollisionShape());
        auto* sb = static_cast<const btConvexShape*>(b->getCollisionShape());
        const btScalar threshold =
            own_->getContactBreakingThreshold() + result->m_closestPointDistanceThreshold;
        btGjkPairDetector::ClosestPointInput in;
        in.m_transformA = a->getWorldTransform();
        in.m_transformB = b->getWorldTransform();
        const btScalar reach = sa->getMargin() + sb->getMargin() + threshold;
        in.m_maximumDistanceSquared = reach * reach;
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver epa;
        btGjkPairDetector gjk(sa, sb, &simplex, &epa);
        Closest closest;
        gjk.getClosestPoints(in, closest, nullptr);
        if (closest.found && closest.distance < threshold) {
            verts_a_.resize(0);
            verts_b_.resize(0);
            btPolyhedralContactClipping::clipHullAgainstHull(
                closest.normal, *fa, *fb, in.m_transformA, in.m_transformB,
                closest.distance - threshold, threshold, verts_a_, verts_b_, *result);
        }
        result->refreshContactPoints();
        return true;
    }

    struct Closest : btDiscreteCollisionDetectorInterface::Result {
        btVector3 normal{0, 0, 0};  // on b, towards a
        btScalar distance = BT_LARGE_FLOAT;
        bool found = false;
        void setShapeIdentifiersA(int, int) override {}
        void setShapeIdentifiersB(int, int) override {}
        void addContactPoint(const btVector3& n, const btVector3&, btScalar depth) override {
            normal = n;
            distance = depth;
            found = true;
        }
    };

    static const btConvexPolyhedron* faces_of(const btCollisionShape* s) {
        if (s->getShapeType() != CUSTOM_POLYHEDRAL_SHAPE_TYPE &&
            s->getShapeType() != BOX_SHAPE_PROXYTYPE)
            return nullptr;
        return static_cast<const btPolyhedralConvexShape*>(s)->getConvexPolyhedron();
    }

    bool cannot_touch(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                      const btManifoldResult& result) {
        // Contact points are kept only this close; a little more covers the exact test's own
        // rounding.
        const btScalar gap = manifold_->getContactBreakingThreshold() +
                             result.m_closestPointDistanceThreshold + btScalar(1e-4);
        Box ba, bb;
        if (!box_of(a, ba) || !box_of(b, bb)) return false;
        if (apart(ba, bb, gap)) return true;
        if (has_axis_ && gap_along(a, b, axis_) > gap) return true;
        btVector3 d = bb.center - ba.center;
        const btScalar len = d.length();
        if (!(len > btScalar(1e-6))) return false;
        d /= len;
        if (gap_along(a, b, d) > gap) {
            axis_ = d;
            has_axis_ = true;
            return true;
        }
        return false;
    }

    btCollisionAlgorithm* inner_;
    btVector3 axis_{0, 0, 0};  // world axis that parted the shapes last time, if has_axis_
    bool has_axis_ = false;
    btPersistentManifold* manifold_ = nullptr;  // the pair's, once it has one
    btPersistentManifold* own_ = nullptr;       // made here for a pair tested by its faces
    btVertexArray verts_a_, verts_b_;           // scratch of the face clipping
};

// A pair with a shape at most this large finds its first contact as several points at once
// (the exact test runs again with the shape turned a little each way): found one point a step,
// a small piece rocked on each new point and sank into what it lay on, and never came to rest.
constexpr btScalar kSeveralPointsBelow = 0.3f;

btScalar size_of(const btCollisionObjectWrapper* w) {
    btVector3 lo, hi;
    w->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 e = hi - lo;
    return std::max(e.x(), std::max(e.y(), e.z()));
}

}  // namespace

struct HullPairs::Func : btCollisionAlgorithmCreateFunc {
    btConvexConvexAlgorithm::CreateFunc* inner = nullptr;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
        const bool small = std::min(size_of(a), size_of(b)) <= kSeveralPointsBelow;
        inner->m_numPerturbationIterations = small ? 3 : 0;
        inner->m_minimumPointsPerturbationThreshold = 3;
        btCollisionAlgorithm* in = inner->CreateCollisionAlgorithm(ci, a, b);
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(HullPairAlgorithm));
        return new (mem) HullPairAlgorithm(ci, in);
    }
};

HullPairs::HullPairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config)
    : func_(std::make_unique<Func>()) {
    // The default configuration tests two convex shapes of ours with its convex algorithm.
    func_->inner =
        static_cast<btConvexConvexAlgorithm::CreateFunc*>(config.getCollisionAlgorithmCreateFunc(
            CUSTOM_POLYHEDRAL_SHAPE_TYPE, CUSTOM_POLYHEDRAL_SHAPE_TYPE));
    dispatcher.registerCollisionCreateFunc(CUSTOM_POLYHEDRAL_SHAPE_TYPE,
                                           CUSTOM_POLYHEDRAL_SHAPE_TYPE, func_.get());
    dispatcher.registerCollisionCreateFunc(CUSTOM_POLYHEDRAL_SHAPE_TYPE, BOX_SHAPE_PROXYTYPE,
                                           func_.get());
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CUSTOM_POLYHEDRAL_SHAPE_TYPE,
                                           func_.get());
}

HullPairs::~HullPairs() = default;

}  // namespace gh::phys
