/*
 * Pushes a chunk's rigid body away from an impact point, weaker with distance.
 */
#include "platform/fracture/fracture.h"

#include "platform/physics/physics.h"

namespace gh {

void FracturedChunk::impact(const Vec3& point, float force, float radius, bool move_free) {
    ++impacts_;
    auto* rb = object().get<RigidBody>();
    if (!rb || (rb->is_kinematic() && !move_free)) return;
    const Vec3 away = object().position() - point;
    const float d = glm::length(away);
    if (d > radius || d <= 0) return;
    // Linear falloff: force 10, radius 4 and distance 1 give an impulse of 7.5.
    rb->add_force(away / d * force * (1 - d / radius), ForceMode::Impulse);
}

}  // namespace gh
