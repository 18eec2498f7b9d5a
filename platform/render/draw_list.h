#pragma once
// One frame's picture as plain data, built from the scene: the camera, the key light, the mesh
// draws, the particles and the UI in draw order. Both faces build it; only the window draws it,
// so everything here is testable without a GPU.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/mesh/mesh.h"
#include "platform/render/icons.h"
#include "platform/ui/ui.h"

namespace gh {

class Scene;

struct DrawSettings {
    // Size of the picture in pixels (the drawable, which is larger than the window on high-DPI
    // screens).
    Vec2 screen{1280, 720};
    // Picture pixels per screen unit of the engine (the units pointer events and UI hit tests
    // use). 0: screen / engine screen size.
    float ui_scale = 0;
    // Seconds for looks only (rising labels, idle shimmer). Never game time: a paused game or a
    // different frame rate must not change game state through the picture.
    double time = 0;
};

struct ViewDraw {
    bool valid = false;  // false without a main camera: nothing 3D is drawn
    Mat4 view{1};        // world -> camera (x right, y up, z forward)
    Mat4 projection{1};  // camera -> GL clip space, for the picture's aspect
    Vec3 position{0};
    Vec3 forward{0, 0, 1};
    float near_clip = 0.3f;
    float far_clip = 1000;
};

// The sun of the scene: one directional light that casts the shadows.
struct KeyLight {
    Vec3 direction{0, -1, 0};  // unit, the way the light travels
    Color color{1, 1, 1, 1};
    Color ambient_sky{0.36f, 0.38f, 0.45f, 1};    // light from above
    Color ambient_ground{0.2f, 0.18f, 0.17f, 1};  // bounce from below
    // The shadow map covers a sphere around this point (the table and the machine).
    Vec3 shadow_center{0};
    float shadow_radius = 6;
};

// One shown mesh renderer. Part i of the mesh takes colours[min(i, size - 1)] (its material's
// main colour, multiplied with the vertex colours); no colours means white.
struct MeshDraw {
    std::shared_ptr<const Mesh> mesh;
    Mat4 model{1};
    std::vector<Color> colors;
};

enum class ParticleKind : uint8_t { Dust, Coin, Spark };

// A camera-facing sprite in the world.
struct ParticleDraw {
    Vec3 position{0};
    float size = 0.1f;  // world units across
    Color color{1};     // alpha fades it out
    ParticleKind kind = ParticleKind::Dust;
    float spin = 0;  // radians, coins turn as they fly
};

// Looks of a control's graphic.
enum class UiLook : uint8_t { Normal, Pressed, Disabled };

// One UI element in picture pixels (origin top left, y down).
struct UiDraw {
    enum class Kind : uint8_t { Image, RawImage, Text };
    Kind kind = Kind::Image;
    Rect rect;
    Color color{1};    // tint with the look already applied
    std::string name;  // sprite or texture name (images)
    // A raw image's picture made at run time (see TextureStore); null for icons and plain boxes.
    std::shared_ptr<const IconImage> picture;
    ImageFill fill = ImageFill::None;
    float fill_amount = 1;
    bool preserve_aspect = false;
    float rotation = 0;  // images: degrees counter-clockwise on screen, about the rect's centre
    UiLook look = UiLook::Normal;
    // Text runs.
    std::string text;
    float font_size = 0;  // pixels
    TextAlign align = TextAlign::Center;
    bool bold = false;
    std::string object;  // path of the scene object it came from, for tests and debugging
};

struct DrawList {
    Vec2 screen{1280, 720};
    Color clear{0.16f, 0.18f, 0.26f, 1};
    ViewDraw view;
    KeyLight light;
    std::vector<MeshDraw> meshes;
    std::vector<ParticleDraw> particles;
    std::vector<UiDraw> ui;  // first drawn first
};

DrawList build_draw_list(const Scene& scene, const DrawSettings& settings);

// Where a box of `size` pixels that shows over the game (the statistics panel) covers no
// control: a corner if one is free, else the first free place along the left, right, bottom or
// top edge, `margin` pixels in; where nothing is free, the place that covers the least. Backdrops
// and panels larger than a third of the picture do not count as controls.
Rect free_corner(const DrawList& list, Vec2 size, float margin);

// How a pressed or disabled control tints its graphic.
Color look_tint(const Color& c, UiLook look);

}  // namespace gh
