// The table with its row of slots, and the floor and ground around it.
#include "objects/blank_pos_manager.h"
#include "platform/mesh/primitives.h"
#include "platform/render/render.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

void build_table(MainSceneBuild& b) {
    Scene& s = b.s;
    GameManager& gm = b.gm;
    auto wood = material("table", parse_color("#c8a27a"));
    auto pad = material("slot", parse_color("#7c8a99"));
    box(s, &b.world, "Table", Vec3(0, 0.9f, 0), Vec3(2.7f, 0.1f, 0.6f), wood, "Table");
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
        auto& slot_manager = slot.add<Blank_POS_Manager>();
        slot_manager.POS_ID = i;
        slot_manager.merge_effect = fx.ref();
        gm.BOX_OBJ_POS.push_back(slot.ref());
    }

    // The floor around the table stops where the machine begins.
    box(s, &b.world, "Floor", Vec3(0, -0.4f, -1.9f), Vec3(8, 0.1f, 2.5f),
        material("floor", parse_color("#4a4e69")), "Floor");
    box(s, &b.world, "Ground", Vec3(0, -3.2f, 2), Vec3(12, 0.1f, 12), nullptr, "Ground");
}
