/*
 * Converts between world space and screen pixels for the perspective camera, and finds the scene's
 * main camera. The pixel mappings and the projection share one widened field of view, so they
 * agree whenever they use the same aspect. Mapping a pixel back at the depth it came with returns
 * the original point, and rays are built from two such points.
 */
#include "platform/render/camera.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/engine.h"

namespace gh {

namespace {
float half_height(float fov_degrees) {
    return std::tan(glm::radians(fov_degrees) * 0.5f);
}
}  // namespace

float Camera::vertical_fov(float a) const {
    if (min_aspect <= 0 || a >= min_aspect || a <= 0) return fov;
    // Keep the horizontal half-width the camera has at min_aspect.
    float half_w = half_height(fov) * min_aspect;
    // With portrait_width 0.6, t is 1 on a square screen (factor 1) and 0 at 9:16 (factor 0.6).
    if (a < 1) {
        constexpr float kTall = 9.0f / 16.0f;
        const float t = std::clamp((a - kTall) / (1 - kTall), 0.0f, 1.0f);
        half_w *= portrait_width + (1 - portrait_width) * t;
    }
    // With fov 60 and min_aspect 16/9, a square screen keeps half-width 1.026 and gets about 91.5
    // degrees.
    return glm::degrees(2 * std::atan(half_w / a));
}

Vec2 Camera::screen_size() const {
    Vec2 s = owner() && object().scene() ? engine().screen_size() : Vec2(1280, 720);
    return glm::max(s, Vec2(1));
}

float Camera::aspect() const {
    Vec2 s = screen_size();
    return s.x / s.y;
}

Vec3 Camera::world_to_screen(const Vec3& world) const {
    Vec3 local = glm::inverse(object().rotation()) * (world - object().position());
    const float depth = local.z;
    const float th = half_height(vertical_fov(aspect()));
    // Points on the camera plane have no pixel; keep them finite.
    const float d = std::abs(depth) > 1e-9f ? depth : 1e-9f;
    // Behind the camera d is negative and mirrors the pixel, so check the returned depth before
    // using x and y.
    const float nx = local.x / (d * th * aspect());
    const float ny = local.y / (d * th);
    const Vec2 s = screen_size();
    return {(nx * 0.5f + 0.5f) * s.x, (0.5f - ny * 0.5f) * s.y, depth};
}

Vec3 Camera::screen_to_world(const Vec3& screen) const {
    const Vec2 s = screen_size();
    const float nx = screen.x / s.x * 2 - 1;
    const float ny = 1 - screen.y / s.y * 2;
    const float th = half_height(vertical_fov(aspect()));
    const Vec3 local(nx * th * aspect() * screen.z, ny * th * screen.z, screen.z);
    return object().position() + object().rotation() * local;
}

Ray Camera::screen_ray(const Vec2& pixel) const {
    Ray r;
    r.origin = screen_to_world(Vec3(pixel, near_clip));
    // At a fixed pixel the local point scales with depth, so a point one unit deeper lies on the
    // same line through the camera.
    r.direction = glm::normalize(screen_to_world(Vec3(pixel, near_clip + 1)) - r.origin);
    return r;
}

Mat4 Camera::view_matrix() const {
    // Taken off after the rotation, so the offset acts along screen axes: a positive x shifts the
    // picture left.
    return glm::translate(Mat4(1), -picture_offset) *
           glm::mat4_cast(glm::inverse(object().rotation())) *
           glm::translate(Mat4(1), -object().position());
}

Mat4 Camera::projection_matrix(float a) const {
    return glm::perspectiveLH_NO(glm::radians(vertical_fov(a)), a, near_clip, far_clip);
}

Camera* main_camera(Scene& scene) {
    // The first in walk order, from the scene's list of cameras rather than every object.
    for (Camera* c : scene.all<Camera>()) {
        const SceneObject& o = c->object();
        if (c->enabled() && o.compare_tag("MainCamera") && o.active_in_hierarchy() &&
            !o.destroyed())
            return c;
    }
    return nullptr;
}

}  // namespace gh
