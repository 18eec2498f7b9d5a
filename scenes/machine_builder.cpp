// The machine: the air above the hopper and the triggers in it, the slice root, the walls, body
// and control panel, and per machine its rim and its rollers with their knives.
#include "game/machine/bottom_collider.h"
#include "game/machine/cutter_blade.h"
#include "game/machine/machine_parts.h"
#include "platform/mesh/primitives.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/slicer/slicing.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

namespace {

// Two rollers turning towards each other, with rings of knives and a solid tooth each.
void build_rollers(MainSceneBuild& b, SceneObject& blades, const ContentMachine& cm,
                   const MaterialPtr& roller_mat) {
    Scene& s = b.s;
    Machine& shredder = b.f.machine;
    for (int r = 0; r < 2; ++r) {
        SceneObject& roller = s.create("Roller_" + std::to_string(r), &blades);
        roller.set_local_position(Vec3(0, 0.3f, r ? 2.75f : 2.05f));
        // Kinematic, so the turning core carries what rests on it into the gap.
        auto& roller_body = roller.add<RigidBody>();
        roller_body.set_kinematic(true);
        roller_body.set_use_gravity(false);
        auto& rot = roller.add<RollerSpin>();
        rot.Left = r == 0;
        rot.right = r == 1;
        rot.Value = 4;
        // The core is solid: objects rest on the rollers while the knives work through them.
        const Mat4 along_x = glm::rotate(Mat4(1), glm::radians(90.0f), Vec3(0, 0, 1));
        ConvexPart core = make_cylinder(0.18f, 0.98f, 16, along_x, Color(1));
        auto core_mesh = single(core);
        // Drawn with bright bands, so its turning shows even between the knives.
        auto core_look = std::make_shared<Mesh>();
        core_look->parts.push_back(core);
        for (int band = 0; band < 4; ++band)
            core_look->parts.push_back(make_box(
                Vec3(0.97f, 0.03f, 0.012f),
                glm::rotate(Mat4(1), glm::radians(45.0f + 90.0f * float(band)), Vec3(1, 0, 0)) *
                    glm::translate(Mat4(1), Vec3(0, 0.18f, 0)),
                Color(1)));
        render(roller, core_look, {roller_mat, shredder.blade_material});
        roller.add<MeshCollider>().set_parts(hulls(*core_mesh));
        // Rings of hooked blades along the roller. Each blade is a knife whose forward axis
        // runs out along the blade from the roller's axis, so the blade line passes through
        // whatever the blade touches and the cut goes through that object.
        auto blade_mesh = single(make_box(Vec3(0.012f, 0.035f, 0.12f),
                                          glm::translate(Mat4(1), Vec3(0, 0, 0.22f)), Color(1)));
        const auto blade_hulls = hulls(*blade_mesh);
        // What is drawn is a little stouter than what cuts, and hooked at its tip, so the
        // knives read as knives from the table.
        auto blade_look = single(make_hull({{-0.02f, -0.05f, 0.1f},
                                            {0.02f, -0.05f, 0.1f},
                                            {-0.02f, 0.05f, 0.1f},
                                            {0.02f, 0.05f, 0.1f},
                                            {-0.015f, 0.06f, 0.3f},
                                            {0.015f, 0.06f, 0.3f},
                                            {-0.01f, 0.0f, 0.36f},
                                            {0.01f, 0.0f, 0.36f},
                                            {-0.015f, -0.03f, 0.3f},
                                            {0.015f, -0.03f, 0.3f}},
                                           20, Mat4(1), Color(1)));
        const int rings = cm.knives;
        for (int k = 0; k < rings; ++k) {
            const float x = rings == 1 ? 0 : -0.84f + 1.68f * float(k) / float(rings - 1);
            for (int n = 0; n < 3; ++n) {
                SceneObject& knife =
                    s.create("Knife_" + std::to_string(k) + "_" + std::to_string(n), &roller);
                knife.set_local_position(Vec3(x, 0, 0));
                knife.set_local_euler(Vec3(float(k) * 40.0f + float(n) * 120.0f, 0, 0));
                render(knife, blade_look, {shredder.blade_material});
                knife.add<MeshCollider>().set_parts(blade_hulls);
                knife.add<Knife>();
                knife.add<CutterBlade>();
            }
        }
        // A solid tooth along the roller.
        SceneObject& tooth = s.create("Tooth", &roller);
        tooth.set_local_position(Vec3(0, 0.2f, 0));
        auto tooth_mesh = single(make_box(Vec3(0.9f, 0.04f, 0.02f), Mat4(1), Color(1)));
        render(tooth, tooth_mesh, {shredder.blade_material});
        tooth.add<MeshCollider>().set_parts(hulls(*tooth_mesh));
        tooth.add<Knife>();
        tooth.add<ColliderBlade>();
        tooth.add<BladeCutObject>();
    }
    // A knife across the whole gap at the rollers' height, where nothing passes without crossing
    // it. It lies along the rollers, so what it cuts is cut across its fall.
    SceneObject& gap = box(s, &blades, "GapKnife", Vec3(0, 0.3f, 2.4f), Vec3(0.17f, 0.025f, 0.98f),
                           nullptr, "Untagged", true);
    gap.set_local_rotation(look_rotation(Vec3(1, 0, 0)));
    gap.add<Knife>();
    gap.add<GapKnife>();
}

}  // namespace

void build_machine(MainSceneBuild& b) {
    Scene& s = b.s;
    Machine& shredder = b.f.machine;
    const Content& content = b.content;

    // The air above the hopper: an object released while inside it falls into the machine.
    box(s, &b.world, "DropZone", Vec3(0, 2.95f, 2.4f + kMachineShift), Vec3(1.0f, 2.05f, 0.8f),
        nullptr, "AirCollider", true);
    box(s, &b.world, "Drag", Vec3(0, 0.8f, 2.4f + kMachineShift), Vec3(1.0f, 0.08f, 0.8f), nullptr,
        "Drag", true);
    SceneObject& bottom_floor =
        box(s, &b.world, "BottomFloor", Vec3(0, -2.1f, 2.4f + kMachineShift),
            Vec3(1.2f, 0.2f, 1.0f), nullptr, "BottomFloor", true);
    bottom_floor.add<BottomCollider>();
    // The knives reach 0.36 m around the roller axes (0.3 m up): a piece whose centre is a
    // piece's size below that is on its way to the bin and passes through the other pieces.
    s.system<PhysicsWorld>().set_fall_through_below(-0.3f);
    SceneObject& slice_root = s.create("SliceRoot");
    shredder.contents_root = slice_root.ref();
    // A burst of drops keeps at most this many pieces; those in the machine above the fall
    // height (where the blades and the player's eye are) always stay.
    s.system<SliceSystem>().set_piece_limit(&slice_root, 300,
                                            Vec3(-1.2f, -0.3f, 1.4f + kMachineShift),
                                            Vec3(1.2f, 6.0f, 3.4f + kMachineShift));

    // Right behind the table, so a short drag reaches the hopper.
    SceneObject& machine = s.create("Machine", &b.world);
    machine.set_local_position(Vec3(0, 0, kMachineShift));
    // The walls that hold what falls are solid but not drawn: the casing drawn over them leaves
    // the front open below the mouth, so the rollers and the pieces stay in view.
    box(s, &machine, "WallFront", Vec3(0, -0.75f, 1.5f), Vec3(1.2f, 1.65f, 0.1f), nullptr);
    box(s, &machine, "WallBack", Vec3(0, -0.55f, 3.3f), Vec3(1.2f, 1.85f, 0.1f), nullptr);
    box(s, &machine, "WallLeft", Vec3(-1.1f, -0.65f, 2.4f), Vec3(0.1f, 1.75f, 0.9f), nullptr);
    box(s, &machine, "WallRight", Vec3(1.1f, -0.65f, 2.4f), Vec3(0.1f, 1.75f, 0.9f), nullptr);
    // Chutes from the walls onto the rollers, in a darker steel than the lining: what slides
    // down them stands out. Each slopes down from its wall towards its roller, so what lands on
    // it slides onto the knives instead of resting against the wall out of their reach.
    auto steel = material("lining", parse_color("#aeb7c4"));
    auto chute_steel = material("chute", parse_color("#6b7585"));
    for (int side = 0; side < 2; ++side) {
        SceneObject& chute =
            box(s, &machine, side ? "ChuteBack" : "ChuteFront",
                Vec3(0, 0.62f, side ? 3.08f : 1.72f), Vec3(1.0f, 0.03f, 0.26f), chute_steel);
        chute.set_local_euler(Vec3(side ? -35.0f : 35.0f, 0, 0));
    }
    // The casing in the colours of the machine in use: part 0 the lip at the mouth, part 1 the
    // trim rail at the back, every later part the body (the controller recolours 0 and 2).
    SceneObject& body = s.create("MachineBody", &machine);
    body.set_local_position(Vec3(0, 0.92f, 2.4f));
    auto trim = material("trim", parse_color("#2b2d42"));
    auto body_mesh = std::make_shared<Mesh>();
    auto at = [](float x, float y, float z) { return glm::translate(Mat4(1), Vec3(x, y, z)); };
    // A warm band around the inside of the mouth, lit while letting go of the held object would
    // drop it in.
    SceneObject& light = s.create("HopperLight", &machine);
    auto light_mesh = std::make_shared<Mesh>();
    for (float z : {1.6f, 3.2f})
        light_mesh->parts.push_back(
            make_box(Vec3(1.03f, 0.012f, 0.03f), at(0, 0.99f, z), Color(1)));
    for (float x : {-1.0f, 1.0f})
        light_mesh->parts.push_back(
            make_box(Vec3(0.03f, 0.012f, 0.8f), at(x, 0.99f, 2.4f), Color(1)));
    render(light, light_mesh, {material("hopper_light", parse_color("#ffd166"))});
    light.set_active(false);
    b.f.drops.hopper_light = light.ref();
    body_mesh->parts.push_back(
        make_bevel_box(Vec3(1.25f, 0.05f, 0.09f), 0.025f, at(0, 0, -0.96f), Color(1)));
    body_mesh->parts.push_back(
        make_bevel_box(Vec3(1.25f, 0.04f, 0.08f), 0.02f, at(0, 0.42f, 0.96f), Color(1)));
    // A back plate rising above the mouth, the two sides down to the floor, and a short
    // front apron: below it the front stays open.
    body_mesh->parts.push_back(make_box(Vec3(1.25f, 1.45f, 0.1f), at(0, -1.05f, 0.96f), Color(1)));
    for (float x : {-1.15f, 1.15f})
        body_mesh->parts.push_back(
            make_bevel_box(Vec3(0.1f, 1.3f, 1.05f), 0.03f, at(x, -1.3f, 0), Color(1)));
    body_mesh->parts.push_back(make_box(Vec3(1.2f, 0.12f, 0.06f), at(0, -0.14f, -0.98f), Color(1)));
    render(body, body_mesh,
           {material("body0", content.machines[0].body), trim,
            material("body2", content.machines[0].body)});
    shredder.body = body.ref();
    // Light steel inside, so the pit reads even where the key light does not reach.
    SceneObject& lining = s.create("MachineLining", &machine);
    auto lining_mesh = std::make_shared<Mesh>();
    lining_mesh->parts.push_back(make_box(Vec3(1.0f, 1.4f, 0.01f), at(0, -0.5f, 3.19f), Color(1)));
    for (float x : {-0.99f, 0.99f})
        lining_mesh->parts.push_back(
            make_box(Vec3(0.01f, 1.4f, 0.8f), at(x, -0.5f, 2.4f), Color(1)));
    render(lining, lining_mesh, {steel});
    // The bin the pieces land in, dark so the cut faces stand out against it.
    SceneObject& bin = s.create("MachineBin", &machine);
    render(bin, single(make_box(Vec3(1.0f, 0.02f, 0.8f), at(0, -1.88f, 2.4f), Color(1))),
           {material("bin", parse_color("#3c4250"))});
    SceneObject& panel3d = s.create("ControlPanel", &machine);
    panel3d.set_local_position(Vec3(1.45f, 0.6f, 2.0f));
    auto panel_mesh = std::make_shared<Mesh>();
    panel_mesh->parts.push_back(make_wedge(Vec3(0.25f, 0.2f, 0.3f), Mat4(1), Color(1)));
    // A red stop button and a green go button on the slope.
    const Mat4 slope = glm::rotate(at(0, 0.06f, 0), glm::radians(-33.7f), Vec3(1, 0, 0));
    panel_mesh->parts.push_back(
        make_cylinder(0.06f, 0.03f, 14, slope * at(-0.1f, 0, 0.02f), parse_color("#e63946")));
    panel_mesh->parts.push_back(
        make_cylinder(0.06f, 0.03f, 14, slope * at(0.1f, 0, 0.02f), parse_color("#52b788")));
    render(panel3d, panel_mesh, {material("panel", content.machines[0].body), trim, trim});
    shredder.control_panel = panel3d.ref();
    // The motor behind the mouth. Each model turns the housing to face the player, so what is
    // drawn is round about its upright axis: it stands the same at every turn, clear of the
    // mouth in front of it and low enough to stay under the keys bar.
    SceneObject& housing = s.create("MachineHousing", &machine);
    housing.set_local_position(Vec3(0, 1.05f, 3.6f));
    auto motor_mesh = std::make_shared<Mesh>();
    motor_mesh->parts.push_back(make_cylinder(0.24f, 0.2f, 20, Mat4(1), Color(1)));
    motor_mesh->parts.push_back(make_cylinder(0.17f, 0.05f, 20, at(0, 0.24f, 0), Color(1)));
    render(housing, motor_mesh, {material("motor", parse_color("#8d99ae")), trim});
    shredder.housing = housing.ref();

    shredder.blade_material = material("blades", content.machines[0].blade);
    auto roller_mat = material("roller", parse_color("#8d99ae"));
    for (size_t m = 0; m < content.machines.size(); ++m) {
        const ContentMachine& cm = content.machines[m];
        shredder.body_colors.resize(std::max(shredder.body_colors.size(), m + 1));
        shredder.blade_colors.resize(std::max(shredder.blade_colors.size(), m + 1));
        shredder.body_colors[m] = cm.body;
        shredder.blade_colors[m] = cm.blade;
        b.f.record.machine_defaults.push_back({cm.bought, cm.price});

        // Each machine has its own look and its own set of rollers; only the one in use is shown.
        SceneObject& model = s.create("MachineModel_" + std::to_string(m), &machine);
        // A frame around the mouth, wider for the bigger machines; the mouth itself stays open.
        SceneObject& rim = s.create("Rim", &model);
        rim.set_local_position(Vec3(0, 0.97f, 2.4f));
        const float w = 0.08f + 0.03f * float(m);
        auto rim_mesh = std::make_shared<Mesh>();
        for (float z : {-1.0f, 1.0f})
            rim_mesh->parts.push_back(
                make_bevel_box(Vec3(1.3f, 0.03f, w), 0.015f, at(0, 0, z * (1.0f - w)), Color(1)));
        for (float x : {-1.0f, 1.0f})
            rim_mesh->parts.push_back(
                make_bevel_box(Vec3(w, 0.03f, 1.0f), 0.015f, at(x * (1.3f - w), 0, 0), Color(1)));
        render(rim, rim_mesh,
               {material("rim" + std::to_string(m), Color(Vec3(cm.body) * 0.7f, 1))});
        SceneObject& blades = s.create("BladeSet_" + std::to_string(m), &machine);
        build_rollers(b, blades, cm, roller_mat);
        shredder.models.push_back(model.ref());
        shredder.model_blades.push_back(blades.ref());
        const bool current = m == 0;
        model.set_active(current);
        blades.set_active(current);
    }
}
