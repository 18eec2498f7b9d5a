// The component side: colliders and rigid bodies keep their settings and pass changes to the
// scene's physics world; a body's velocity and forces go straight to Bullet once it is in.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "platform/engine/engine.h"
#include "platform/physics/world_impl.h"

namespace gh {

using namespace phys;

namespace {

// A refused value is named in the log (a template's too); a component on no object has no log
// to reach, so its line goes to standard error.
void refuse(const Component& c, const char* kind, const std::string& why) {
    if (c.owner())
        c.engine().log().write(std::string(kind) + " on '" + c.object().path() + "': " + why);
    else
        std::cerr << kind << ": " << why << '\n';
}

}  // namespace

// Disable, destroy and the destructor each test the slot, as any of them may be the first to find
// the collider still registered; with no world there is nothing to leave.
Collider::~Collider() {
    if (slot_->world) slot_->world->remove(*this);
}

void Collider::on_enable() {
    if (Scene* s = live_scene(owner())) s->system<PhysicsWorld>().add(*this);
}
void Collider::on_disable() {
    if (slot_->world) slot_->world->remove(*this);
}
void Collider::on_destroy() {
    if (slot_->world) slot_->world->remove(*this);
}

void Collider::set_trigger(bool on) {
    if (on == trigger_) return;
    trigger_ = on;
    shape_changed();
}

void Collider::shape_changed() {
    if (slot_->world) slot_->world->changed(*this);
}

// In a world, the collider's record decides, and a body index below 0 means no body. Outside one
// there is no record, so the objects are searched from the owner instead, and no owner gives null.
RigidBody* Collider::attached_rigidbody() const {
    if (slot_->world) {
        int body = slot_->world->impl_->colliders[slot_->id].body;
        return body >= 0 ? slot_->world->impl_->bodies[body].rb : nullptr;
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

// Each point is checked before anything is stored: if part 0 is good and part 1 holds a NaN, part
// 0 is not taken either. Only the first bad point is logged.
void MeshCollider::set_parts(Parts parts) {
    for (size_t i = 0; i < parts.size(); ++i)
        for (auto& p : parts[i])
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                refuse(
                    *this, "MeshCollider",
                    "part " + std::to_string(i) + " has a non-finite point; parts left unchanged");
                return;
            }
    parts_ = std::move(parts);
    shape_changed();
}

// ---- RigidBody ----

RigidBody::~RigidBody() {
    if (slot_->world) slot_->world->remove(*this);
}

void RigidBody::on_enable() {
    if (Scene* s = live_scene(owner())) s->system<PhysicsWorld>().add(*this);
}
void RigidBody::on_disable() {
    if (slot_->world) slot_->world->remove(*this);
}
void RigidBody::on_destroy() {
    if (slot_->world) slot_->world->remove(*this);
}

namespace {
// Gives Bullet's body only while it is really in the world. A null result covers no world, a
// negative id and a body that is registered but kept out; impl may be null in the first case
// because w is tested before impl is used.
btRigidBody* live_body(PhysicsWorld* w, int id, PhysicsWorld::Impl* impl) {
    if (!w || id < 0) return nullptr;
    auto& b = impl->bodies[id];
    return b.in_world ? b.body.get() : nullptr;
}
}  // namespace

#define GH_BODY() \
    live_body(slot_->world, slot_->id, slot_->world ? slot_->world->impl_.get() : nullptr)

void RigidBody::set_mass(float kg) {
    // Written as !(kg > 0) so that NaN fails too; isfinite then only has infinity left to catch.
    // Zero must stay out because impulses divide by mass_.
    if (!(kg > 0) || !std::isfinite(kg)) {
        refuse(*this, "RigidBody", "mass must be positive, got " + std::to_string(kg));
        return;
    }
    mass_ = kg;
    if (slot_->world) slot_->world->props_changed(*this);
}

void RigidBody::set_use_gravity(bool on) {
    if (on == use_gravity_) return;
    use_gravity_ = on;
    if (slot_->world) slot_->world->props_changed(*this);
}

void RigidBody::set_kinematic(bool on) {
    if (on == kinematic_) return;
    kinematic_ = on;
    // Speed does not carry over a switch in either direction: both kept velocities are cleared
    // before the world is told.
    velocity_ = angular_velocity_ = Vec3(0);
    if (slot_->world) slot_->world->props_changed(*this);
}

void RigidBody::set_drag(float d) {
    drag_ = std::max(d, 0.0f);
    if (slot_->world) slot_->world->props_changed(*this);
}

void RigidBody::set_angular_drag(float d) {
    angular_drag_ = std::max(d, 0.0f);
    if (slot_->world) slot_->world->props_changed(*this);
}

// A step may change the live body's speed, so Bullet's value wins and the kept one serves only
// while there is no live body.
Vec3 RigidBody::velocity() const {
    if (auto* b = GH_BODY()) return gv(b->getLinearVelocity());
    return velocity_;
}

void RigidBody::set_velocity(const Vec3& v) {
    velocity_ = v;
    if (auto* b = GH_BODY(); b && !kinematic_) {
        b->setLinearVelocity(bt(v));
        // Bullet does not wake a sleeping body when its velocity is set.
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

// Forces act on a body of a scene (kept for the next step while it is out of the world); on a
// template they do nothing, so its copies start as the template's settings say.
void RigidBody::add_force(const Vec3& f, ForceMode mode) {
    if (kinematic_ || (!slot_->world && !live_scene(owner()))) return;
    btRigidBody* b = GH_BODY();
    switch (mode) {
        case ForceMode::Force:
        case ForceMode::Acceleration: {
            // Bullet divides force by mass, so an acceleration is multiplied by it first: 3 on a
            // body of mass 2 becomes force 6 and gives 3 again.
            Vec3 force = mode == ForceMode::Force ? f : f * mass_;
            if (b)
                b->applyCentralForce(bt(force));
            else
                pending_->force += force;
            break;
        }
        case ForceMode::Impulse:
        case ForceMode::VelocityChange: {
            // An impulse of 6 on mass 2 changes the speed by 3; a velocity change is used as
            // given, whatever the mass.
            Vec3 dv = mode == ForceMode::Impulse ? f / mass_ : f;
            if (b) {
                // Builds on Bullet's current speed, since velocity_ may be older than the last
                // step, then copies the sum back.
                b->setLinearVelocity(b->getLinearVelocity() + bt(dv));
                velocity_ = gv(b->getLinearVelocity());
            } else {
                velocity_ += dv;
            }
            break;
        }
    }
    if (b) b->activate(true);
}

void RigidBody::add_torque(const Vec3& t, ForceMode mode) {
    if (kinematic_ || (!slot_->world && !live_scene(owner()))) return;
    btRigidBody* b = GH_BODY();
    switch (mode) {
        case ForceMode::Force:
        case ForceMode::Acceleration: {
            // Acceleration here means "ignore mass": scale by mass, not by the inertia tensor.
            Vec3 torque = mode == ForceMode::Force ? t : t * mass_;
            if (b)
                b->applyTorque(bt(torque));
            else
                pending_->torque += torque;
            break;
        }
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
    // The force modes only add to the torque Bullet uses at the next step, so here they merely
    // refresh the kept copy; the other two modes have already changed the speed.
    if (b) angular_velocity_ = gv(b->getAngularVelocity());
    if (b) b->activate(true);
}

bool RigidBody::is_sleeping() const {
    auto* b = GH_BODY();
    return b && !kinematic_ && !b->isActive();
}

void RigidBody::wake_up() {
    if (auto* b = GH_BODY()) b->activate(true);
}

Vec3 RigidBody::world_center_of_mass() const {
    if (auto* b = GH_BODY()) return gv(b->getCenterOfMassPosition());
    // With no live body the object's own position stands in for the centre of mass.
    return owner() ? object().position() : Vec3(0);
}

#undef GH_BODY

}  // namespace gh
