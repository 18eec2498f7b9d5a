// The rest rule: a dynamic body that has stayed where it is for a while is held still on its
// own, even while a neighbour still rocks against it. Bullet only lets a whole group of
// touching bodies fall asleep at once, so in a pile a few restless pieces kept every piece
// awake and in the solver. A held body is a fixed, sleeping body in Bullet: it leaves its
// group, the solver treats it as solid ground, and pairs of held bodies cost nothing. Its
// contacts stay (their points are kept, not refreshed), so it keeps reporting them as stay.
//
// It moves again (with the velocity it then has) when anything wakes it as it wakes a sleeping
// body (code moving it, a velocity, force or push, a support going away, a moving kinematic
// body touching it, a shape or setting change), when a body hits it with real speed, or when a
// body under it moves; and whatever it holds up above itself wakes with it.
#include <algorithm>
#include <cmath>

#include "platform/physics/world_impl.h"

namespace gh {

using namespace phys;

namespace {

// Staying within this much of where it last moved from, for this long, is resting.
constexpr float kRestMove = 0.01f;
constexpr float kRestTurn = 0.05f;  // radians
constexpr float kRestAfter = 0.5f;  // seconds
// A body this fast touching a held body is a hit that wakes it.
constexpr float kWakeSpeed = 1.0f;
// A contact whose normal is this far from level holds the upper body up; a body is held only
// while something holds it up so.
constexpr float kSupport = 0.3f;
// Manifold points at most this far apart count as touching (as contacts.cpp reports them).
constexpr float kTouchGap = 0.002f;

int body_id(const btCollisionObject* o) {
    return o->getUserIndex() == kOwnedByBody ? o->getUserIndex2() : -1;
}

// How many of the manifold's points touch (up to three; none for a pair whose boxes parted, as
// it keeps its last points until it is dropped), and the first one's normal height, from body
// 1 towards body 0.
int touch(const btPersistentManifold& m, btScalar& ny) {
    const btBroadphaseProxy* pa = m.getBody0()->getBroadphaseHandle();
    const btBroadphaseProxy* pb = m.getBody1()->getBroadphaseHandle();
    if (!pa || !pb ||
        !TestAabbAgainstAabb2(pa->m_aabbMin, pa->m_aabbMax, pb->m_aabbMin, pb->m_aabbMax))
        return 0;
    int n = 0;
    for (int k = 0; k < m.getNumContacts(); ++k) {
        const btManifoldPoint& pt = m.getContactPoint(k);
        if (pt.getDistance() > kTouchGap) continue;
        if (n++ == 0) ny = pt.m_normalWorldOnB.y();
    }
    return std::min(n, 3);
}

float turn_between(const btQuaternion& a, const btQuaternion& b) {
    const float d = std::min(1.0f, std::fabs(float(a.dot(b))));
    return 2 * std::acos(d);
}

}  // namespace

void PhysicsWorld::Impl::rest(BodyRec& b) {
    btRigidBody& body = *b.body;
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    body.updateInertiaTensor();
    body.setDeactivationTime(0);
    body.forceActivationState(ISLAND_SLEEPING);
    b.resting = true;
}

void PhysicsWorld::Impl::unrest(BodyRec& b) {
    if (!b.resting) return;
    btRigidBody& body = *b.body;
    btVector3 inertia(0, 0, 0);
    b.shapes.root->calculateLocalInertia(b.rb->mass(), inertia);
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    body.setMassProps(b.rb->mass(), inertia);
    body.updateInertiaTensor();
    if (!(body.getFlags() & BT_DISABLE_WORLD_GRAVITY)) body.setGravity(world.getGravity());
    body.setDeactivationTime(0);
    body.forceActivationState(ACTIVE_TAG);
    b.resting = false;
    b.calm = 0;
    b.anchor = {gv(body.getWorldTransform().getOrigin()), gq(body.getOrientation())};
}

void PhysicsWorld::Impl::read_touches() {
    if (touches_read_) return;
    touches_read_ = true;
    const int n = dispatcher.getNumManifolds();
    touches_.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
        const btPersistentManifold& m = *dispatcher.getManifoldByIndexInternal(k);
        Touch& t = touches_[size_t(k)];
        t.b0 = body_id(m.getBody0());
        t.b1 = body_id(m.getBody1());
        t.ny = 0;
        t.points = touch(m, t.ny);
        t.touching = t.points > 0;
    }
    touches_indexed_ = false;
}

// Each body's manifolds in manifold order, built only when something wakes.
void PhysicsWorld::Impl::index_touches() {
    read_touches();
    if (touches_indexed_) return;
    touches_indexed_ = true;
    const int n = int(touches_.size());
    touch_start_.assign(bodies.size() + 1, 0);
    for (const Touch& t : touches_) {
        if (t.b0 >= 0) ++touch_start_[size_t(t.b0) + 1];
        if (t.b1 >= 0 && t.b1 != t.b0) ++touch_start_[size_t(t.b1) + 1];
    }
    for (size_t i = 1; i < touch_start_.size(); ++i)
        touch_start_[i] += touch_start_[i - 1];
    touch_list_.resize(size_t(touch_start_.back()));
    std::vector<int> fill(touch_start_.begin(), touch_start_.end() - 1);
    for (int k = 0; k < n; ++k) {
        const Touch& t = touches_[size_t(k)];
        if (t.b0 >= 0) touch_list_[size_t(fill[size_t(t.b0)]++)] = k;
        if (t.b1 >= 0 && t.b1 != t.b0) touch_list_[size_t(fill[size_t(t.b1)]++)] = k;
    }
}

// Held bodies that rest on a body woken this round wake too, up the whole stack.
void PhysicsWorld::Impl::wake_resting_above(int id) {
    index_touches();
    std::vector<int> woken{id};
    for (size_t i = 0; i < woken.size(); ++i) {
        const int under = woken[i];
        for (int e = touch_start_[size_t(under)]; e < touch_start_[size_t(under) + 1]; ++e) {
            ++wake_visits_;
            const Touch& t = touches_[size_t(touch_list_[size_t(e)])];
            const bool first = t.b0 == under;
            const int other = first ? t.b1 : t.b0;
            if (other < 0 || !bodies[size_t(other)].resting || !t.touching) continue;
            // The normal points from body 1 to body 0: up from the woken body when it is body 1.
            const float up = float(first ? -t.ny : t.ny);
            if (up <= kSupport) continue;
            unrest(bodies[size_t(other)]);
            woken.push_back(other);
        }
    }
}

// Before a step: held bodies that a fast body may reach in it wake now, so the hit moves them
// as it would any body (waking after the step would have stopped the fast body dead).
void PhysicsWorld::Impl::wake_before_hits(double dt) {
    struct Near : btBroadphaseAabbCallback {
        Impl* m = nullptr;
        std::vector<int> found;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const int id = o ? body_id(o) : -1;
            if (id >= 0 && m->bodies[id].resting) found.push_back(id);
            return true;
        }
    } near;
    near.m = this;
    const btScalar fall = btScalar(9.81 * dt);
    for (auto& b : bodies) {
        if (!b.in_world || b.motion != Motion::Dynamic || b.resting || b.falling ||
            !b.body->isActive())
            continue;
        const btScalar speed = b.body->getLinearVelocity().length();
        if (speed <= kWakeSpeed) continue;
        btVector3 lo, hi;
        b.body->getCollisionShape()->getAabb(b.body->getWorldTransform(), lo, hi);
        const btScalar reach = (speed + fall) * btScalar(dt) + btScalar(kTouchGap);
        const btVector3 pad(reach, reach, reach);
        near.found.clear();
        broadphase.aabbTest(lo - pad, hi + pad, near);
        for (int id : near.found)
            if (bodies[id].resting) {
                unrest(bodies[id]);
                wake_resting_above(id);
            }
    }
}

// Before a step: held bodies that something woke since the last one move again.
void PhysicsWorld::Impl::wake_resting() {
    for (size_t id = 0; id < bodies.size(); ++id) {
        auto& b = bodies[id];
        if (!b.resting || !b.body->isActive()) continue;
        unrest(b);
        wake_resting_above(int(id));
    }
}

// After a step (before the bodies' velocities are mirrored, so a body's mirror still holds its
// velocity from before the step): hits and moving supports wake held bodies, and bodies that
// stayed put long enough are held.
void PhysicsWorld::Impl::update_rest(double dt) {
    for (auto& b : bodies) {
        b.moved = false;
        if (!b.in_world || b.motion != Motion::Dynamic || b.resting || b.falling) continue;
        if (!b.body->isActive()) {
            b.calm = 0;  // asleep as a group: nothing to hold
            continue;
        }
        const btTransform& t = b.body->getWorldTransform();
        const Pose now{gv(t.getOrigin()), gq(t.getRotation())};
        if (glm::length(now.p - b.anchor.p) > kRestMove ||
            turn_between(bt(now.q), bt(b.anchor.q)) > kRestTurn) {
            b.anchor = now;
            b.calm = 0;
            b.moved = true;
        } else {
            b.calm += float(dt);
        }
    }
    read_touches();
    const size_t n = touches_.size();
    for (size_t k = 0; k < n; ++k) {
        const Touch& t = touches_[k];
        const int i0 = t.b0, i1 = t.b1;
        if (i0 < 0 || i1 < 0 || bodies[i0].resting == bodies[i1].resting) continue;
        const int held = bodies[i0].resting ? i0 : i1;
        const int mover = held == i0 ? i1 : i0;
        const BodyRec& d = bodies[mover];
        if (d.motion != Motion::Dynamic || !d.body->isActive()) continue;
        if (!t.touching) continue;
        const float speed =
            std::max(float(d.body->getLinearVelocity().length()), glm::length(d.rb->velocity_));
        // Up from the moving body towards the held one.
        const float up = float(held == i0 ? t.ny : -t.ny);
        if (speed > kWakeSpeed || (d.moved && up > kSupport)) {
            unrest(bodies[held]);
            wake_resting_above(held);
        }
    }
    // Bodies calm for long enough, with something under them that holds them up, are held; a
    // held body that nothing holds up any more (what it lay on slid away) moves again.
    std::vector<char>& held_up = held_up_;
    held_up.assign(bodies.size(), 0);
    for (size_t k = 0; k < n; ++k) {
        const Touch& t = touches_[k];
        if (!t.touching) continue;
        const int i0 = t.b0, i1 = t.b1;
        const int points = t.points;
        // Counted up to three only, so a body on many neighbours cannot run the count over.
        if (i0 >= 0 && t.ny > kSupport) held_up[i0] = char(std::min(3, held_up[i0] + points));
        if (i1 >= 0 && -t.ny > kSupport) held_up[i1] = char(std::min(3, held_up[i1] + points));
    }
    // One point or a line of two balances a body on a corner or an edge, which it would roll
    // off in time: held up means three points at least.
    for (auto& h : held_up)
        h = h >= 3;
    for (size_t id = 0; id < bodies.size(); ++id)
        if (bodies[id].resting && !held_up[id]) {
            unrest(bodies[id]);
            wake_resting_above(int(id));
        }
    for (size_t id = 0; id < bodies.size(); ++id) {
        auto& b = bodies[id];
        if (!b.resting && held_up[id] && b.in_world && b.motion == Motion::Dynamic && !b.falling &&
            b.calm >= kRestAfter && b.body->isActive())
            rest(b);
    }
}

}  // namespace gh
