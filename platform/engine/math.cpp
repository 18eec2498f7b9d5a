/*
 * Converts between Euler degrees and quaternions and builds rotations about an axis. Both
 * conversions rest on the order Ry * Rx * Rz, so they must change together.
 */
#include "platform/engine/math.h"

#include <cmath>

namespace gh {

namespace {
float wrap360(float deg) {
    float w = std::fmod(deg, 360.0f);
    if (w < 0) w += 360.0f;
    // A tiny negative such as -1e-9 plus 360 rounds to exactly 360 in float.
    if (w >= 360.0f) w = 0;
    return w;
}
}  // namespace

Quat quat_from_euler(const Vec3& d) {
    const Vec3 r = glm::radians(d);
    const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

Vec3 euler_from_quat(const Quat& q) {
    // R = Ry * Rx * Rz; glm is column-major, so R(row, col) is m[col][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float sx = glm::clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sx), y, z;
    // With x near 90 or -90 degrees, y and z turn about the same axis, so y takes the whole turn.
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

Quat angle_axis(float degrees, const Vec3& axis) {
    const float len = glm::length(axis);
    if (len <= 0) return Quat(1, 0, 0, 0);
    return glm::angleAxis(glm::radians(degrees), axis / len);
}

}  // namespace gh
