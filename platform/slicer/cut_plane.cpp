#include "platform/slicer/cut_plane.h"

#include <cmath>

namespace gh {

namespace {

// Planes as (n, -d) transform as covectors: by the transpose of the point map's inverse.
CutPlane from_covector(const glm::vec4& p) {
    const float len = glm::length(glm::vec3(p));
    if (!(len > 0.0f) || !std::isfinite(len)) return {glm::vec3(0.0f), 0.0f};
    return {glm::vec3(p) / len, -p.w / len};
}

}  // namespace

CutPlane plane_from_point_normal(const glm::vec3& point, const glm::vec3& normal) {
    const float len = glm::length(normal);
    if (!(len > 0.0f) || !std::isfinite(len)) return {glm::vec3(0.0f), 0.0f};
    const glm::vec3 n = normal / len;
    return {n, glm::dot(n, point)};
}

CutPlane normalized(const CutPlane& plane) {
    return from_covector(glm::vec4(plane.normal, -plane.distance));
}

CutPlane world_to_local(const CutPlane& world, const glm::mat4& object_world) {
    // dot(P, W x) == dot(transpose(W) P, x)
    return from_covector(glm::transpose(object_world) * glm::vec4(world.normal, -world.distance));
}

CutPlane local_to_world(const CutPlane& local, const glm::mat4& object_world) {
    return from_covector(glm::transpose(glm::inverse(object_world)) *
                         glm::vec4(local.normal, -local.distance));
}

}  // namespace gh
