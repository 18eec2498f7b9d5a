// The physics world: its Bullet objects, the step, ray casts, and the entry points the
// components use to join and leave it.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/world_impl.h"

namespace gh {

using namespace phys;

namespace {

// Bullet's process-wide contact distance (its default suits metre-sized bodies).
constexpr float kBreakingThreshold = 0.005f;
// Bullet's process-wide slack around each box in its broadphase tree (5 cm by default). Pairs
// are made and kept while the slack boxes overlap: in a pile of 10 cm pieces that paired each
// piece with some 60 neighbours, most of them held still, and every step walked those pairs.
constexpr float kBroadphaseSlack = 0.01f;
// Long rays are clamped: a 10 km ray is "infinite" at the game's scale.
constexpr float kMaxRay = 10000.0f;

}  // namespace

PhysicsWorld::Impl::Impl(Scene& s) : scene(s) {
    same_body_filter.m = this;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&same_body_filter);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Bullet widens every broadphase box by this (2 cm by default): at the size of our
    // pieces that pairs up far too many neighbours that never touch.
    gContactBreakingThreshold = kBreakingThreshold;
    gDbvtMargin = kBroadphaseSlack;
    // Only what is awake (or static, which Bullet keeps awake) has its bounds refreshed each
    // step: a held or sleeping body has not moved, and whatever moves it wakes it first.
    world.setForceUpdateAllAabbs(false);
    dispatcher.setNearCallback(near_callback);
}

PhysicsWorld::Impl::~Impl() {
    for (auto& r : colliders)
        if (r.obj) world.removeCollisionObject(r.obj.get());
    for (auto& b : bodies)
        if (b.body && b.in_world) world.removeRigidBody(b.body.get());
}

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>(scene)) {}

PhysicsWorld::~PhysicsWorld() {
    for (auto& r : impl_->colliders)
        if (r.c) {
            r.c->slot_->world = nullptr;
            r.c->slot_->id = -1;
        }
    for (auto& b : impl_->bodies)
        if (b.rb) {
            b.rb->slot_->world = nullptr;
            b.rb->slot_->id = -1;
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

void PhysicsWorld::set_fall_through_below(float y) {
    if (std::isnan(y)) return;
    impl_->fall_through_below = y;
}
float PhysicsWorld::fall_through_below() const {
    return impl_->fall_through_below;
}
size_t PhysicsWorld::falling_count() const {
    size_t n = 0;
    for (auto& b : impl_->bodies)
        n += b.in_world && b.falling;
    return n;
}

size_t PhysicsWorld::wake_visits() const {
    return impl_->wake_visits_;
}

void PhysicsWorld::sync() {
    impl_->flush(this);
}

void PhysicsWorld::fixed_step(double dt) {
    Impl& m = *impl_;
    m.purge();
    m.flush(this);
    if (dt <= 0) return;
    m.step_dt = dt;
    m.push(false);
    m.touches_read_ = false;  // the flush may have added or dropped manifolds
    m.wake_resting();
    m.wake_before_hits(dt);
    m.world.stepSimulation(btScalar(dt), 0);
    ++steps_;
    m.touches_read_ = false;
    m.update_rest(dt);
    m.write_back();
    m.update_falling();
    m.gather();
    m.world.drop_predictive_contacts();
    m.dispatch();
}

std::optional<RayHit> PhysicsWorld::raycast(const Vec3& origin, const Vec3& direction,
                                            float max_distance, bool hit_triggers) {
    Impl& m = *impl_;
    float len = glm::length(direction);
    if (!(len > 0) || !(max_distance > 0)) return std::nullopt;
    m.flush(this);
    m.push(true);
    // Convex casts lose precision with ray length: end an endless ray past the world's bounds.
    btVector3 lo, hi;
    m.broadphase.getBroadphaseAabb(lo, hi);
    float reach = 1;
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
            if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            return triggers || o->hasContactResponse();
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                                 bool normal_in_world) override {
            child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
        }
    } cb(bt(origin), bt(to));
    cb.triggers = hit_triggers;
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
    hit.distance = float(cb.m_closestHitFraction) * dist;
    return hit;
}

void PhysicsWorld::object_removed(SceneObject& o) {
    for (auto& c : o.components())
        component_removed(*c);
}

void PhysicsWorld::component_removed(Component& c) {
    if (auto* col = dynamic_cast<Collider*>(&c))
        remove(*col);
    else if (auto* rb = dynamic_cast<RigidBody*>(&c))
        remove(*rb);
}

void PhysicsWorld::add(Collider& c) {
    if (c.slot_->world || live_scene(c.owner()) != &scene_) return;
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
    c.slot_->world = this;
    c.slot_->id = id;
    ++m.live_colliders;
    m.mark(id);
}

void PhysicsWorld::remove(Collider& c) {
    if (c.slot_->world != this) return;
    impl_->remove_collider(c.slot_->id);
    c.slot_->world = nullptr;
    c.slot_->id = -1;
}

void PhysicsWorld::changed(Collider& c) {
    if (c.slot_->world == this) impl_->mark(c.slot_->id);
}

void PhysicsWorld::add(RigidBody& b) {
    if (b.slot_->world || live_scene(b.owner()) != &scene_) return;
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
    btRigidBody::btRigidBodyConstructionInfo info(b.mass(), nullptr, &m.placeholder);
    r.body = std::make_unique<btRigidBody>(info);
    r.body->setUserIndex(kOwnedByBody);
    r.body->setUserIndex2(id);
    b.slot_->world = this;
    b.slot_->id = id;
    ++m.live_bodies;
    m.mark_body(id, true);
    // Colliders below may have been static (or another body's) until now.
    for (Collider* c : b.object().get_in_children<Collider>())
        if (c->slot_->world == this) m.mark(c->slot_->id);
}

void PhysicsWorld::remove(RigidBody& b) {
    if (b.slot_->world != this) return;
    Impl& m = *impl_;
    auto& r = m.bodies[b.slot_->id];
    if (r.in_world) {
        b.velocity_ = gv(r.body->getLinearVelocity());
        b.angular_velocity_ = gv(r.body->getAngularVelocity());
    }
    m.remove_body(b.slot_->id);
    b.slot_->world = nullptr;
    b.slot_->id = -1;
}

void PhysicsWorld::props_changed(RigidBody& b) {
    if (b.slot_->world == this) impl_->mark_body(b.slot_->id, false);
}

}  // namespace gh
