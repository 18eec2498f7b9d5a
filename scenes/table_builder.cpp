// The table with its row of slots, and the floor and ground around it.
#include "game/dragging/slot.h"
#include "platform/mesh/primitives.h"
#include "platform/render/render.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

namespace {

Color mix(Color a, Color b, float t) {
    return glm::mix(a, b, std::clamp(t, 0.0f, 1.0f));
}

// A soft room around the play: a warm floor lit most under the table and the machine, fading
// to the corners, and a back wall fading up into the sky colour the camera clears to. The floor
// leaves the machine's pit open.
void build_room(MainSceneBuild& b) {
    Scene& s = b.s;
    const Color floor_mid = parse_color("#b7a58f"), floor_edge = parse_color("#6a5d52");
    const Vec3 focus(0, 0, 1.0f);
    auto floor_color = [&](Vec3 p) {
        const Vec3 d = (p - focus) * Vec3(1, 0, 1.4f);
        return mix(floor_mid, floor_edge, (glm::length(d) - 1.5f) / 9);
    };
    SceneObject& room = s.create("Room", &b.world);
    auto mesh = std::make_shared<Mesh>();
    const float y = -0.3f;
    // The pit: the machine's casing on x and z.
    const float px = 1.26f, pz0 = 2.4f + kMachineShift - 1.07f, pz1 = 2.4f + kMachineShift + 1.07f;
    const float x0 = -16, x1 = 16, z0 = -6, z1 = 14;
    auto floor = [&](float ax, float az, float bx, float bz) {
        const int nu = std::max(1, int((bx - ax) / 1.0f)), nv = std::max(1, int((bz - az) / 1.0f));
        mesh->parts.push_back(gradient_plane(Vec3(ax, y, az), Vec3(0, 0, bz - az),
                                             Vec3(bx - ax, 0, 0), nv, nu, floor_color));
    };
    // The floor curves up into the back wall (a cove with smooth normals), so a tall window that
    // sees where they meet sees no seam: the light and the colour turn gradually.
    const float cove = 3;
    floor(x0, z0, x1, pz0);
    floor(x0, pz1, x1, z1 - cove);
    floor(x0, pz0, -px, pz1);
    floor(px, pz0, x1, pz1);
    const Color wall_high = parse_color("#6f86a0");
    {
        ConvexPart bend;
        const int steps = 12, across = 32;
        for (int j = 0; j <= across; ++j)
            for (int i = 0; i <= steps; ++i) {
                const float a = 1.5707964f * float(i) / float(steps);
                const Vec3 at(x0 + (x1 - x0) * float(j) / float(across),
                              y + cove - cove * std::cos(a), z1 - cove + cove * std::sin(a));
                bend.vertices.push_back(
                    {at, Vec3(0, std::cos(a), -std::sin(a)),
                     mix(floor_color(Vec3(at.x, y, z1 - cove)), floor_color(Vec3(at.x, y, z1)),
                         float(i) / float(steps))});
            }
        auto id = [&](int i, int j) { return uint32_t(j * (steps + 1) + i); };
        for (int j = 0; j < across; ++j)
            for (int i = 0; i < steps; ++i)
                for (uint32_t k : {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j),
                                   id(i + 1, j + 1), id(i, j + 1)})
                    bend.indices.push_back(k);
        mesh->parts.push_back(std::move(bend));
    }
    mesh->parts.push_back(gradient_plane(
        Vec3(x0, y + cove, z1), Vec3(0, 14 - cove, 0), Vec3(x1 - x0, 0, 0), 14, 8, [&](Vec3 p) {
            return mix(floor_color(Vec3(p.x, y, z1)), wall_high, (p.y - y - cove) / 7);
        }));
    render(room, mesh, {material("room", Color(1))});
}

}  // namespace

void build_table(MainSceneBuild& b) {
    Scene& s = b.s;
    Features& f = b.f;
    auto wood = material("table", parse_color("#c8a27a"));
    auto pad = material("slot", parse_color("#7c8a99"));
    SceneObject& table =
        box(s, &b.world, "Table", Vec3(0, 0.9f, 0), Vec3(2.7f, 0.1f, 0.6f), wood, "Table");
    // Legs down to the floor, drawn only.
    SceneObject& legs = s.create("TableLegs", &table);
    auto legs_mesh = std::make_shared<Mesh>();
    for (float x : {-2.5f, 2.5f})
        for (float z : {-0.42f, 0.42f})
            legs_mesh->parts.push_back(make_bevel_box(Vec3(0.08f, 0.55f, 0.08f), 0.02f,
                                                      glm::translate(Mat4(1), Vec3(x, -0.65f, z)),
                                                      Color(1)));
    render(legs, legs_mesh, {material("table_legs", parse_color("#8b5e3c"))});
    SceneObject& slots = s.create("Slots", &b.world);
    const int n_slots = b.content.slots;
    const float spacing = 4.4f / float(std::max(1, n_slots - 1));
    for (int i = 0; i < n_slots; ++i) {
        SceneObject& slot = s.create("Slot_" + std::to_string(i), &slots);
        slot.set_local_position(Vec3(-2.2f + spacing * float(i), 1.0f, 0));
        SceneObject& mark = s.create("Pad", &slot);
        mark.set_local_position(Vec3(0, 0.003f, 0));
        render(mark, single(make_cylinder(0.3f, 0.003f, 24, Mat4(1), Color(1))), {pad});
        SceneObject& fx = s.create("merge_effect", &slot);
        fx.add<ParticleEffect>().color = parse_color("#ffd166");
        auto& place = slot.add<Slot>();
        place.index = i;
        place.merge_effect = fx.ref();
        f.slots.slots.push_back(slot.ref());
    }

    // The floor around the table stops where the machine begins; the room draws it.
    box(s, &b.world, "Floor", Vec3(0, -0.4f, -1.9f), Vec3(8, 0.1f, 2.5f), nullptr, "Floor");
    box(s, &b.world, "Ground", Vec3(0, -3.2f, 2), Vec3(12, 0.1f, 12), nullptr, "Ground");
    build_room(b);
}
