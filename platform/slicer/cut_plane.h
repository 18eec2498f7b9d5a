#pragma once

#include <glm/glm.hpp>

namespace gh {

// Points x with dot(normal, x) == distance; normal has unit length. "Front" is the side the
// normal points to.
struct CutPlane {
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;

    float signed_distance(const glm::vec3& p) const { return glm::dot(normal, p) - distance; }
    CutPlane flipped() const { return {-normal, -distance}; }
};

// Normalises the normal; a zero normal gives a zero plane (which cuts nothing).
CutPlane plane_from_point_normal(const glm::vec3& point, const glm::vec3& normal);

// Rescales so the normal has unit length; a zero normal gives a zero plane.
CutPlane normalized(const CutPlane& plane);

// A world-space plane in the local space of an object placed by `object_world`.
CutPlane world_to_local(const CutPlane& world, const glm::mat4& object_world);

// A local-space plane of an object placed by `object_world` in world space.
CutPlane local_to_world(const CutPlane& local, const glm::mat4& object_world);

}  // namespace gh
