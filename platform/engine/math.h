#pragma once
// Vector math of the engine layer: glm, with the few helpers the game asks for.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace gh {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
using Color = glm::vec4;

// Euler angles in degrees, applied z first, then x, then y (the game's convention).
Quat quat_from_euler(const Vec3& degrees);
Vec3 euler_from_quat(const Quat& q);  // each angle in [0, 360)
// Rotation by `degrees` about `axis` (need not be unit length).
Quat angle_axis(float degrees, const Vec3& axis);

inline Vec3 axis_forward() {
    return {0, 0, 1};
}
inline Vec3 axis_up() {
    return {0, 1, 0};
}
inline Vec3 axis_right() {
    return {1, 0, 0};
}

}  // namespace gh
