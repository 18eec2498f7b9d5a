/*
 * Runs a scene's rigid bodies and colliders on a Bullet world and reports touches and ray hits
 * back to components. Components register with PhysicsWorld and get an integer id; changes to them
 * just queue that id, and flush later rebuilds the Bullet objects concerned. A fixed step forgets
 * removed colliders, flushes, pushes object poses into Bullet, simulates, writes dynamic poses
 * back, gathers touching collider pairs and then calls the hooks. A raycast flushes and pushes
 * too, but does not simulate. Bullet objects carry the kind and id of their owner in their user
 * indices, which is how contacts and hits are traced back to colliders.
 */
#include "platform/physics/physics.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/engine/engine.h"

namespace gh {

namespace {

// Margins stay inside the shapes (a box's by Bullet's design, a hull's by shrinking its faces
// first) and shrink for tiny shapes. A bigger margin means fewer costly deep-penetration
// solves in a pile; 4 mm only rounds the edges of a 5 cm piece a little.
constexpr float kBoxMargin = 0.004f;
constexpr float kHullMargin = 0.004f;
// Bullet's process-wide contact distance (its default suits metre-sized bodies).
constexpr float kBreakingThreshold = 0.005f;
// Manifold points at most this far apart count as touching.
constexpr float kTouch = 0.002f;
// Long rays are clamped: a 10 km ray is "infinite" at the game's scale.
constexpr float kMaxRay = 10000.0f;

// Collision groups by motion and trigger-ness, so the broadphase pairs exactly what Unity
// reports: solids need a dynamic side, a trigger needs a body (kinematic or dynamic) on
// either side, and triggers never pair with triggers.
enum Group : int {
    kDynSolid = 1,
    kKinSolid = 2,
    kStaSolid = 4,
    kDynTrig = 8,
    kKinTrig = 16,
    kStaTrig = 32,
};

// Both sides of a pair must accept each other, so an entry here needs its mirror in the other
// group's mask. Static and kinematic solids, for instance, leave each other out. Group 0 gets mask
// 0 and therefore pairs with nothing, which is used for objects without any solid shape.
int mask_of(int group) {
    switch (group) {
        case kDynSolid:
            return kDynSolid | kKinSolid | kStaSolid | kDynTrig | kKinTrig | kStaTrig;
        case kKinSolid:
            return kDynSolid | kDynTrig | kKinTrig | kStaTrig;
        case kStaSolid:
            return kDynSolid | kDynTrig | kKinTrig;
        case kDynTrig:
        case kKinTrig:
            return kDynSolid | kKinSolid | kStaSolid;
        case kStaTrig:
            return kDynSolid | kKinSolid;
        default:
            return 0;
    }
}

enum class Motion { Static, Kinematic, Dynamic };

int group_of(Motion m, bool trigger) {
    switch (m) {
        case Motion::Dynamic:
            return trigger ? kDynTrig : kDynSolid;
        case Motion::Kinematic:
            return trigger ? kKinTrig : kKinSolid;
        default:
            return trigger ? kStaTrig : kStaSolid;
    }
}

// User index of a Bullet object: what owns it.
constexpr int kOwnedByCollider = 1;
// The second user index then holds the id: an index into `bodies` for this kind, into `colliders`
// for the other.
constexpr int kOwnedByBody = 2;

btVector3 bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
// Bullet takes x, y, z, w, while Quat is built with w first, so the order differs between this
// conversion and the one back.
btQuaternion bt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
Vec3 gv(const btVector3& v) {
    return {float(v.x()), float(v.y()), float(v.z())};
}
Quat gq(const btQuaternion& q) {
    return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}

// A placement without scale: Bullet bodies carry no scale, shapes have it baked in.
struct Pose {
    Vec3 p{0};
    Quat q{1, 0, 0, 0};
    bool operator==(const Pose& o) const { return p == o.p && q == o.q; }
};

Pose pose_of(const SceneObject& o) {
    return {o.position(), o.rotation()};
}

// Bullet places a body by its centre of mass, so the shape's offset is rotated into world space
// and added to the object's position. write_back undoes exactly this.
btTransform to_bt(const Pose& pose, const Vec3& offset) {
    return btTransform(bt(pose.q), bt(pose.p + pose.q * offset));
}

// The inverse of this matrix times a world matrix strips position and rotation but leaves scale
// in, which is how scale ends up baked into the shapes.
Mat4 rigid_matrix(const Pose& pose) {
    return glm::translate(Mat4(1), pose.p) * glm::mat4_cast(pose.q);
}

// The tolerance grows with the scale: about 0.00002 at scale 1 and about 0.001 at scale 100.
// Rounding in the scale read back from a rotated object therefore does not trigger a costly
// rebuild.
bool near_scale(const Vec3& a, const Vec3& b) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), Vec3(1e-5f) * (glm::abs(a) + 1.0f)));
}

// One convex piece of a collider in the frame its shape is built in.
struct Piece {
    int collider = -1;
    bool box = false;
    // Half extents, rotation and origin describe a box; a hull leaves them at their defaults and
    // uses `points`, which are already in the frame.
    Vec3 half{0};
    Quat rot{1, 0, 0, 0};
    Vec3 origin{0};
    std::vector<Vec3> points;
    Vec3 lo{0}, hi{0};  // bounds in the frame
};

// Bullet's tree broadphase retires pairs whose boxes parted only a tenth at a time, so a busy
// pile keeps many stale pairs; running the narrow phase on them costs more than the boxes test.
void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                   const btDispatcherInfo& info) {
    const btBroadphaseProxy* a = pair.m_pProxy0;
    const btBroadphaseProxy* b = pair.m_pProxy1;
    if (TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax))
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The same test that near_callback makes, so a pair it skipped can be recognised afterwards by its
// manifold. An object that is not in the broadphase has no handle and counts as not overlapping.
bool boxes_overlap(const btCollisionObject* a, const btCollisionObject* b) {
    const btBroadphaseProxy* pa = a->getBroadphaseHandle();
    const btBroadphaseProxy* pb = b->getBroadphaseHandle();
    return pa && pb &&
           TestAabbAgainstAabb2(pa->m_aabbMin, pa->m_aabbMax, pb->m_aabbMin, pb->m_aabbMax);
}

}  // namespace

// Continuous collision leaves "predictive" manifolds in the dispatcher until the next step; a
// body removed in between would leave them pointing at freed memory. They are let go right
// after each step instead.
struct World : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void drop_predictive_contacts() { releasePredictiveContacts(); }
};

struct PhysicsWorld::Impl {
    double step_dt = 0;  // scaled length of the step being taken
    struct ShapeSet {
        // Owns the pieces and the compound around them. `root` points at one of these or at the
        // shared placeholder, so clearing this list leaves a Bullet object that still uses `root`
        // with a dangling shape.
        std::vector<std::unique_ptr<btCollisionShape>> owned;
        btCollisionShape* root = nullptr;
        std::vector<int> child_collider;  // compound child index -> collider id
        int single = -1;                  // every child is this collider's
        Vec3 offset{0};                   // shape origin in the frame (the centre of mass)
        // Thinnest side of the whole shape's bounds; apply_props derives the continuous collision
        // settings from it.
        float min_extent = 0;
    };

    struct ColliderRec {
        // The slot outlives its collider until purge, because pairs of the last step may still
        // name the id.
        Collider* c = nullptr;  // null once removed
        int body = -1;          // attached body, -1 when static
        // This can lag behind the component's own flag until the next flush. detach_from_body
        // relies on that: it tells which of the body's two lists holds the id.
        bool trigger = false;   // as built
        bool dirty = false;
        // Own Bullet object: a static collider, or any trigger (a trigger on a body follows
        // its object like a kinematic one).
        std::unique_ptr<btCollisionObject> obj;
        ShapeSet shapes;
        Motion motion = Motion::Static;
        Vec3 scale{1};
        // Pose last handed to Bullet, compared with the object's pose to find moves.
        Pose pushed;
    };

    struct BodyRec {
        RigidBody* rb = nullptr;
        SceneObject* obj = nullptr;
        std::unique_ptr<btRigidBody> body;
        ShapeSet shapes;
        std::vector<int> members;   // solid colliders in the body's shape
        std::vector<int> triggers;  // trigger colliders that move with it
        Motion motion = Motion::Dynamic;
        // Bullet holds a raw pointer to the body while this is true, so the body must be taken out
        // of the world before it is freed or gets another shape.
        bool in_world = false;
        // Set once apply_props has run; until then the starting velocities come from the
        // component.
        bool built = false;
        bool shape_dirty = false;
        bool props_dirty = false;
        // The id is already in dirty_bodies, so several changes before a flush lead to one
        // rebuild.
        bool queued = false;
        Vec3 scale{1};
        // Transform version last seen or written here. A different value on a dynamic body means
        // that something else moved the object.
        unsigned long version = 0;
        Pose pushed;
        Pose stepped;  // kinematic: the pose at the last step, for its velocity
        bool has_stepped = false;
    };

    struct Pair {
        // Bit 62 is the trigger bit, bits 31 to 61 hold the lower id and bits 0 to 30 the higher
        // one. Solid colliders 3 and 5 give 3 * 2^31 + 5 = 6442450949. Whichever order Bullet
        // lists them in, the key is the same.
        uint64_t key;  // trigger bit, lower collider id, higher collider id
        Vec3 point;
        Vec3 normal;  // from the higher id's side towards the lower id's
        bool operator<(const Pair& o) const { return key < o.key; }
    };

    // The declaration order matters: the world is constructed from the four members above it and,
    // as members are destroyed in reverse, goes away before them.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    World world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape placeholder{0.001f};  // a body with no solid collider still moves

    std::vector<ColliderRec> colliders;
    std::vector<int> free_colliders;
    std::vector<int> freed_colliders;  // removed, recycled once no pair names them
    std::vector<BodyRec> bodies;
    std::vector<int> free_bodies;
    std::vector<int> dirty_colliders;
    std::vector<int> dirty_bodies;
    std::vector<int> standalone;  // collider ids that own a Bullet object
    size_t live_colliders = 0, live_bodies = 0;

    // Touching pairs of the previous and the current step, both sorted by key so that dispatch can
    // merge them.
    std::vector<Pair> prev, cur;
    std::vector<Piece> pieces;
    // `moved` collects the static objects that push found displaced. `one_gone` stays one element
    // long, so waking the neighbours of a single object needs no allocation.
    std::vector<const btCollisionObject*> moved, one_gone{nullptr};
    // Used as a stack by call_all; its shared pointers keep components alive while their hooks
    // run.
    std::vector<std::shared_ptr<Component>> hook_scratch;
    bool dispatching = false;

    // A body's own parts never meet each other (a roller and the knives it carries).
    struct SameBodyFilter : btOverlapFilterCallback {
        const Impl* m = nullptr;
        // Gives the id of the body a proxy belongs to, also for a trigger that has its own Bullet
        // object but rides on a body. Anything static gives -1.
        int body_of(const btBroadphaseProxy* p) const {
            auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
            if (!o) return -1;
            if (o->getUserIndex() == kOwnedByBody) return o->getUserIndex2();
            if (o->getUserIndex() == kOwnedByCollider) {
                const int id = o->getUserIndex2();
                return id >= 0 && id < int(m->colliders.size()) ? m->colliders[id].body : -1;
            }
            return -1;
        }
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
            // Installing a filter callback replaces Bullet's default group and mask test, so it
            // has to be repeated here.
            if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
                !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
                return false;
            const int ba = body_of(a);
            // The sign test comes first because two objects without a body both give -1 and would
            // otherwise look like parts of one body.
            return ba < 0 || ba != body_of(b);
        }
    } same_body_filter;

    Scene& scene;
    explicit Impl(Scene& s) : scene(s) {
        same_body_filter.m = this;
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&same_body_filter);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Bullet widens every broadphase box by this (2 cm by default): at the size of our
        // pieces that pairs up far too many neighbours that never touch.
        gContactBreakingThreshold = kBreakingThreshold;
        dispatcher.setNearCallback(near_callback);
    }

    // The world keeps raw pointers, so the objects leave it here, before the member destructors
    // free them.
    ~Impl() {
        for (auto& r : colliders)
            if (r.obj) world.removeCollisionObject(r.obj.get());
        for (auto& b : bodies)
            if (b.body && b.in_world) world.removeRigidBody(b.body.get());
    }

    // ---- registration ----

    void mark(int id) {
        // The flag keeps an id from being queued twice. Nothing is rebuilt yet; flush does that,
        // so many setters in a row cost one rebuild.
        if (id < 0 || colliders[id].dirty) return;
        colliders[id].dirty = true;
        dirty_colliders.push_back(id);
    }
    // A shape change leads to new properties as well, since build_body_shape sets props_dirty
    // itself; a property change leaves the shape alone.
    void mark_body(int id, bool shape) {
        auto& b = bodies[id];
        (shape ? b.shape_dirty : b.props_dirty) = true;
        if (!b.queued) {
            b.queued = true;
            dirty_bodies.push_back(id);
        }
    }

    // Bodies asleep on something that goes away or moves must notice.
    void wake_touching(const std::vector<const btCollisionObject*>& gone) {
        // Neighbours are found through the contact manifolds of the last step. This must therefore
        // run before an object leaves the world, because removing it discards its manifolds.
        if (gone.empty()) return;
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            auto* a = const_cast<btCollisionObject*>(m->getBody0());
            auto* b = const_cast<btCollisionObject*>(m->getBody1());
            for (const btCollisionObject* g : gone) {
                // Without the force argument Bullet ignores this call for static and kinematic
                // objects, so just dynamic neighbours wake.
                if (a == g) b->activate();
                if (b == g) a->activate();
            }
        }
    }
    void wake_touching(const btCollisionObject* gone) {
        one_gone[0] = gone;
        wake_touching(one_gone);
    }

    void drop_standalone(ColliderRec& r, int id) {
        if (!r.obj) return;
        // The order is fixed: wake the neighbours while the manifolds exist, take the object out
        // of the world, free it, and free its shapes last because the object points at them.
        wake_touching(r.obj.get());
        world.removeCollisionObject(r.obj.get());
        r.obj.reset();
        r.shapes = {};
        standalone.erase(std::find(standalone.begin(), standalone.end(), id));
    }

    void detach_from_body(ColliderRec& r, int id) {
        if (r.body < 0) return;
        auto& b = bodies[r.body];
        // The list is chosen by the flag as built, so callers must detach before they store a new
        // trigger flag.
        auto& list = r.trigger ? b.triggers : b.members;
        auto it = std::find(list.begin(), list.end(), id);
        if (it != list.end()) {
            list.erase(it);
            // Triggers are not part of the body's compound, so losing one needs no rebuild of the
            // body.
            if (!r.trigger) mark_body(r.body, true);
        }
        r.body = -1;
    }

    void remove_collider(int id) {
        auto& r = colliders[id];
        if (!r.c) return;
        // Clearing the pointer first makes live() fail for this id. A removed collider thus gets
        // no exit call for pairs it was in, and neither does the other side.
        r.c = nullptr;
        drop_standalone(r, id);
        detach_from_body(r, id);
        // The id goes to the waiting list rather than straight to free_colliders: a new collider
        // taking it at once would inherit the old one's pairs.
        freed_colliders.push_back(id);
        --live_colliders;
    }

    void remove_body(int id) {
        auto& b = bodies[id];
        if (!b.rb) return;
        if (b.body && b.in_world) {
            wake_touching(b.body.get());
            world.removeRigidBody(b.body.get());
        }
        for (int m : b.members) {
            // The link is cut directly instead of through detach_from_body, which would erase from
            // the list being walked. The next flush then attaches the collider to another body or
            // makes it static.
            colliders[m].body = -1;
            mark(m);
        }
        for (int t : b.triggers) {
            colliders[t].body = -1;
            mark(t);
        }
        // The id may still sit in dirty_bodies. That does no harm: flush skips a slot with no
        // component, and if the slot is reused and queued again, the second visit finds its dirty
        // flags already cleared.
        b = BodyRec{};
        // Body ids can be reused at once because contact pairs name colliders, not bodies.
        free_bodies.push_back(id);
        --live_bodies;
    }

    // ---- shapes ----

    void collect(const Collider& c, int id, const Mat4& to_frame) {
        // A box stays a box: the lengths of the matrix columns give its scale and the normalised
        // columns its rotation. With size 1 and a scale of 2 along x, the half extent there is 1 *
        // 2 * 0.5 = 1.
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
            // A negative size counts by its absolute value, and a flat box still gets a tiny
            // thickness.
            p.half = glm::max(glm::abs(box->size()) * len * 0.5f, Vec3(1e-4f));
            glm::mat3 rm = glm::mat3_cast(p.rot);
            // Bounds of the rotated box: each axis adds its absolute direction times its half
            // extent. Half extents (1, 2, 3) turned 90 degrees about z give (2, 1, 3).
            Vec3 ext = glm::abs(rm[0]) * p.half.x + glm::abs(rm[1]) * p.half.y +
                       glm::abs(rm[2]) * p.half.z;
            p.lo = p.origin - ext;
            p.hi = p.origin + ext;
            pieces.push_back(std::move(p));
        } else if (auto* mesh = dynamic_cast<const MeshCollider*>(&c)) {
            // Each part becomes a hull of its own, so a concave mesh can be made of several convex
            // parts. All of them carry the same collider id.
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
    void build(ShapeSet& s) {
        // This frees the previous shapes, so the Bullet object that used them must already be out
        // of the world or gone.
        s = {};
        if (pieces.empty()) {
            // The placeholder is shared and not put in `owned`. The extent below is its diameter,
            // twice the 0.001 radius.
            s.root = &placeholder;
            s.min_extent = 0.002f;
            return;
        }
        Vec3 sum(0), lo(1e30f), hi(-1e30f);
        double weight = 0;
        for (auto& p : pieces) {
            // The small floor gives flat pieces a volume above zero, so they still count in the
            // weighted centre.
            Vec3 e = glm::max(p.hi - p.lo, Vec3(1e-4f));
            double w = double(e.x) * e.y * e.z;
            sum += (p.lo + p.hi) * 0.5f * float(w);
            weight += w;
            lo = glm::min(lo, p.lo);
            hi = glm::max(hi, p.hi);
        }
        // Bounding volumes stand in for mass. A unit cube centred at x = 0 and a 2 x 1 x 1 box
        // centred at x = 3 have weights 1 and 2, which puts the centre at 6 / 3 = 2.
        s.offset = weight > 0 ? sum / float(weight) : (lo + hi) * 0.5f;
        Vec3 ext = hi - lo;
        s.min_extent = std::max(std::min({ext.x, ext.y, ext.z}), 1e-4f);

        // Makes the Bullet shape for one piece and sets `local` to its placement relative to the
        // centre. `s.owned` keeps the shape; the returned pointer is just for linking it up.
        auto make = [&](Piece& p, btTransform& local) -> btCollisionShape* {
            if (p.box) {
                auto* b = new btBoxShape(bt(p.half));
                b->setMargin(
                    std::min(kBoxMargin, 0.25f * std::min({p.half.x, p.half.y, p.half.z})));
                // A Bullet box is axis-aligned and centred, so its rotation and origin go into the
                // child transform. A hull has both in its points and gets the identity.
                local = btTransform(bt(p.rot), bt(p.origin - s.offset));
                s.owned.emplace_back(b);
                return b;
            }
            // The points move in by the margin along each axis of their bounds, so with the
            // margin around them the shape keeps the points' size (to within the rounding of
            // slanted faces) and the same number of vertices.
            Vec3 e = p.hi - p.lo;
            // A piece 2 cm thin gets a margin of 0.1 * 0.02 = 0.002, while anything 4 cm or
            // thicker gets the full 0.004.
            float margin = std::min(kHullMargin, 0.1f * std::max(std::min({e.x, e.y, e.z}), 1e-3f));
            Vec3 half = glm::max(e * 0.5f, Vec3(1e-6f));
            Vec3 mid = (p.lo + p.hi) * 0.5f - s.offset;
            // For that 2 cm piece the half extent is 0.01, so the factor is 1 - 0.002 / 0.01 =
            // 0.8. An outer point moves in to 0.008 and the margin brings the surface back to
            // 0.01. The lower limit of 0.5 keeps very flat pieces from collapsing or turning
            // inside out.
            Vec3 squeeze = glm::max(Vec3(1) - Vec3(margin) / half, Vec3(0.5f));
            auto* h = new btConvexHullShape();
            // Passing false puts off recomputing the bounds for each point; recalcLocalAabb does
            // it once at the end.
            for (auto& v : p.points)
                h->addPoint(bt(mid + (v - s.offset - mid) * squeeze), false);
            h->optimizeConvexHull();
            if (h->getNumPoints() < 4) {  // flat or degenerate cloud: the raw points
                for (auto& v : p.points)
                    h->addPoint(bt(v - s.offset), false);
            }
            h->setMargin(margin);
            h->recalcLocalAabb();  // the cached box includes the margin: set that first
            local.setIdentity();
            s.owned.emplace_back(h);
            return h;
        };

        btTransform local;
        // A single hull, or a single unrotated box, can be the root itself. A single rotated box
        // cannot, because just a compound child can carry a local rotation; it reuses the shape
        // and `local` already made here.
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
                // Children are added in the same order, so this list's index equals Bullet's child
                // index. collider_of depends on that.
                s.child_collider.push_back(p.collider);
                // Ids are not negative, so once this is -1 it stays -1: one foreign piece is
                // enough to make the shape mixed.
                if (p.collider != s.single) s.single = -1;
            }
        }
        s.owned.emplace_back(compound);
        s.root = compound;
    }

    // Expects the record's trigger flag, motion and body to be set and no Bullet object to exist.
    // Adding to the world tests for overlaps, and the filter looks up the body through this
    // record.
    void build_standalone(int id) {
        auto& r = colliders[id];
        SceneObject& o = r.c->object();
        Pose pose = pose_of(o);
        pieces.clear();
        collect(*r.c, id, glm::inverse(rigid_matrix(pose)) * o.world_matrix());
        build(r.shapes);
        r.scale = o.lossy_scale();
        r.pushed = pose;
        r.obj = std::make_unique<btCollisionObject>();
        r.obj->setCollisionShape(r.shapes.root);
        r.obj->setWorldTransform(to_bt(pose, r.shapes.offset));
        r.obj->setInterpolationWorldTransform(r.obj->getWorldTransform());
        int flags = r.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
        if (r.motion == Motion::Static) {
            flags |= btCollisionObject::CF_STATIC_OBJECT;
        } else {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            // Bullet skips a pair when both sides are inactive. Keeping this object active means
            // that its contacts with a sleeping body are still worked out.
            r.obj->setActivationState(DISABLE_DEACTIVATION);
        }
        r.obj->setCollisionFlags(flags);
        r.obj->setUserIndex(kOwnedByCollider);
        r.obj->setUserIndex2(id);
        // `pieces` still holds what collect found. With nothing in it, as for a zero scale, the
        // object stays listed but in group 0, where neither contacts nor rays find it.
        int group = pieces.empty() ? 0 : group_of(r.motion, r.trigger);
        world.addCollisionObject(r.obj.get(), group, mask_of(group));
        standalone.push_back(id);
    }

    void rebuild_standalone(int id) {
        drop_standalone(colliders[id], id);
        build_standalone(id);
    }

    void build_body_shape(int id) {
        auto& b = bodies[id];
        Pose pose = pose_of(*b.obj);
        // All members are brought into the body's own unscaled frame, so colliders on child
        // objects keep their place relative to it.
        Mat4 inv = glm::inverse(rigid_matrix(pose));
        pieces.clear();
        for (int m : b.members) {
            auto& r = colliders[m];
            if (r.c) collect(*r.c, m, inv * r.c->object().world_matrix());
        }
        // Bullet's contacts and broadphase box belong to the old shape, so the body leaves the
        // world before build frees that shape.
        if (b.in_world) {
            wake_touching(b.body.get());
            world.removeRigidBody(b.body.get());
            b.in_world = false;
        }
        build(b.shapes);
        b.body->setCollisionShape(b.shapes.root);
        b.body->setWorldTransform(to_bt(pose, b.shapes.offset));
        b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
        b.scale = b.obj->lossy_scale();
        b.version = b.obj->transform_version();
        b.pushed = pose;
        b.shape_dirty = false;
        // Inertia and the sweep settings depend on the shape, and the body is now out of the
        // world. apply_props has to follow to put both right.
        b.props_dirty = true;
    }

    // Needs a built shape. The body is taken out and added again because its collision group is
    // given on entry, and because Bullet then handles static and dynamic bodies differently.
    void apply_props(int id) {
        auto& b = bodies[id];
        RigidBody& rb = *b.rb;
        btRigidBody& body = *b.body;
        if (b.in_world) {
            world.removeRigidBody(&body);
            b.in_world = false;
        }
        Motion motion = rb.is_kinematic() ? Motion::Kinematic : Motion::Dynamic;
        bool switched = b.built && motion != b.motion;
        if (motion == Motion::Kinematic) {
            body.setMassProps(0, btVector3(0, 0, 0));
            body.setCollisionFlags(body.getCollisionFlags() |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
            // The forced variant is needed in both branches: plain setActivationState does not
            // change a body whose state is DISABLE_DEACTIVATION, so a body turned dynamic could
            // otherwise not fall asleep.
            body.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            btVector3 inertia(0, 0, 0);
            // The placeholder's inertia is used when the body has no solid collider, so such a
            // body still has a finite response to torque.
            b.shapes.root->calculateLocalInertia(rb.mass(), inertia);
            body.setMassProps(rb.mass(), inertia);
            body.setCollisionFlags(body.getCollisionFlags() &
                                   ~btCollisionObject::CF_KINEMATIC_OBJECT);
            body.forceActivationState(ACTIVE_TAG);
            body.setDeactivationTime(0);
        }
        body.updateInertiaTensor();
        if (rb.use_gravity()) {
            // This must come before addRigidBody, which gives the body the world's gravity unless
            // the flag is set. Setting the flag does not clear gravity given earlier, hence the
            // explicit zero in the other branch.
            body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        } else {
            body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body.setGravity(btVector3(0, 0, 0));
        }
        // Unity's drag divides velocity by (1 + drag*dt) each step: per second that is
        // about exp(-drag), Bullet's damping is the fraction lost per second.
        body.setDamping(btScalar(1 - std::exp(-std::max(rb.drag(), 0.0f))),
                        btScalar(1 - std::exp(-std::max(rb.angular_drag(), 0.0f))));
        // Linear and angular speed below which a body may fall asleep. Bullet's defaults of 0.8
        // and 1.0 would stop small, slow pieces too early.
        body.setSleepingThresholds(0.05f, 0.1f);
        // Small, fast pieces must not tunnel through blades and floors.
        float e = b.shapes.min_extent;
        // For a piece 2 cm thin the sweep starts when it moves more than 1 cm in a step, using a
        // sphere of radius 8 mm that fits within the 1 cm half extent. A threshold of 0 turns the
        // sweep off.
        body.setCcdMotionThreshold(motion == Motion::Dynamic ? 0.5f * e : 0.0f);
        body.setCcdSweptSphereRadius(0.4f * e);

        // Velocities are loaded on the first build or on a change of motion. On other property
        // changes Bullet's own values stay, so setting the mass in flight does not stop a body.
        if (!b.built || switched) {
            Vec3 v = switched ? Vec3(0) : rb.velocity_;
            Vec3 w = switched ? Vec3(0) : rb.angular_velocity_;
            if (motion == Motion::Kinematic) v = w = Vec3(0);
            body.setLinearVelocity(bt(v));
            body.setAngularVelocity(bt(w));
            rb.velocity_ = v;
            rb.angular_velocity_ = w;
        }
        // The root is tested as well as the member list, because members with zero scale give no
        // pieces and end up with the placeholder.
        int group =
            b.members.empty() || b.shapes.root == &placeholder ? 0 : group_of(motion, false);
        world.addRigidBody(&body, group, mask_of(group));
        b.in_world = true;
        // Forces added before the body was in the world were stored on the component and are
        // applied here. They are cleared afterwards so that a later property change does not apply
        // them again.
        if (motion == Motion::Dynamic) {
            if (rb.force_ != Vec3(0)) body.applyCentralForce(bt(rb.force_));
            if (rb.torque_ != Vec3(0)) body.applyTorque(bt(rb.torque_));
        }
        rb.force_ = rb.torque_ = Vec3(0);
        bool motion_changed = b.motion != motion || !b.built;
        b.motion = motion;
        b.built = true;
        b.props_dirty = false;
        // A trigger's collision group and flags follow its body's motion, so a change of motion
        // rebuilds the triggers riding on it.
        if (motion_changed)
            for (int t : b.triggers) {
                colliders[t].motion = motion;
                rebuild_standalone(t);
            }
    }

    // ---- the sync before a step or a ray ----

    RigidBody* attached_body(Collider& c, PhysicsWorld* self) {
        // The search starts at the collider's own object, and the nearest RigidBody decides. If
        // that one is not registered in this world, the collider counts as static; bodies further
        // up are not tried.
        for (SceneObject* o = &c.object(); o; o = o->parent())
            if (auto* rb = o->get<RigidBody>())
                return rb->world_ == self && rb->id_ >= 0 ? rb : nullptr;
        return nullptr;
    }

    // Colliders go first, since attaching or detaching them marks bodies. Each body is then
    // rebuilt once in the second loop, however many of its colliders changed.
    void flush(PhysicsWorld* self) {
        for (size_t i = 0; i < dirty_colliders.size(); ++i) {
            int id = dirty_colliders[i];
            auto& r = colliders[id];
            r.dirty = false;
            if (!r.c) continue;
            RigidBody* rb = attached_body(*r.c, self);
            int body = rb ? rb->id_ : -1;
            drop_standalone(r, id);
            // Detaching reads the old trigger flag and body, so it has to come before the two
            // assignments that follow.
            detach_from_body(r, id);
            r.trigger = r.c->is_trigger();
            r.body = body;
            if (body >= 0 && !r.trigger) {
                bodies[body].members.push_back(id);
                mark_body(body, true);
            } else {
                if (body >= 0) bodies[body].triggers.push_back(id);
                // The component is asked rather than the record, because a newly added body has
                // not been through apply_props and its recorded motion is just the default.
                r.motion = body < 0                          ? Motion::Static
                           : bodies[body].rb->is_kinematic() ? Motion::Kinematic
                                                             : Motion::Dynamic;
                build_standalone(id);
            }
        }
        dirty_colliders.clear();
        for (size_t i = 0; i < dirty_bodies.size(); ++i) {
            int id = dirty_bodies[i];
            auto& b = bodies[id];
            b.queued = false;
            if (!b.rb) continue;
            // The shape goes first: it sets props_dirty, and apply_props reads the inertia and
            // thinnest side from the new shape.
            if (b.shape_dirty) build_body_shape(id);
            if (b.props_dirty) apply_props(id);
        }
        dirty_bodies.clear();
    }

    // Forget pairs of removed colliders, then let their ids be used again.
    void purge() {
        // Runs at the start of a step and not for rays, so removed ids stay reserved until `prev`
        // has been cleared of them.
        if (freed_colliders.empty()) return;
        auto gone = [&](uint64_t key) {
            // The mask drops the trigger bit, which the shift would otherwise leave just above the
            // lower id.
            int lo = int((key >> 31) & 0x7fffffff), hi = int(key & 0x7fffffff);
            return !colliders[lo].c || !colliders[hi].c;
        };
        prev.erase(
            std::remove_if(prev.begin(), prev.end(), [&](const Pair& p) { return gone(p.key); }),
            prev.end());
        for (int id : freed_colliders) {
            colliders[id] = ColliderRec{};
            free_colliders.push_back(id);
        }
        freed_colliders.clear();
    }

    // Moves by code reach Bullet: static and kinematic things every step, dynamic bodies when
    // their object's transform changed since we last wrote it.
    void push(bool for_ray) {
        moved.clear();
        push_standalone(for_ray);
        wake_touching(moved);
        push_bodies(for_ray);
    }

    void push_standalone(bool for_ray) {
        for (int id : standalone) {
            auto& r = colliders[id];
            SceneObject& o = r.c->object();
            Pose pose = pose_of(o);
            // Unmoved objects stop here, which keeps a large static scene cheap.
            if (pose == r.pushed) continue;
            if (!near_scale(o.lossy_scale(), r.scale)) {
                rebuild_standalone(id);
                // The rebuild erased the id and appended it at the end, so the loop's iterators
                // are no longer valid. The restart passes quickly over objects already handled,
                // whose pushed pose now matches, and the rebuilt one does not come up for another
                // rebuild.
                return push_standalone(for_ray);  // `standalone` changed under us
            }
            r.pushed = pose;
            r.obj->setWorldTransform(to_bt(pose, r.shapes.offset));
            // The other objects in this list are triggers riding on bodies. They hold nothing up,
            // so nothing has to wake when they move.
            if (r.motion == Motion::Static) moved.push_back(r.obj.get());
            // A simulation step refreshes the broadphase boxes itself; a ray test does not, so it
            // needs them brought up to date here.
            if (for_ray) world.updateSingleAabb(r.obj.get());
        }
    }

    // A kinematic body moved by code carries the velocity of that move, so what rests on it is
    // carried along (a turning roller feeds the pieces on it).
    void give_kinematic_velocity(BodyRec& b, const Pose& pose) {
        Vec3 v(0), w(0);
        // The first step has no earlier pose, so a body placed somewhere does not start with a
        // huge velocity.
        if (b.has_stepped && step_dt > 0) {
            const float inv = float(1.0 / step_dt);
            v = (pose.p - b.stepped.p) * inv;
            Quat dq = pose.q * glm::inverse(b.stepped.q);
            // A quaternion and its negative are the same rotation. Flipping the sign takes the
            // turn of at most 180 degrees instead of the long way round.
            if (dq.w < 0) dq = -dq;
            const float half = std::acos(std::min(1.0f, dq.w));
            const float s = std::sin(half);
            // The quaternion holds half the angle. A 90 degree turn in 0.02 s gives half = 0.785
            // and a speed of 2 * 0.785 * 50 = 78.5 rad/s about the axis. Below the limit the axis
            // is not well defined, so the spin stays zero.
            if (s > 1e-6f) w = Vec3(dq.x, dq.y, dq.z) / s * (2 * half * inv);
        }
        b.stepped = pose;
        b.has_stepped = true;
        b.body->setLinearVelocity(bt(v));
        b.body->setAngularVelocity(bt(w));
        // Bullet does not wake what sleeps on a moving kinematic body; a turning roller must.
        if (v != Vec3(0) || w != Vec3(0)) wake_touching(b.body.get());
    }

    void push_bodies(bool for_ray) {
        for (size_t id = 0; id < bodies.size(); ++id) {
            auto& b = bodies[id];
            if (!b.in_world) continue;
            bool kinematic = b.motion == Motion::Kinematic;
            unsigned long version = b.obj->transform_version();
            // Kinematic bodies go on even when unmoved, because their velocity must drop to zero
            // in the step after they stop.
            if (!kinematic && version == b.version) continue;
            b.version = version;
            Pose pose = pose_of(*b.obj);
            // Skipped for rays: recording the pose there would use up part of the move, and the
            // next step would see too small a velocity.
            if (kinematic && !for_ray) give_kinematic_velocity(b, pose);
            if (pose == b.pushed) continue;
            // Scale is baked into the shape, so a new scale means a new shape. apply_props also
            // puts the body back into the world.
            if (!near_scale(b.obj->lossy_scale(), b.scale)) {
                build_body_shape(int(id));
                apply_props(int(id));
                continue;
            }
            b.pushed = pose;
            btTransform t = to_bt(pose, b.shapes.offset);
            b.body->setWorldTransform(t);
            if (!kinematic) {
                b.body->setInterpolationWorldTransform(t);
                // Forced, so that a sleeping body moved by code reacts at its new place.
                b.body->activate(true);
            }
            if (for_ray) world.updateSingleAabb(b.body.get());
        }
    }

    void write_back() {
        for (auto& b : bodies) {
            // Kinematic bodies are driven by their objects, not the reverse, and a sleeping body
            // has not moved.
            if (!b.in_world || b.motion != Motion::Dynamic || !b.body->isActive()) continue;
            const btTransform& t = b.body->getWorldTransform();
            Quat q = gq(t.getRotation());
            // The reverse of to_bt. With an offset of (0, 1, 0), no rotation and the centre at
            // height 3, the object goes to height 2.
            Pose pose{gv(t.getOrigin()) - q * b.shapes.offset, q};
            if (pose == b.pushed) continue;
            b.obj->set_position(pose.p);
            b.obj->set_rotation(pose.q);
            b.pushed = pose;
            // Read after the two setters so that this write is not taken for a move by code in the
            // next push.
            b.version = b.obj->transform_version();
        }
    }

    // ---- contacts ----

    int collider_of(const btCollisionObject* o, int index) const {
        // `index` is the child index Bullet reports for a compound. It matters just for a body
        // whose pieces come from several colliders; an index out of range falls back to the first
        // child's collider.
        int id = o->getUserIndex2();
        if (o->getUserIndex() == kOwnedByCollider) return id;
        if (o->getUserIndex() != kOwnedByBody) return -1;
        const ShapeSet& s = bodies[id].shapes;
        if (s.single >= 0) return s.single;
        if (index >= 0 && index < int(s.child_collider.size())) return s.child_collider[index];
        return s.child_collider.empty() ? -1 : s.child_collider[0];
    }

    bool has_parts(const btCollisionObject* o) const {
        return o->getUserIndex() == kOwnedByBody && bodies[o->getUserIndex2()].shapes.single < 0;
    }

    void gather() {
        cur.clear();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            int np = m->getNumContacts();
            if (np == 0) continue;
            const btCollisionObject* a = m->getBody0();
            const btCollisionObject* b = m->getBody1();
            if (!boxes_overlap(a, b)) continue;  // a stale pair: its points were not refreshed
            bool many = has_parts(a) || has_parts(b);
            for (int k = 0; k < np; ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                // The distance is negative when the shapes overlap, so this keeps penetrating
                // points and those with a very small gap.
                if (pt.getDistance() > kTouch) continue;
                int ca = collider_of(a, pt.m_index0), cb = collider_of(b, pt.m_index1);
                if (ca < 0 || cb < 0 || ca == cb) continue;
                const auto& ra = colliders[ca];
                const auto& rb = colliders[cb];
                if (!ra.c || !rb.c) continue;
                if (ra.body >= 0 && ra.body == rb.body) continue;  // one body's own parts
                Vec3 normal = gv(pt.m_normalWorldOnB);             // from b towards a
                uint64_t lo = uint64_t(std::min(ca, cb)), hi = uint64_t(std::max(ca, cb));
                uint64_t trig = (ra.trigger || rb.trigger) ? 1ull << 62 : 0;
                // Stored from the lower id's point of view, so the normal is turned round when
                // Bullet's first object has the higher id.
                cur.push_back({trig | (lo << 31) | hi, gv(pt.getPositionWorldOnB()),
                               ca < cb ? normal : -normal});
                // If neither object mixes colliders, all points of the manifold belong to the same
                // pair and the first touching one is enough.
                if (!many) break;
            }
        }
        // Sorting brings equal keys together, so a pair touching at several points is reported
        // once. Which of its points survives is not specified, as std::sort does not keep the
        // order of equals.
        std::sort(cur.begin(), cur.end());
        cur.erase(std::unique(cur.begin(), cur.end(),
                              [](const Pair& x, const Pair& y) { return x.key == y.key; }),
                  cur.end());
    }

    enum class Phase { Enter, Stay, Exit };

    void call_all(SceneObject& o, void (Component::*hook)(const Contact&), const Contact& c) {
        // The component list is copied because a hook may add or remove components. Starting at
        // the current end and indexing instead of iterating lets a nested call grow the vector
        // without disturbing this one.
        size_t base = hook_scratch.size();
        hook_scratch.insert(hook_scratch.end(), o.components().begin(), o.components().end());
        for (size_t i = base; i < hook_scratch.size(); ++i) {
            Component* comp = hook_scratch[i].get();
            if (!comp->destroyed()) (comp->*hook)(c);
        }
        hook_scratch.resize(base);
    }

    bool live(int id) const {
        const Collider* c = colliders[id].c;
        return c && !c->destroyed() && !c->object().destroyed();
    }

    // Tells one side: the collider's object, then its body's object when that is another one.
    void tell(int self, int other, const Pair& p, bool self_is_lo, Phase phase, bool trigger) {
        // Checked again for each side, since a hook called a moment ago may have removed or
        // destroyed either collider.
        if (!live(self) || !live(other)) return;
        Collider* sc = colliders[self].c;
        Collider* oc = colliders[other].c;
        // The shared pointers keep the objects and the other collider alive through the hooks,
        // which may drop the last outside reference to them.
        auto keep_self = sc->object().shared_from_this();
        auto keep_other = oc->object().shared_from_this();
        auto keep_oc = oc->shared_from_this();
        Contact c;
        c.other = &oc->object();
        c.other_collider = oc;
        if (!trigger) {
            c.point = p.point;
            // Each side gets a normal that points from the other collider towards itself. For an
            // exit, point and normal are those of the last step in which the pair touched.
            c.normal = self_is_lo ? p.normal : -p.normal;
        }
        using Hook = void (Component::*)(const Contact&);
        Hook hook = trigger ? (phase == Phase::Enter  ? &Component::on_trigger_enter
                               : phase == Phase::Stay ? &Component::on_trigger_stay
                                                      : &Component::on_trigger_exit)
                            : (phase == Phase::Enter  ? &Component::on_collision_enter
                               : phase == Phase::Stay ? &Component::on_collision_stay
                                                      : &Component::on_collision_exit);
        SceneObject* body_obj = nullptr;
        int body = colliders[self].body;
        if (body >= 0 && bodies[body].obj != &sc->object()) body_obj = bodies[body].obj;
        std::shared_ptr<SceneObject> keep_body = body_obj ? body_obj->shared_from_this() : nullptr;
        call_all(*keep_self, hook, c);
        // The first round of hooks may have destroyed something, so both the body's object and the
        // other collider are tested again.
        if (body_obj && !body_obj->destroyed() && live(other)) call_all(*body_obj, hook, c);
    }

    void report(const Pair& p, Phase phase) {
        int lo = int((p.key >> 31) & 0x7fffffff), hi = int(p.key & 0x7fffffff);
        bool trigger = (p.key >> 62) & 1;
        // The collider with the lower id is told first.
        tell(lo, hi, p, true, phase, trigger);
        tell(hi, lo, p, false, phase, trigger);
    }

    // Merges two sorted lists. With previous keys 1 and 3 and current keys 2 and 3, key 1 gives an
    // exit, 2 an enter and 3 a stay. A collider that becomes a trigger changes its key, so it gets
    // a collision exit and a trigger enter.
    void dispatch() {
        dispatching = true;
        size_t i = 0, j = 0;
        while (i < cur.size() || j < prev.size()) {
            if (j == prev.size() || (i < cur.size() && cur[i].key < prev[j].key)) {
                report(cur[i++], Phase::Enter);
            } else if (i == cur.size() || prev[j].key < cur[i].key) {
                report(prev[j++], Phase::Exit);
            } else {
                report(cur[i++], Phase::Stay);
                ++j;
            }
        }
        dispatching = false;
        // The current pairs become the previous ones, and the old vector's memory is reused by the
        // next gather.
        std::swap(prev, cur);
    }
};

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>(scene)) {}

// Components can outlive the world. Clearing their links keeps their destructors from calling into
// it.
PhysicsWorld::~PhysicsWorld() {
    for (auto& r : impl_->colliders)
        if (r.c) {
            r.c->world_ = nullptr;
            r.c->id_ = -1;
        }
    for (auto& b : impl_->bodies)
        if (b.rb) {
            b.rb->world_ = nullptr;
            b.rb->id_ = -1;
        }
}

Vec3 PhysicsWorld::gravity() const {
    return gv(impl_->world.getGravity());
}
void PhysicsWorld::set_gravity(const Vec3& g) {
    impl_->world.setGravity(bt(g));
}
size_t PhysicsWorld::body_count() const {
    return impl_->live_bodies;
}
size_t PhysicsWorld::collider_count() const {
    return impl_->live_colliders;
}

// Applies queued changes without simulating and without pushing moved objects.
void PhysicsWorld::sync() {
    impl_->flush(this);
}

// The order matters. Poses are written back before the hooks run, so hooks see the new positions.
// The hooks come last and work from copied pairs, because they may remove bodies and thereby the
// manifolds.
void PhysicsWorld::fixed_step(double dt) {
    Impl& m = *impl_;
    m.purge();
    m.flush(this);
    // With no time to advance, queued changes are still applied but no contact hook is called.
    if (dt <= 0) return;
    m.step_dt = dt;
    m.push(false);
    // Zero substeps makes Bullet advance by exactly this time in one step, with no internal clock
    // or interpolation.
    m.world.stepSimulation(btScalar(dt), 0);
    ++steps_;
    m.write_back();
    m.gather();
    m.world.drop_predictive_contacts();
    m.dispatch();
}

// Gives the closest hit, or nothing for a zero direction or a distance that is not positive. The
// direction may have any length, and queued changes and moves are applied first so that the answer
// matches the scene as it is now.
std::optional<RayHit> PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction,
                                            float max_distance, bool hit_triggers) {
    Impl& m = *impl_;
    float len = glm::length(direction);
    // Written as negated comparisons so that NaN is refused as well.
    if (!(len > 0) || !(max_distance > 0)) return std::nullopt;
    m.flush(this);
    m.push(true);
    // Convex casts lose precision with ray length: end an endless ray past the world's bounds.
    btVector3 lo, hi;
    m.broadphase.getBroadphaseAabb(lo, hi);
    float reach = 1;
    // The bits of `i` pick the low or high side on each axis, which visits all eight corners. The
    // farthest one plus 1 is as far as the ray needs to go.
    for (int i = 0; i < 8; ++i) {
        Vec3 corner(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
        reach = std::max(reach, glm::length(corner - origin) + 1);
    }
    float dist = std::min({max_distance, reach, kMaxRay});
    Vec3 to = origin + direction / len * dist;

    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        Callback(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
        bool triggers = false;
        int child = -1;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            // The base test still rejects objects in group 0, since 0 & -1 is 0. Bodies without a
            // solid shape are therefore not hit.
            if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            return triggers || o->hasContactResponse();
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                                 bool normal_in_world) override {
            // For a compound Bullet puts the child index in the triangle field; collider_of turns
            // it into a collider id. A plain shape may give no shape info at all.
            child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
        }
    } cb(bt(origin), bt(to));
    cb.triggers = hit_triggers;
    // All bits set, so the ray accepts any non-zero group.
    cb.m_collisionFilterGroup = -1;
    cb.m_collisionFilterMask = -1;
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;  // exact on small shapes
    m.world.rayTest(bt(origin), bt(to), cb);
    if (!cb.hasHit()) return std::nullopt;
    int id = m.collider_of(cb.m_collisionObject, cb.child);
    if (id < 0 || !m.colliders[id].c) return std::nullopt;
    RayHit hit;
    hit.collider = m.colliders[id].c;
    hit.object = &hit.collider->object();
    hit.point = gv(cb.m_hitPointWorld);
    Vec3 n = gv(cb.m_hitNormalWorld);
    hit.normal = glm::length(n) > 0 ? glm::normalize(n) : n;
    // The fraction is relative to the shortened ray: 0.25 on a ray cut to 8 units is a distance of
    // 2.
    hit.distance = float(cb.m_closestHitFraction) * dist;
    return hit;
}

void PhysicsWorld::object_removed(SceneObject& o) {
    for (auto& c : o.components())
        component_removed(*c);
}

// Components of other types are ignored, and one that is not registered here is turned away by
// remove.
void PhysicsWorld::component_removed(Component& c) {
    if (auto* col = dynamic_cast<Collider*>(&c))
        remove(*col);
    else if (auto* rb = dynamic_cast<RigidBody*>(&c))
        remove(*rb);
}

// Takes a slot and queues it; the Bullet object is made at the next flush. Calling it for a
// collider that is already in a world does nothing.
void PhysicsWorld::add(Collider& c) {
    if (c.world_) return;
    Impl& m = *impl_;
    int id;
    if (!m.free_colliders.empty()) {
        id = m.free_colliders.back();
        m.free_colliders.pop_back();
    } else {
        id = int(m.colliders.size());
        m.colliders.emplace_back();
    }
    m.colliders[id] = Impl::ColliderRec{};
    m.colliders[id].c = &c;
    c.world_ = this;
    c.id_ = id;
    ++m.live_colliders;
    m.mark(id);
}

void PhysicsWorld::remove(Collider& c) {
    if (c.world_ != this) return;
    impl_->remove_collider(c.id_);
    c.world_ = nullptr;
    c.id_ = -1;
}

void PhysicsWorld::changed(Collider& c) {
    if (c.world_ == this) impl_->mark(c.id_);
}

void PhysicsWorld::add(RigidBody& b) {
    if (b.world_) return;
    Impl& m = *impl_;
    int id;
    if (!m.free_bodies.empty()) {
        id = m.free_bodies.back();
        m.free_bodies.pop_back();
    } else {
        id = int(m.bodies.size());
        m.bodies.emplace_back();
    }
    auto& r = m.bodies[id];
    r = Impl::BodyRec{};
    r.rb = &b;
    r.obj = &b.object();
    // There is no motion state because poses are copied explicitly by push_bodies and write_back.
    // The placeholder shape serves until the first flush builds the real one.
    btRigidBody::btRigidBodyConstructionInfo info(b.mass(), nullptr, &m.placeholder);
    r.body = std::make_unique<btRigidBody>(info);
    r.body->setUserIndex(kOwnedByBody);
    r.body->setUserIndex2(id);
    b.world_ = this;
    b.id_ = id;
    ++m.live_bodies;
    m.mark_body(id, true);
    // Colliders below may have been static (or another body's) until now.
    for (Collider* c : b.object().get_in_children<Collider>())
        if (c->world_ == this) m.mark(c->id_);
}

void PhysicsWorld::remove(RigidBody& b) {
    if (b.world_ != this) return;
    Impl& m = *impl_;
    auto& r = m.bodies[b.id_];
    // The velocities are saved on the component, and apply_props loads them on a first build, so a
    // body that is disabled and enabled again moves on as before.
    if (r.in_world) {
        b.velocity_ = gv(r.body->getLinearVelocity());
        b.angular_velocity_ = gv(r.body->getAngularVelocity());
    }
    m.remove_body(b.id_);
    b.world_ = nullptr;
    b.id_ = -1;
}

void PhysicsWorld::props_changed(RigidBody& b) {
    if (b.world_ == this) impl_->mark_body(b.id_, false);
}

// ---- Collider ----

Collider::~Collider() {
    if (world_) world_->remove(*this);
}

void Collider::on_enable() {
    if (owner() && owner()->scene()) owner()->scene()->system<PhysicsWorld>().add(*this);
}
void Collider::on_disable() {
    if (world_) world_->remove(*this);
}
void Collider::on_destroy() {
    if (world_) world_->remove(*this);
}

// Queues a full rebuild, since a trigger has its own Bullet object while a solid collider on a
// body is part of that body's shape.
void Collider::set_trigger(bool on) {
    if (on == trigger_) return;
    trigger_ = on;
    shape_changed();
}

void Collider::shape_changed() {
    if (world_) world_->changed(*this);
}

RigidBody* Collider::attached_rigidbody() const {
    if (world_) {
        // The answer is as of the last flush; a collider just added or moved to another parent may
        // still show its old state until then.
        int body = world_->impl_->colliders[id_].body;
        return body >= 0 ? world_->impl_->bodies[body].rb : nullptr;
    }
    return owner() ? owner()->get_in_parent<RigidBody>() : nullptr;
}

void BoxCollider::set_center(const Vec3& c) {
    center_ = c;
    shape_changed();
}
void BoxCollider::set_size(const Vec3& s) {
    size_ = s;
    shape_changed();
}

// All or nothing: every point is checked before the old parts are replaced, so one NaN or infinite
// value leaves the collider as it was.
void MeshCollider::set_parts(Parts parts) {
    for (size_t i = 0; i < parts.size(); ++i)
        for (auto& p : parts[i])
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                if (owner())
                    engine().log().write("MeshCollider on '" + object().path() + "': part " +
                                         std::to_string(i) +
                                         " has a non-finite point; parts left unchanged");
                return;
            }
    parts_ = std::move(parts);
    shape_changed();
}

// ---- RigidBody ----

RigidBody::RigidBody(const RigidBody& o)
    : Behaviour(o),
      mass_(o.mass_),
      use_gravity_(o.use_gravity_),
      kinematic_(o.kinematic_),
      drag_(o.drag_),
      angular_drag_(o.angular_drag_),
      velocity_(o.velocity()),
      angular_velocity_(o.angular_velocity()) {}

RigidBody::~RigidBody() {
    if (world_) world_->remove(*this);
}

void RigidBody::on_enable() {
    if (owner() && owner()->scene()) owner()->scene()->system<PhysicsWorld>().add(*this);
}
void RigidBody::on_disable() {
    if (world_) world_->remove(*this);
}
void RigidBody::on_destroy() {
    if (world_) world_->remove(*this);
}

namespace {
// Null until the first flush has put the body into the world. Callers then work on the component's
// own fields, which apply_props loads later.
btRigidBody* live_body(PhysicsWorld* w, int id, PhysicsWorld::Impl* impl) {
    if (!w || id < 0) return nullptr;
    auto& b = impl->bodies[id];
    return b.in_world ? b.body.get() : nullptr;
}
}  // namespace

#define GH_BODY() live_body(world_, id_, world_ ? world_->impl_.get() : nullptr)

void RigidBody::set_mass(float kg) {
    // The negated comparison also refuses NaN. The old mass is kept.
    if (!(kg > 0) || !std::isfinite(kg)) {
        if (owner())
            engine().log().write("RigidBody on '" + object().path() +
                                 "': mass must be positive, got " + std::to_string(kg));
        return;
    }
    mass_ = kg;
    if (world_) world_->props_changed(*this);
}

void RigidBody::set_use_gravity(bool on) {
    if (on == use_gravity_) return;
    use_gravity_ = on;
    if (world_) world_->props_changed(*this);
}

void RigidBody::set_kinematic(bool on) {
    if (on == kinematic_) return;
    kinematic_ = on;
    // A change of motion starts from rest, matching apply_props, which zeroes Bullet's velocities
    // when the motion switches.
    velocity_ = angular_velocity_ = Vec3(0);
    if (world_) world_->props_changed(*this);
}

void RigidBody::set_drag(float d) {
    drag_ = std::max(d, 0.0f);
    if (world_) world_->props_changed(*this);
}

void RigidBody::set_angular_drag(float d) {
    angular_drag_ = std::max(d, 0.0f);
    if (world_) world_->props_changed(*this);
}

Vec3 RigidBody::velocity() const {
    if (auto* b = GH_BODY()) return gv(b->getLinearVelocity());
    return velocity_;
}

// The component's copy is set as well, so a body that is not in the world yet starts with this
// velocity. A kinematic body's Bullet velocity is left alone because it comes from its movement.
void RigidBody::set_velocity(const Vec3& v) {
    velocity_ = v;
    if (auto* b = GH_BODY(); b && !kinematic_) {
        b->setLinearVelocity(bt(v));
        b->activate(true);
    }
}

Vec3 RigidBody::angular_velocity() const {
    if (auto* b = GH_BODY()) return gv(b->getAngularVelocity());
    return angular_velocity_;
}

void RigidBody::set_angular_velocity(const Vec3& w) {
    angular_velocity_ = w;
    if (auto* b = GH_BODY(); b && !kinematic_) {
        b->setAngularVelocity(bt(w));
        b->activate(true);
    }
}

// Force and Acceleration add up until the next step, while Impulse and VelocityChange alter the
// velocity at once. Without a body in the world the same amounts are kept in the component's
// fields.
void RigidBody::add_force(const Vec3& f, ForceMode mode) {
    if (kinematic_) return;
    btRigidBody* b = GH_BODY();
    switch (mode) {
        case ForceMode::Force:
        case ForceMode::Acceleration: {
            // An acceleration of 3 on a mass of 2 becomes a force of 6.
            Vec3 force = mode == ForceMode::Force ? f : f * mass_;
            if (b)
                b->applyCentralForce(bt(force));
            else
                force_ += force;
            break;
        }
        case ForceMode::Impulse:
        case ForceMode::VelocityChange: {
            // An impulse of 6 on a mass of 2 changes the velocity by 3.
            Vec3 dv = mode == ForceMode::Impulse ? f / mass_ : f;
            if (b)
                b->setLinearVelocity(b->getLinearVelocity() + bt(dv));
            else
                velocity_ += dv;
            break;
        }
    }
    // Bullet does not move a sleeping body, so the push has to wake it.
    if (b) b->activate(true);
}

void RigidBody::add_torque(const Vec3& t, ForceMode mode) {
    if (kinematic_) return;
    btRigidBody* b = GH_BODY();
    switch (mode) {
        case ForceMode::Force:
        case ForceMode::Acceleration: {
            // Acceleration here means "ignore mass": scale by mass, not by the inertia tensor.
            Vec3 torque = mode == ForceMode::Force ? t : t * mass_;
            if (b)
                b->applyTorque(bt(torque));
            else
                torque_ += torque;
            break;
        }
        // With a body, Bullet applies its inertia tensor. Before that there is no tensor to use,
        // so the impulse is divided by the mass.
        case ForceMode::Impulse:
            if (b)
                b->applyTorqueImpulse(bt(t));
            else
                angular_velocity_ += t / mass_;
            break;
        case ForceMode::VelocityChange:
            if (b)
                b->setAngularVelocity(b->getAngularVelocity() + bt(t));
            else
                angular_velocity_ += t;
            break;
    }
    if (b) b->activate(true);
}

bool RigidBody::is_sleeping() const {
    auto* b = GH_BODY();
    // A body that is not in the world or is kinematic counts as awake.
    return b && !kinematic_ && !b->isActive();
}

void RigidBody::wake_up() {
    if (auto* b = GH_BODY()) b->activate(true);
}

// Bullet's body origin is the weighted centre that build computed. Without a body the object's
// position stands in for it.
Vec3 RigidBody::world_center_of_mass() const {
    if (auto* b = GH_BODY()) return gv(b->getCenterOfMassPosition());
    return owner() ? object().position() : Vec3(0);
}

#undef GH_BODY

}  // namespace gh
