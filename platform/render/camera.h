#pragma once
// The perspective camera and the screen mapping the pointer and the UI use.
//
// The camera looks along its object's forward axis (+z) with +y up and +x to the right of the
// screen: the scene's placement data is left-handed. Screen pixels have their
// origin at the top left with y down, like InputEvent positions. Depth is the distance in front
// of the camera along its forward axis, in world units. The object's scale is ignored.
#include <vector>

#include "platform/engine/object.h"

namespace gh {

struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 at(float t) const { return origin + direction * t; }
};

class Camera : public Behaviour<Camera> {
  public:
    float fov = 60;  // vertical, degrees
    float near_clip = 0.3f;
    float far_clip = 1000;
    // On screens narrower than this aspect the vertical field of view widens so the sides stay
    // in view (a tall window still shows the whole table). 0 keeps `fov` on every screen.
    float min_aspect = 0;
    // On screens taller than wide, the part of that kept width still shown: below 1 the sides
    // give way, from all of it on a square screen to this much at 9:16 and taller, so a portrait
    // picture is not all floor and ceiling.
    float portrait_width = 1;
    // What the picture shows where nothing is drawn.
    Color background{0.16f, 0.18f, 0.26f, 1};
    // Moves only the picture, in camera space (x right, y up): a shake. The screen mappings and
    // rays ignore it, so what the pointer reaches stays put.
    Vec3 picture_offset{0};

    // The vertical field of view used on a screen of this aspect, degrees.
    float vertical_fov(float aspect) const;

    Vec2 screen_size() const;  // the engine's
    float aspect() const;

    Vec3 world_to_screen(const Vec3& world) const;   // (x px, y px, depth)
    Vec3 screen_to_world(const Vec3& screen) const;  // the point at pixel (x, y), depth z
    Ray screen_ray(const Vec2& pixel) const;         // from the near plane, away from the camera

    // For drawing: world -> camera (x right, y up, z forward), and camera -> GL clip space
    // (left-handed, depth -1..1). Mirror-free only with the left-handed data: a mesh wound
    // counter-clockwise (right-handed) shows clockwise on screen.
    Mat4 view_matrix() const;
    Mat4 projection_matrix() const { return projection_matrix(aspect()); }
    Mat4 projection_matrix(float aspect) const;  // for a picture of another size
    Mat4 view_projection() const { return projection_matrix() * view_matrix(); }
};

// The first enabled camera on a shown object tagged "MainCamera", or null.
Camera* main_camera(Scene& scene);

}  // namespace gh
