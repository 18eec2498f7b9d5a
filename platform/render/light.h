#pragma once
// The key light of a scene, set by the game on its main camera's object: one directional light
// that casts the shadows, and the ambient from the sky above and the ground below. Without one
// the picture is lit plainly from straight above.
#include "platform/engine/object.h"

namespace gh {

class SceneLight : public Behaviour<SceneLight> {
  public:
    Vec3 direction{0, -1, 0};  // the way the light travels; any length but zero
    Color color{1, 1, 1, 1};
    Color ambient_sky{0.36f, 0.38f, 0.45f, 1};
    Color ambient_ground{0.2f, 0.18f, 0.17f, 1};
    // The shadow map covers a sphere of `shadow_radius` around the point `shadow_distance` in
    // front of the camera: what the camera frames.
    float shadow_distance = 5.5f;
    float shadow_radius = 5.5f;
};

}  // namespace gh
