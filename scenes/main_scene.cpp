// The main scene "Grindhall 1": the controllers, the camera, then the parts of the scene from
// their builders (scenes/*_builder.cpp), in an order that never changes.
#include "scenes/main_scene.h"

#include "game/art/icons.h"
#include "game/controller/wire.h"
#include "platform/input/pointer.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;

namespace {

// The features and the controller, on one object. The order is the order they wake and run
// their timed work in: the features' sequences, then the controller's refresh, then the
// machine's crush check.
Features build_features(Scene& s) {
    SceneObject& o = s.create(controller_wire::kObjectName);
    Record& record = o.add<Record>();
    CoinDisplay& coins = o.add<CoinDisplay>();
    Dialogs& dialogs = o.add<Dialogs>();
    Vibration& vibration = o.add<Vibration>();
    AdRequests& ads = o.add<AdRequests>();
    Drops& drops = o.add<Drops>();
    Slots& slots = o.add<Slots>();
    Unlocks& unlocks = o.add<Unlocks>();
    Shop& shop = o.add<Shop>();
    Stats& stats = o.add<Stats>();
    Levels& levels = o.add<Levels>();
    GiftBoxes& gifts = o.add<GiftBoxes>();
    GameController& controller = o.add<GameController>();
    Machine& machine = o.add<Machine>();
    return Features{record,  coins, dialogs, vibration, ads,   drops,      slots,
                    unlocks, shop,  stats,   levels,    gifts, controller, machine};
}

// The 3D world sits off the origin: the blades' cut planes take their normals from the knives'
// world positions, and off the origin those turn through every direction as the rollers spin,
// instead of cutting the same slabs over and over.
SceneObject& build_camera(Scene& s, const Content& content) {
    SceneObject& world = s.create("World");
    world.set_local_position(Vec3(kWorldX, 0, 0));
    SceneObject& cam = s.create("Main Camera", &world);
    cam.set_tag("MainCamera");
    cam.set_local_position(Vec3(0, 5.6f, -2.6f));
    cam.set_local_rotation(scene_kit::look_rotation(Vec3(0, 0.3f, 1.1f) - cam.local_position()));
    auto& camera = cam.add<Camera>();
    camera.fov = 50;
    camera.min_aspect = 16.0f / 9.0f;
    camera.portrait_width = 0.8f;  // a portrait picture keeps the table and the machine
    camera.background = parse_color("#6f86a0");  // the top of the room's back wall
    // From above, a little left and behind the camera (assets/content.json): the faces a player
    // sees are lit, and shadows fall back onto the table, the floor and into the machine.
    auto& light = cam.add<SceneLight>();
    light.direction = content.lighting.direction;
    light.color = content.lighting.color;
    light.ambient_sky = content.lighting.ambient_sky;
    light.ambient_ground = content.lighting.ambient_ground;
    light.shadow_distance = content.lighting.shadow_distance;
    light.shadow_radius = content.lighting.shadow_radius;
    return world;
}

}  // namespace

void build_main_scene(Scene& s, const Content& content) {
    s.system<PointerRouter>();
    Features f = build_features(s);
    SceneObject& world = build_camera(s, content);
    MainSceneBuild b{s, content, f, world};
    build_services(b);
    build_table(b);
    build_machine(b);
    build_templates(b);
    build_sound(b);
    build_ui(b);
    build_keys_ui(b);
    build_spinner_ui(b);
    build_daily(b);
    build_narrow_layout(b);
}

void register_scenes(Engine& engine, std::shared_ptr<const Content> content) {
    register_game_icons();
    engine.register_scene(kMainScene, [content](Scene& s) { build_main_scene(s, *content); });
}
