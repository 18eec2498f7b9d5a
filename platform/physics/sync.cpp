// World sync: registering colliders and bodies, building their Bullet objects, and before
// each step or ray bringing code's changes (adds, removals, shapes, moves) into Bullet; after
// a step, writing the dynamic bodies' poses back to their objects.
#include <algorithm>
#include <cmath>

#include "platform/physics/world_impl.h"

namespace gh {

using namespace phys;

// Queues a collider for the next flush. The dirty flag keeps an id from being queued again while
// it waits, and a negative id, which means no slot, is ignored.
void PhysicsWorld::Impl::mark(int id) {
    if (id < 0 || colliders[id].dirty) return;
    colliders[id].dirty = true;
    dirty_colliders.push_back(id);
}

// Both kinds of change share one queue entry: a shape change followed by a mass change queues the
// body once with both flags set. Unlike mark, it does not check the id, so the caller must pass a
// real one.
void PhysicsWorld::Impl::mark_body(int id, bool shape) {
    auto& b = bodies[id];
    (shape ? b.shape_dirty : b.props_dirty) = true;
    if (!b.queued) {
        b.queued = true;
        dirty_bodies.push_back(id);
    }
}

// Bodies asleep on something that goes away or moves must notice.
void PhysicsWorld::Impl::wake_touching(const std::vector<const btCollisionObject*>& gone) {
    if (gone.empty()) return;
    int n = dispatcher.getNumManifolds();
    // Any manifold counts, even one with no contact points at the moment, so a close neighbour may
    // be woken as well as a touching one.
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        auto* a = const_cast<btCollisionObject*>(m->getBody0());
        auto* b = const_cast<btCollisionObject*>(m->getBody1());
        // Forced: a held body (rest.cpp) is a fixed one in Bullet, which a plain wake skips.
        for (const btCollisionObject* g : gone) {
            if (a == g) b->activate(true);
            if (b == g) a->activate(true);
        }
    }
}

// Reuses the one-entry member list one_gone, so a wake for a single object allocates nothing.
void PhysicsWorld::Impl::wake_touching(const btCollisionObject* gone) {
    one_gone[0] = gone;
    wake_touching(one_gone);
}

// Undoes build_standalone. A record has an obj exactly while its id is in `standalone`, which is
// why the find below needs no check for a miss.
void PhysicsWorld::Impl::drop_standalone(ColliderRec& r, int id) {
    if (!r.obj) return;
    // Must come before the removal: Bullet drops an object's manifolds along with it, and they are
    // how its neighbours are found.
    wake_touching(r.obj.get());
    world.removeCollisionObject(r.obj.get());
    // The object goes before the shapes, because it points at their root.
    r.obj.reset();
    r.shapes = {};
    standalone.erase(std::find(standalone.begin(), standalone.end(), id));
}

void PhysicsWorld::Impl::detach_from_body(ColliderRec& r, int id) {
    if (r.body < 0) return;
    auto& b = bodies[r.body];
    // r.trigger is the value from the last flush, so it names the list the id was really put in,
    // even if the component's trigger setting has changed since. Triggers add nothing to the
    // body's shape, so losing one causes no rebuild.
    auto& list = r.trigger ? b.triggers : b.members;
    auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) {
        list.erase(it);
        if (!r.trigger) mark_body(r.body, true);
    }
    r.body = -1;
}

void PhysicsWorld::Impl::remove_collider(int id) {
    auto& r = colliders[id];
    if (!r.c) return;
    r.c = nullptr;
    drop_standalone(r, id);
    detach_from_body(r, id);
    // The id is not yet free for reuse: `prev` may still hold pairs with it, so it waits here
    // until purge has erased them.
    freed_colliders.push_back(id);
    --live_colliders;
}

void PhysicsWorld::Impl::remove_body(int id) {
    auto& b = bodies[id];
    if (!b.rb) return;
    if (b.body && b.in_world) {
        wake_touching(b.body.get());
        world.removeRigidBody(b.body.get());
    }
    // The colliders outlive the body. With their link cut, the next flush finds them another body
    // further up or makes them static, and a later body that reuses this id is not mistaken for
    // theirs.
    for (int m : b.members) {
        colliders[m].body = -1;
        mark(m);
    }
    for (int t : b.triggers) {
        colliders[t].body = -1;
        mark(t);
    }
    b = BodyRec{};
    free_bodies.push_back(id);
    --live_bodies;
}

void PhysicsWorld::Impl::build_standalone(int id) {
    auto& r = colliders[id];
    SceneObject& o = r.c->object();
    Pose pose = pose_of(o);
    pieces.clear();
    // Taking the rigid pose out of the world matrix leaves the scale in the geometry. A box of
    // size 1 on an object scaled by 2 gets half extents of 1, wherever the object stands.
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
        // Triggers of a dynamic body come here too: they follow their object's transform, not the
        // solver. Keeping them active lets Bullet refresh their bounds each step, since the world
        // skips sleeping objects.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        r.obj->setActivationState(DISABLE_DEACTIVATION);
    }
    r.obj->setCollisionFlags(flags);
    r.obj->setUserIndex(kOwnedByCollider);
    r.obj->setUserIndex2(id);
    // With no geometry the shape is a placeholder. Group 0 shares no bit with any mask, so rays
    // pass it by.
    int group = pieces.empty() ? 0 : group_of(r.motion, r.trigger);
    world.addCollisionObject(r.obj.get(), group, mask_of(group));
    standalone.push_back(id);
}

// Moves the id to the end of `standalone`, so a loop over that list must not carry on after
// calling this.
void PhysicsWorld::Impl::rebuild_standalone(int id) {
    drop_standalone(colliders[id], id);
    build_standalone(id);
}

void PhysicsWorld::Impl::build_body_shape(int id) {
    auto& b = bodies[id];
    Pose pose = pose_of(*b.obj);
    Mat4 inv = glm::inverse(rigid_matrix(pose));
    pieces.clear();
    for (int m : b.members) {
        auto& r = colliders[m];
        if (r.c) collect(*r.c, m, inv * r.c->object().world_matrix());
    }
    // The body leaves the world while its shape is swapped, so no bounds or contacts of the old
    // shape remain. apply_props puts it back.
    if (b.in_world) {
        wake_touching(b.body.get());
        world.removeRigidBody(b.body.get());
        b.in_world = false;
    }
    build(b.shapes, true);
    b.body->setCollisionShape(b.shapes.root);
    b.body->setWorldTransform(to_bt(pose, b.shapes.offset));
    b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
    b.scale = b.obj->lossy_scale();
    b.version = b.obj->transform_version();
    b.pushed = pose;
    b.shape_dirty = false;
    // Inertia, sweep sizes and collision group all depend on the shape, so new shapes need the
    // properties applied again. Until then the body stays out of the world.
    b.props_dirty = true;
}

void PhysicsWorld::Impl::apply_props(int id) {
    auto& b = bodies[id];
    RigidBody& rb = *b.rb;
    btRigidBody& body = *b.body;
    unrest(b);  // a held body is a fixed one in Bullet: make it a body again first
    if (b.in_world) {
        world.removeRigidBody(&body);
        b.in_world = false;
    }
    Motion motion = rb.is_kinematic() ? Motion::Kinematic : Motion::Dynamic;
    // The first build is not a switch: there is no earlier motion to compare with.
    bool switched = b.built && motion != b.motion;
    if (motion == Motion::Kinematic) {
        body.setMassProps(0, btVector3(0, 0, 0));
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        btVector3 inertia(0, 0, 0);
        b.shapes.root->calculateLocalInertia(rb.mass(), inertia);
        body.setMassProps(rb.mass(), inertia);
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0);
    }
    body.updateInertiaTensor();
    if (rb.use_gravity()) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // The flag only stops the world from setting gravity when the body is added; a pull set
        // earlier has to be cleared by hand.
        body.setGravity(btVector3(0, 0, 0));
    }
    // Our drag divides velocity by (1 + drag*dt) each step, about exp(-drag) per second;
    // Bullet's damping is the fraction lost per second.
    body.setDamping(btScalar(1 - std::exp(-std::max(rb.drag(), 0.0f))),
                    btScalar(1 - std::exp(-std::max(rb.angular_drag(), 0.0f))));
    // Time towards sleep adds up only while the body is below both 0.05 m/s and 0.1 rad/s.
    body.setSleepingThresholds(0.05f, 0.1f);
    // Small, fast pieces must not tunnel through blades and floors.
    float e = b.shapes.min_extent;
    // For a piece 4 cm at its thinnest, a move of more than 2 cm in one step is swept with a
    // sphere of 1.6 cm radius. A threshold of 0 turns the sweep off for kinematic bodies.
    body.setCcdMotionThreshold(motion == Motion::Dynamic ? 0.5f * e : 0.0f);
    body.setCcdSweptSphereRadius(0.4f * e);

    // A first build starts with the component's stored velocities and a switch of motion starts
    // from rest. Any other change, such as new drag, leaves the body's current velocities alone.
    if (!b.built || switched) {
        Vec3 v = switched ? Vec3(0) : rb.velocity_;
        Vec3 w = switched ? Vec3(0) : rb.angular_velocity_;
        if (motion == Motion::Kinematic) v = w = Vec3(0);
        body.setLinearVelocity(bt(v));
        body.setAngularVelocity(bt(w));
        rb.velocity_ = v;
        rb.angular_velocity_ = w;
    }
    // Set before the group is chosen, because group_of_body reads it.
    b.motion = motion;
    int group = group_of_body(b);
    world.addRigidBody(&body, group, mask_of(group));
    b.in_world = true;
    if (motion == Motion::Dynamic) {
        if (rb.pending_->force != Vec3(0)) body.applyCentralForce(bt(rb.pending_->force));
        if (rb.pending_->torque != Vec3(0)) body.applyTorque(bt(rb.pending_->torque));
    }
    // Cleared for kinematic bodies too, so a force given to one is dropped instead of acting when
    // it turns dynamic.
    rb.pending_->force = rb.pending_->torque = Vec3(0);
    bool motion_changed = switched || !b.built;
    b.built = true;
    b.props_dirty = false;
    // A trigger's flags and group come from its body's motion and are fixed when its object is
    // built, so it is built anew.
    if (motion_changed)
        for (int t : b.triggers) {
            colliders[t].motion = motion;
            rebuild_standalone(t);
        }
}

// The nearest RigidBody, starting at the collider's own object, decides. If that one is not in
// this world the search stops with null instead of going higher, and the collider counts as static
// until add marks it again.
RigidBody* PhysicsWorld::Impl::attached_body(Collider& c, PhysicsWorld* self) {
    for (SceneObject* o = &c.object(); o; o = o->parent())
        if (auto* rb = o->get<RigidBody>())
            return rb->slot_->world == self && rb->slot_->id >= 0 ? rb : nullptr;
    return nullptr;
}

void PhysicsWorld::Impl::flush(PhysicsWorld* self) {
    // Colliders go first: attaching or detaching one marks its body, and the second loop then
    // rebuilds that body once for all its changes.
    for (size_t i = 0; i < dirty_colliders.size(); ++i) {
        int id = dirty_colliders[i];
        auto& r = colliders[id];
        r.dirty = false;
        if (!r.c) continue;
        RigidBody* rb = attached_body(*r.c, self);
        int body = rb ? rb->slot_->id : -1;
        drop_standalone(r, id);
        detach_from_body(r, id);
        // Read only after the two calls above, which need the old value to find the right list.
        r.trigger = r.c->is_trigger();
        r.body = body;
        if (body >= 0 && !r.trigger) {
            bodies[body].members.push_back(id);
            mark_body(body, true);
        } else {
            if (body >= 0) bodies[body].triggers.push_back(id);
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
        // A body may have been removed while queued. If its id was reused at once, the id is
        // listed twice, and the second visit finds both flags clear.
        if (!b.rb) continue;
        if (b.shape_dirty) build_body_shape(id);
        if (b.props_dirty) apply_props(id);
    }
    dirty_bodies.clear();
}

// Forget pairs of removed colliders, then let their ids be used again.
void PhysicsWorld::Impl::purge() {
    if (freed_colliders.empty()) return;
    auto gone = [&](uint64_t key) {
        // A pair key packs two 31-bit collider ids: ids 2 and 5 give 2 * 2^31 + 5 = 4294967301,
        // which splits back into 2 and 5.
        int lo = int((key >> 31) & 0x7fffffff), hi = int(key & 0x7fffffff);
        return !colliders[lo].c || !colliders[hi].c;
    };
    prev.erase(std::remove_if(prev.begin(), prev.end(), [&](const Pair& p) { return gone(p.key); }),
               prev.end());
    for (int id : freed_colliders) {
        colliders[id] = ColliderRec{};
        free_colliders.push_back(id);
    }
    freed_colliders.clear();
}

// Moves by code reach Bullet: static and kinematic things every step, dynamic bodies when
// their object's transform changed since we last wrote it.
void PhysicsWorld::Impl::push(bool for_ray) {
    moved.clear();
    push_standalone(for_ray);
    // One walk over the manifolds serves all the static objects that moved.
    wake_touching(moved);
    push_bodies(for_ray);
    if (!for_ray) update_falling();
}

void PhysicsWorld::Impl::push_standalone(bool for_ray) {
    for (int id : standalone) {
        auto& r = colliders[id];
        SceneObject& o = r.c->object();
        Pose pose = pose_of(o);
        if (pose == r.pushed) continue;
        if (!near_scale(o.lossy_scale(), r.scale)) {
            // Starting over is cheap and comes to an end: those already handled, this one
            // included, now have pushed equal to their pose and are skipped.
            rebuild_standalone(id);
            return push_standalone(for_ray);  // `standalone` changed under us
        }
        r.pushed = pose;
        r.obj->setWorldTransform(to_bt(pose, r.shapes.offset));
        if (r.motion == Motion::Static) moved.push_back(r.obj.get());
        // No step follows a ray to refresh the bounds, so it is done here for each object that
        // moved.
        if (for_ray) world.updateSingleAabb(r.obj.get());
    }
}

// A kinematic body moved by code carries the velocity of that move, so what rests on it is
// carried along (a turning roller feeds the pieces on it).
void PhysicsWorld::Impl::give_kinematic_velocity(BodyRec& b, const Pose& pose) {
    Vec3 v(0), w(0);
    if (b.has_stepped && step_dt > 0) {
        const float inv = float(1.0 / step_dt);
        // Measured from the pose at the last step, not from `pushed`, which a ray between steps
        // may already have moved on. A move of 0.02 m in 0.02 s gives 1 m/s.
        v = (pose.p - b.stepped.p) * inv;
        Quat dq = pose.q * glm::inverse(b.stepped.q);
        // q and -q are the same rotation; the one with positive w takes the shorter way round.
        if (dq.w < 0) dq = -dq;
        // The min keeps rounding above 1 from making acos return NaN. A turn of 0.1 rad in 0.02 s
        // has a half angle of 0.05 and gives 5 rad/s about the axis.
        const float half = std::acos(std::min(1.0f, dq.w));
        const float s = std::sin(half);
        if (s > 1e-6f) w = Vec3(dq.x, dq.y, dq.z) / s * (2 * half * inv);
    }
    b.stepped = pose;
    b.has_stepped = true;
    b.body->setLinearVelocity(bt(v));
    b.body->setAngularVelocity(bt(w));
    // Bullet does not wake what sleeps on a moving kinematic body; a turning roller must.
    if (v != Vec3(0) || w != Vec3(0)) wake_touching(b.body.get());
}

void PhysicsWorld::Impl::push_bodies(bool for_ray) {
    for (size_t id = 0; id < bodies.size(); ++id) {
        auto& b = bodies[id];
        if (!b.in_world) continue;
        bool kinematic = b.motion == Motion::Kinematic;
        unsigned long version = b.obj->transform_version();
        // Kinematic bodies go on even when unmoved, so that one that has stopped gets its velocity
        // set back to zero.
        if (!kinematic && version == b.version) continue;
        b.version = version;
        Pose pose = pose_of(*b.obj);
        if (kinematic && !for_ray) give_kinematic_velocity(b, pose);
        if (pose == b.pushed) continue;
        if (!near_scale(b.obj->lossy_scale(), b.scale)) {
            // flush has already run, so the properties are applied here directly; that also
            // returns the body to the world with fresh bounds.
            build_body_shape(int(id));
            apply_props(int(id));
            continue;
        }
        b.pushed = pose;
        btTransform t = to_bt(pose, b.shapes.offset);
        b.body->setWorldTransform(t);
        if (!kinematic) {
            b.body->setInterpolationWorldTransform(t);
            b.body->activate(true);
        }
        if (for_ray) world.updateSingleAabb(b.body.get());
    }
}

int PhysicsWorld::Impl::group_of_body(const BodyRec& b) const {
    // Nothing to collide with: no members, or members that gave no geometry.
    if (b.members.empty() || b.shapes.root == &placeholder) return 0;
    if (b.falling) return kFalling;
    return group_of(b.motion, false);
}

// Dynamic bodies cross the fall-through height one way or the other (falling out of play, or
// put back above it by code or a new height) and change their broadphase group.
void PhysicsWorld::Impl::update_falling() {
    for (auto& b : bodies) {
        if (!b.in_world) continue;
        const bool below = b.motion == Motion::Dynamic &&
                           float(b.body->getWorldTransform().getOrigin().y()) < fall_through_below;
        if (below == b.falling) continue;
        b.falling = below;
        const int group = group_of_body(b);
        btBroadphaseProxy* proxy = b.body->getBroadphaseHandle();
        // A body without geometry has group 0 on both sides of the height, so its flag changes but
        // it need not be added again.
        if (proxy && proxy->m_collisionFilterGroup == group) continue;
        if (!below) wake_touching(b.body.get());
        unrest(b);
        // Bullet takes the group when a body is added, so changing it means removing and adding
        // the body.
        world.removeRigidBody(b.body.get());
        world.addRigidBody(b.body.get(), group, mask_of(group));
        b.body->activate(true);
    }
}

void PhysicsWorld::Impl::write_back() {
    for (auto& b : bodies) {
        if (!b.in_world || b.motion != Motion::Dynamic) continue;
        // The body's own copy of its velocities, which copies of it start with (a body falling
        // asleep has just had them zeroed).
        b.rb->velocity_ = gv(b.body->getLinearVelocity());
        b.rb->angular_velocity_ = gv(b.body->getAngularVelocity());
        if (!b.body->isActive()) continue;
        const btTransform& t = b.body->getWorldTransform();
        Quat q = gq(t.getRotation());
        // Undoes the shift to the shape's centre: with offset (0, 0.5, 0), no rotation and the
        // body's origin at y = 2, the object stands at y = 1.5.
        Pose pose{gv(t.getOrigin()) - q * b.shapes.offset, q};
        if (pose == b.pushed) continue;
        b.obj->set_position(pose.p);
        b.obj->set_rotation(pose.q);
        b.pushed = pose;
        // Taken after both setters, so push_bodies does not mistake this write for a move by code.
        b.version = b.obj->transform_version();
    }
}

}  // namespace gh
