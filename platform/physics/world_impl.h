#pragma once
// Inside PhysicsWorld: the records that tie our colliders and bodies to Bullet objects, shared
// by the files that build shapes (shapes.cpp), keep Bullet in step with the scene (sync.cpp)
// and report contacts (contacts.cpp). Only platform/physics includes this.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/hull_shape.h"
#include "platform/physics/physics.h"

namespace gh {

namespace phys {

// Collision groups by motion and trigger-ness, so the broadphase pairs exactly what we report:
// solids need a dynamic side, a trigger needs a body (kinematic or dynamic) on either side,
// and triggers never pair with triggers.
enum Group : int {
    kDynSolid = 1,
    kKinSolid = 2,
    kStaSolid = 4,
    kDynTrig = 8,
    kKinTrig = 16,
    kStaTrig = 32,
    kFalling = 64,  // a dynamic body out of play: it meets static solids and triggers only
};

inline int mask_of(int group) {
    switch (group) {
        case kDynSolid:
            return kDynSolid | kKinSolid | kStaSolid | kDynTrig | kKinTrig | kStaTrig;
        case kKinSolid:
            return kDynSolid | kDynTrig | kKinTrig | kStaTrig;
        case kStaSolid:
            return kDynSolid | kDynTrig | kKinTrig | kFalling;
        case kDynTrig:
            return kDynSolid | kKinSolid | kStaSolid;
        case kKinTrig:
            return kDynSolid | kKinSolid | kStaSolid | kFalling;
        case kStaTrig:
            return kDynSolid | kKinSolid | kFalling;
        case kFalling:
            return kStaSolid | kKinTrig | kStaTrig;
        default:
            return 0;
    }
}

enum class Motion { Static, Kinematic, Dynamic };

inline int group_of(Motion m, bool trigger) {
    switch (m) {
        case Motion::Dynamic:
            return trigger ? kDynTrig : kDynSolid;
        case Motion::Kinematic:
            return trigger ? kKinTrig : kKinSolid;
        default:
            return trigger ? kStaTrig : kStaSolid;
    }
}

// User index of a Bullet object: what owns it (user index 2 is then the collider or body id).
constexpr int kOwnedByCollider = 1;
constexpr int kOwnedByBody = 2;

inline btVector3 bt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
inline btQuaternion bt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Vec3 gv(const btVector3& v) {
    return {float(v.x()), float(v.y()), float(v.z())};
}
inline Quat gq(const btQuaternion& q) {
    return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}

// A placement without scale: Bullet bodies carry no scale, shapes have it baked in.
struct Pose {
    Vec3 p{0};
    Quat q{1, 0, 0, 0};
    bool operator==(const Pose& o) const { return p == o.p && q == o.q; }
};

inline Pose pose_of(const SceneObject& o) {
    return {o.position(), o.rotation()};
}

inline btTransform to_bt(const Pose& pose, const Vec3& offset) {
    return btTransform(bt(pose.q), bt(pose.p + pose.q * offset));
}

inline Mat4 rigid_matrix(const Pose& pose) {
    return glm::translate(Mat4(1), pose.p) * glm::mat4_cast(pose.q);
}

inline bool near_scale(const Vec3& a, const Vec3& b) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), Vec3(1e-5f) * (glm::abs(a) + 1.0f)));
}

// The scene whose world things on `o` take part in: none for a template or anything under one,
// so what code does to a template stays out of every world until a copy is made.
inline Scene* live_scene(const SceneObject* o) {
    return o ? o->scene() : nullptr;
}

// One convex piece of a collider in the frame its shape is built in.
struct Piece {
    int collider = -1;
    bool box = false;
    Vec3 half{0};
    Quat rot{1, 0, 0, 0};
    Vec3 origin{0};
    std::vector<Vec3> points;
    Vec3 lo{0}, hi{0};  // bounds in the frame
};

// Continuous collision leaves "predictive" manifolds in the dispatcher until the next step; a
// body removed in between would leave them pointing at freed memory. They are let go right
// after each step instead.
struct World : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void drop_predictive_contacts() { releasePredictiveContacts(); }
};

// The dispatcher's near callback (contacts.cpp).
void near_callback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                   const btDispatcherInfo& info);

}  // namespace phys

struct PhysicsWorld::Impl {
    using Motion = phys::Motion;
    using Pose = phys::Pose;

    double step_dt = 0;  // scaled length of the step being taken
    struct ShapeSet {
        std::vector<std::unique_ptr<btCollisionShape>> owned;
        btCollisionShape* root = nullptr;
        std::vector<int> child_collider;  // compound child index -> collider id
        int single = -1;                  // every child is this collider's
        Vec3 offset{0};                   // shape origin in the frame (the centre of mass)
        float min_extent = 0;
    };

    struct ColliderRec {
        Collider* c = nullptr;  // null once removed
        int body = -1;          // attached body, -1 when static
        bool trigger = false;   // as built
        bool dirty = false;
        // Own Bullet object: a static collider, or any trigger (a trigger on a body follows
        // its object like a kinematic one).
        std::unique_ptr<btCollisionObject> obj;
        ShapeSet shapes;
        Motion motion = Motion::Static;
        Vec3 scale{1};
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
        bool in_world = false;
        bool built = false;
        bool shape_dirty = false;
        bool props_dirty = false;
        bool queued = false;
        bool falling = false;  // below the fall-through height: meets no other body
        Vec3 scale{1};
        unsigned long version = 0;
        Pose pushed;
        Pose stepped;  // kinematic: the pose at the last step, for its velocity
        bool has_stepped = false;
        // The rest rule (rest.cpp): where the body was when it last moved, for how long it has
        // stayed near there, and whether it is held still now.
        Pose anchor;
        float calm = 0;
        bool resting = false;
        bool moved = false;  // left its anchor in the last step
    };

    struct Pair {
        uint64_t key;  // trigger bit, lower collider id, higher collider id
        Vec3 point;
        Vec3 normal;  // from the higher id's side towards the lower id's
        bool operator<(const Pair& o) const { return key < o.key; }
    };

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    phys::HullPairs hull_pairs{dispatcher, config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    phys::World world{&dispatcher, &broadphase, &solver, &config};
    btSphereShape placeholder{0.001f};  // a body with no solid collider still moves

    std::vector<ColliderRec> colliders;
    std::vector<int> free_colliders;
    std::vector<int> freed_colliders;  // removed, recycled once no pair names them
    std::vector<BodyRec> bodies;
    std::vector<int> free_bodies;
    std::vector<int> dirty_colliders;
    std::vector<int> dirty_bodies;
    std::vector<int> standalone;  // collider ids that own a Bullet object
    float fall_through_below = -std::numeric_limits<float>::infinity();
    size_t live_colliders = 0, live_bodies = 0;

    std::vector<Pair> prev, cur;
    std::vector<phys::Piece> pieces;
    std::vector<const btCollisionObject*> moved, one_gone{nullptr};
    std::vector<std::shared_ptr<Component>> hook_scratch;
    bool dispatching = false;

    // A body's own parts never meet each other (a roller and the knives it carries).
    struct SameBodyFilter : btOverlapFilterCallback {
        const Impl* m = nullptr;
        int body_of(const btBroadphaseProxy* p) const;
        bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
    } same_body_filter;

    Scene& scene;
    explicit Impl(Scene& s);
    ~Impl();

    // Registration (sync.cpp).
    void mark(int id);
    void mark_body(int id, bool shape);
    void wake_touching(const std::vector<const btCollisionObject*>& gone);
    void wake_touching(const btCollisionObject* gone);
    void drop_standalone(ColliderRec& r, int id);
    void detach_from_body(ColliderRec& r, int id);
    void remove_collider(int id);
    void remove_body(int id);

    // Shapes (shapes.cpp).
    void collect(const Collider& c, int id, const Mat4& to_frame);
    void build(ShapeSet& s, bool one_hull_when_small = false);

    // Bullet objects and the sync before a step or a ray (sync.cpp).
    void build_standalone(int id);
    void rebuild_standalone(int id);
    void build_body_shape(int id);
    void apply_props(int id);
    RigidBody* attached_body(Collider& c, PhysicsWorld* self);
    void flush(PhysicsWorld* self);
    void purge();
    void push(bool for_ray);
    void push_standalone(bool for_ray);
    void give_kinematic_velocity(BodyRec& b, const Pose& pose);
    void push_bodies(bool for_ray);
    void write_back();
    int group_of_body(const BodyRec& b) const;
    void update_falling();

    // The rest rule (rest.cpp).
    void rest(BodyRec& b);
    void unrest(BodyRec& b);
    void wake_resting_above(int id);
    void wake_resting();
    void wake_before_hits(double dt);
    void update_rest(double dt);
    std::vector<char> held_up_;  // scratch of update_rest
    // What each manifold touches, read once while the manifolds stand still (between steps,
    // and after a step), with each body's manifolds listed in manifold order for the wake walk.
    struct Touch {
        int b0 = -1, b1 = -1;  // bodies of the manifold's two objects, or -1
        bool touching = false;
        btScalar ny = 0;  // the normal's height, from object 1 towards object 0
        int points = 0;   // touching points, up to three
    };
    std::vector<Touch> touches_;
    std::vector<int> touch_start_, touch_list_;
    bool touches_read_ = false, touches_indexed_ = false;
    void read_touches();
    void index_touches();
    size_t wake_visits_ = 0;  // manifolds the wake walk has looked at

    // Contacts (contacts.cpp).
    enum class Phase { Enter, Stay, Exit };
    int collider_of(const btCollisionObject* o, int index) const;
    bool has_parts(const btCollisionObject* o) const;
    void gather();
    static bool wants(const SceneObject& o, ContactHook which);
    void call_all(SceneObject& o, void (Component::*hook)(const Contact&), ContactHook which,
                  const Contact& c);
    bool live(int id) const;
    void tell(int self, int other, const Pair& p, bool self_is_lo, Phase phase, bool trigger);
    void report(const Pair& p, Phase phase);
    void dispatch();
};

}  // namespace gh
