// The main scene "Grindhall 1": table and slots, the machine with its rollers and knives, the
// triggers and floors, the object templates, the HUD, panels and dialogs, and the controllers.
#include "scenes/main_scene.h"

#include <cmath>

#include "core/game_manager.h"
#include "economy/upgrade_manage.h"
#include "machine/coin_particle.h"
#include "machine/cutter_blade.h"
#include "machine/machine_parts.h"
#include "objects/blank_pos_manager.h"
#include "objects/dragging_object.h"
#include "platform/audio/audio.h"
#include "platform/input/pointer.h"
#include "platform/mesh/primitives.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/slicer/hull_points.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui.h"
#include "scenes/scene_fx.h"
#include "services/ads.h"
#include "services/sound_manager.h"

using namespace gh;

namespace {

using ObjRef = Ref<SceneObject>;

// The machine is laid out around z 2.4 and then moved towards the table by this much.
constexpr float kMachineShift = -0.75f;
constexpr float kWorldX = 3.0f;

// ---- 3D helpers -------------------------------------------------------------------------------

std::shared_ptr<const Mesh> single(ConvexPart p) {
    auto m = std::make_shared<Mesh>();
    m->parts.push_back(std::move(p));
    return m;
}

MeshRenderer& render(SceneObject& o, std::shared_ptr<const Mesh> mesh,
                     std::vector<MaterialPtr> mats) {
    auto& r = o.add<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.set_shared_materials(std::move(mats));
    return r;
}

MaterialPtr material(const std::string& name, Color c) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->color = c;
    return m;
}

// A static box: visible when `mat` is given, solid unless `trigger`.
SceneObject& box(Scene& s, SceneObject* parent, const std::string& name, Vec3 center, Vec3 half,
                 MaterialPtr mat, const std::string& tag = "Untagged", bool trigger = false) {
    SceneObject& o = s.create(name, parent);
    o.set_local_position(center);
    o.set_tag(tag);
    auto& c = o.add<BoxCollider>();
    c.set_size(half * 2.0f);
    c.set_trigger(trigger);
    if (mat) render(o, single(make_box(half, Mat4(1), Color(1))), {mat});
    return o;
}

Quat look_rotation(Vec3 forward) {
    return glm::quatLookAtLH(glm::normalize(forward), Vec3(0, 1, 0));
}

MeshCollider::Parts hulls(const Mesh& m) {
    MeshCollider::Parts parts;
    for (const auto& p : m.parts)
        parts.push_back(hull_points(p, 32));
    return parts;
}

// ---- UI helpers -------------------------------------------------------------------------------

SceneObject& ui(Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 offset,
                Vec2 size, Vec2 pivot = Vec2(0.5f)) {
    SceneObject& o = s.create(name, parent);
    auto& r = o.add<UiRect>();
    r.anchor = anchor;
    r.anchor_max = anchor;
    r.pivot = pivot;
    r.offset = offset;
    r.size = size;
    return o;
}

Image& image(SceneObject& o, const std::string& sprite, Color c = Color(1)) {
    auto& i = o.add<Image>();
    i.sprite = sprite;
    i.color = c;
    return i;
}

Label& label(Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 offset,
             Vec2 size, const std::string& text, float font = 28) {
    SceneObject& o = ui(s, parent, name, anchor, offset, size);
    auto& l = o.add<Label>();
    l.text = text;
    l.font_size = font;
    return l;
}

Button& button(Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 offset,
               Vec2 size, const std::string& sprite, const std::string& caption = {}) {
    SceneObject& o = ui(s, parent, name, anchor, offset, size);
    auto& img = image(o, sprite);
    auto& b = o.add<Button>();
    b.target_graphic = o.get_ref<Image>();
    (void)img;
    if (!caption.empty()) label(s, &o, name + "_Text", Vec2(0.5f), Vec2(0), size, caption, 24);
    return b;
}

SceneObject& panel(Scene& s, SceneObject* parent, const std::string& name, Vec2 size,
                   Color c = Color(0.12f, 0.14f, 0.2f, 0.96f)) {
    SceneObject& o = ui(s, parent, name, Vec2(0.5f), Vec2(0), size);
    image(o, "panel", c);
    o.set_active(false);
    return o;
}

template <class T>
std::function<void()> call(Ref<T> target, void (T::*fn)()) {
    return [target, fn] {
        if (auto* t = target.get()) (t->*fn)();
    };
}

}  // namespace

void build_main_scene(Scene& s, const Content& content) {
    s.system<PointerRouter>();

    // ---- controllers ----
    SceneObject& gm_obj = s.create("GameManager");
    GameManager& gm = gm_obj.add<GameManager>();
    auto gm_ref = gm_obj.get_ref<GameManager>();
    s.create("ADS_Manager").add<ADS_Manager>();
    s.create("Call_FB_ADS").add<Call_FB_ADS>();

    // ---- camera ----
    // The 3D world sits off the origin: the blades' cut planes take their normals from the
    // knives' world positions, and off the origin those turn through every direction as the
    // rollers spin, instead of cutting the same slabs over and over.
    SceneObject& world = s.create("World");
    world.set_local_position(Vec3(kWorldX, 0, 0));
    SceneObject& cam = s.create("Main Camera", &world);
    cam.set_tag("MainCamera");
    cam.set_local_position(Vec3(0, 5.3f, -2.9f));
    cam.set_local_rotation(look_rotation(Vec3(0, 0.4f, 1.2f) - cam.local_position()));
    auto& camera = cam.add<Camera>();
    camera.fov = 50;
    camera.min_aspect = 16.0f / 9.0f;

    // ---- table and slots ----
    auto wood = material("table", parse_color("#c8a27a"));
    auto pad = material("slot", parse_color("#7c8a99"));
    box(s, &world, "Table", Vec3(0, 0.9f, 0), Vec3(2.7f, 0.1f, 0.6f), wood, "Table");
    SceneObject& slots = s.create("Slots", &world);
    const int n_slots = content.slots;
    const float spacing = 4.4f / float(std::max(1, n_slots - 1));
    for (int i = 0; i < n_slots; ++i) {
        SceneObject& slot = s.create("Slot_" + std::to_string(i), &slots);
        slot.set_local_position(Vec3(-2.2f + spacing * float(i), 1.0f, 0));
        SceneObject& mark = s.create("Pad", &slot);
        mark.set_local_position(Vec3(0, 0.003f, 0));
        render(mark, single(make_cylinder(0.3f, 0.003f, 24, Mat4(1), Color(1))), {pad});
        SceneObject& fx = s.create("merge_effect", &slot);
        fx.add<ParticleEffect>().color = parse_color("#ffd166");
        auto& b = slot.add<Blank_POS_Manager>();
        b.POS_ID = i;
        b.merge_effect = fx.ref();
        gm.BOX_OBJ_POS.push_back(slot.ref());
    }

    // ---- floors and triggers ----
    // The floor around the table stops where the machine begins.
    box(s, &world, "Floor", Vec3(0, -0.4f, -1.9f), Vec3(8, 0.1f, 2.5f),
        material("floor", parse_color("#4a4e69")), "Floor");
    box(s, &world, "Ground", Vec3(0, -3.2f, 2), Vec3(12, 0.1f, 12), nullptr, "Ground");
    // The air above the hopper: an object released while inside it falls into the machine.
    box(s, &world, "DropZone", Vec3(0, 2.95f, 2.4f + kMachineShift), Vec3(1.0f, 2.05f, 0.8f),
        nullptr, "AirCollider", true);
    box(s, &world, "Drag", Vec3(0, 0.8f, 2.4f + kMachineShift), Vec3(1.0f, 0.08f, 0.8f), nullptr,
        "Drag", true);
    SceneObject& bottom_floor = box(s, &world, "BottomFloor", Vec3(0, -2.1f, 2.4f + kMachineShift),
                                    Vec3(1.2f, 0.2f, 1.0f), nullptr, "BottomFloor", true);
    bottom_floor.add<BottomCollider>();
    SceneObject& slice_root = s.create("SliceRoot");
    gm.rootSliceObject = slice_root.ref();

    // ---- the machine ----
    // Right behind the table, so a short drag reaches the hopper.
    SceneObject& machine = s.create("Machine", &world);
    machine.set_local_position(Vec3(0, 0, kMachineShift));
    auto wall = material("casing", parse_color("#3d5a80"));
    // Walls around the hopper, open at the top (y 0.9) and the bottom.
    box(s, &machine, "WallFront", Vec3(0, -0.75f, 1.5f), Vec3(1.2f, 1.65f, 0.1f), wall);
    box(s, &machine, "WallBack", Vec3(0, -0.55f, 3.3f), Vec3(1.2f, 1.85f, 0.1f), wall);
    box(s, &machine, "WallLeft", Vec3(-1.1f, -0.65f, 2.4f), Vec3(0.1f, 1.75f, 0.9f), wall);
    box(s, &machine, "WallRight", Vec3(1.1f, -0.65f, 2.4f), Vec3(0.1f, 1.75f, 0.9f), wall);
    // Chutes from the walls onto the rollers.
    for (int side = 0; side < 2; ++side) {
        SceneObject& chute =
            box(s, &machine, side ? "ChuteBack" : "ChuteFront",
                Vec3(0, 0.62f, side ? 3.08f : 1.72f), Vec3(1.0f, 0.03f, 0.26f), wall);
        chute.set_local_euler(Vec3(side ? 35.0f : -35.0f, 0, 0));
    }
    SceneObject& body = s.create("MachineBody", &machine);
    body.set_local_position(Vec3(0, 0.92f, 2.4f));
    auto trim = material("trim", parse_color("#22223b"));
    auto body_mesh = std::make_shared<Mesh>();
    body_mesh->parts.push_back(
        make_box(Vec3(1.25f, 0.02f, 0.1f), glm::translate(Mat4(1), Vec3(0, 0, -0.95f)), Color(1)));
    body_mesh->parts.push_back(
        make_box(Vec3(1.25f, 0.02f, 0.1f), glm::translate(Mat4(1), Vec3(0, 0, 0.95f)), Color(1)));
    render(body, body_mesh,
           {material("body0", content.machines[0].body), trim,
            material("body2", content.machines[0].body)});
    gm.shredderModel = body.ref();
    SceneObject& panel3d = s.create("ControlPanel", &machine);
    panel3d.set_local_position(Vec3(1.45f, 0.6f, 2.0f));
    render(panel3d, single(make_wedge(Vec3(0.25f, 0.2f, 0.3f), Mat4(1), Color(1))),
           {material("panel", content.machines[0].body)});
    gm.controlPanelShredder = panel3d.ref();
    SceneObject& housing = s.create("MachineHousing", &machine);
    housing.set_local_position(Vec3(0, 1.2f, 3.55f));
    render(housing, single(make_box(Vec3(0.3f, 0.25f, 0.9f), Mat4(1), Color(1))), {trim});
    gm.Machine_Main_Object = housing.ref();

    gm.bladeMat = material("blades", content.machines[0].blade);
    auto roller_mat = material("roller", parse_color("#5c677d"));
    for (size_t m = 0; m < content.machines.size(); ++m) {
        const ContentMachine& cm = content.machines[m];
        gm.shredderMat.resize(std::max(gm.shredderMat.size(), m + 1));
        gm.Blade_Color_Mat.resize(std::max(gm.Blade_Color_Mat.size(), m + 1));
        gm.shredderMat[m] = cm.body;
        gm.Blade_Color_Mat[m] = cm.blade;
        gm.defaultshred.push_back({cm.bought, cm.price});

        // Each machine has its own look and its own set of rollers; only the one in use is shown.
        SceneObject& model = s.create("MachineModel_" + std::to_string(m), &machine);
        SceneObject& rim = s.create("Rim", &model);
        rim.set_local_position(Vec3(0, 0.95f, 2.4f));
        render(rim, single(make_box(Vec3(1.3f, 0.03f, 1.0f - 0.1f * float(m)), Mat4(1), Color(1))),
               {trim});
        SceneObject& blades = s.create("BladeSet_" + std::to_string(m), &machine);
        for (int r = 0; r < 2; ++r) {
            SceneObject& roller = s.create("Roller_" + std::to_string(r), &blades);
            roller.set_local_position(Vec3(0, 0.3f, r ? 2.75f : 2.05f));
            // Kinematic, so the turning core carries what rests on it into the gap.
            auto& roller_body = roller.add<RigidBody>();
            roller_body.set_kinematic(true);
            roller_body.set_use_gravity(false);
            auto& rot = roller.add<Rotate_OBJ_X>();
            rot.Left = r == 0;
            rot.right = r == 1;
            rot.Value = 4;
            // The core is solid: objects rest on the rollers while the knives work through them.
            const Mat4 along_x = glm::rotate(Mat4(1), glm::radians(90.0f), Vec3(0, 0, 1));
            ConvexPart core = make_cylinder(0.18f, 0.98f, 16, along_x, Color(1));
            auto core_mesh = single(core);
            render(roller, core_mesh, {roller_mat});
            roller.add<MeshCollider>().set_parts(hulls(*core_mesh));
            // Rings of hooked blades along the roller. Each blade is a knife whose forward axis
            // runs out along the blade from the roller's axis, so the blade line passes through
            // whatever the blade touches and the cut goes through that object.
            auto blade_mesh = single(make_box(
                Vec3(0.012f, 0.035f, 0.12f), glm::translate(Mat4(1), Vec3(0, 0, 0.22f)), Color(1)));
            const auto blade_hulls = hulls(*blade_mesh);
            const int rings = cm.knives;
            for (int k = 0; k < rings; ++k) {
                const float x = rings == 1 ? 0 : -0.84f + 1.68f * float(k) / float(rings - 1);
                for (int b = 0; b < 3; ++b) {
                    SceneObject& knife =
                        s.create("Knife_" + std::to_string(k) + "_" + std::to_string(b), &roller);
                    knife.set_local_position(Vec3(x, 0, 0));
                    knife.set_local_euler(Vec3(float(k) * 40.0f + float(b) * 120.0f, 0, 0));
                    render(knife, blade_mesh, {gm.bladeMat});
                    knife.add<MeshCollider>().set_parts(blade_hulls);
                    knife.add<Knife>();
                    knife.add<CutterBlade>();
                }
            }
            // A solid tooth along the roller.
            SceneObject& tooth = s.create("Tooth", &roller);
            tooth.set_local_position(Vec3(0, 0.2f, 0));
            auto tooth_mesh = single(make_box(Vec3(0.9f, 0.04f, 0.02f), Mat4(1), Color(1)));
            render(tooth, tooth_mesh, {gm.bladeMat});
            tooth.add<MeshCollider>().set_parts(hulls(*tooth_mesh));
            tooth.add<Knife>();
            tooth.add<ColliderBlade>();
            tooth.add<BladeCutObject>();
        }
        gm.All_Machine_Obj_Model.push_back(model.ref());
        gm.All_Blade_Obj_Model.push_back(blades.ref());
        const bool current = m == 0;
        model.set_active(current);
        blades.set_active(current);
    }

    // ---- effects ----
    SceneObject& dust = s.create_template("dustParticle");
    auto& dust_fx = dust.add<ParticleEffect>();
    dust_fx.play_on_awake = true;
    dust_fx.color = parse_color("#d8c3a5");
    dust_fx.duration = 1.0;
    dust_fx.look = ParticleLook::Dust;
    gm.dustParticle = dust.ref();
    SceneObject& done = s.create("Destroy_Done_Particle", &world);
    done.set_local_position(Vec3(0, 1.0f, 2.4f + kMachineShift));
    gm.Destroy_Done_Particle = done.add<ParticleEffect>().object().get_ref<ParticleEffect>();
    SceneObject& coins_fx = s.create_template("coinMoveParticle");
    coins_fx.set_local_position(Vec3(kWorldX, 1.2f, 2.4f + kMachineShift));
    auto& cp = coins_fx.add<CoinParticle>();
    for (int i = 0; i < 2; ++i) {
        SceneObject& burst = s.create_template("Coins_" + std::to_string(i));
        burst.set_parent(&coins_fx);
        auto& coins = burst.add<ParticleEffect>();
        coins.color = parse_color("#ffd60a");
        coins.look = ParticleLook::Coins;
        cp.coinParticle.push_back(burst.ref());
    }
    gm.coinMoveParticle = coins_fx.ref();

    // ---- object templates ----
    for (size_t i = 0; i < content.objects.size(); ++i) {
        const ContentObject& co = content.objects[i];
        SceneObject& t = s.create_template(co.name);
        t.set_tag("Obj");
        t.set_local_scale(Vec3(2.5f));
        render(t, co.mesh, {material(co.name, Color(1))});
        auto& rb = t.add<RigidBody>();
        rb.set_mass(1);
        t.add<MeshCollider>().set_parts(hulls(*co.mesh));
        auto& d = t.add<DraggingObject>();
        d.objType = co.material;
        d.itemIndex = int32_t(i);
        t.add<KnifeContact>();
        auto& sl = t.add<ObjectSliceable>();
        // Pieces this small drop between the rollers, so the knives leave them be.
        sl.min_extent = 0.14f;
        sl.cut_color = co.inside;
        t.add<TweenAnimation>();
        gm.breakAbleObject.push_back(t.ref());
        gm.previewPurchaseModel.push_back(t.ref());
        gm.defaultSpec.push_back({co.name, co.price, co.crushCoins, co.bought});
    }

    // ---- sound ----
    SceneObject& snd = s.create("SoundManager");
    auto& sm = snd.add<SoundManager>();
    auto clip = [](const std::string& name, double len) {
        return std::make_shared<const AudioClip>(AudioClip{name, len});
    };
    auto source = [&](const std::string& name, bool loop, ClipPtr c = {}) {
        SceneObject& o = s.create(name, &snd);
        auto& a = o.add<AudioSource>();
        a.loop = loop;
        a.clip = std::move(c);
        a.play_on_awake = loop && a.clip;
        return o.get_ref<AudioSource>();
    };
    auto lengths = [&](const std::string& key, size_t i, double fallback) {
        auto it = content.clip_lengths.find(key);
        return it != content.clip_lengths.end() && i < it->second.size() ? it->second[i] : fallback;
    };
    sm.machineSound = source("machineSound", true, clip("machine", lengths("machine", 0, 2)));
    sm.musicAudio = source("musicAudio", true, clip("music", lengths("music", 0, 30)));
    sm.CrushSound1 = source("CrushSound1", false);
    sm.CrushSound2 = source("CrushSound2", false);
    sm.otherSound = source("otherSound", false);
    sm.spinnerSound = source("spinnerSound", true, clip("spinner", lengths("spinner", 0, 1)));
    sm.AddSound = source("AddSound", false, clip("add", lengths("add", 0, 0.35)));
    sm.MergeSound = source("MergeSound", false, clip("merge", lengths("merge", 0, 0.5)));
    sm.IncomeSound = source("IncomeSound", false, clip("income", lengths("income", 0, 0.4)));
    SoundManager::Clips* by_material[] = {&sm.stoneType,  &sm.woodType,    &sm.metalType,
                                          &sm.grassType,  &sm.ceramicType, &sm.phoneType,
                                          &sm.plasticType};
    const char* names[] = {"Stone", "Wood", "Metal", "Grass", "ceramic", "phone", "plastic"};
    for (int m = 0; m < 7; ++m) {
        auto it = content.crush_clip_lengths.find(names[m]);
        const std::vector<double> lens = it != content.crush_clip_lengths.end()
                                             ? it->second
                                             : std::vector<double>{0.5, 0.5, 0.5, 0.9};
        for (size_t k = 0; k < lens.size(); ++k)
            by_material[m]->push_back(
                clip(std::string("crush_") + names[m] + "_" + std::to_string(k), lens[k]));
    }
    sm.spin = {clip("spin_start", lengths("spin", 0, 0.6)),
               clip("spin_award", lengths("spin", 1, 1.2))};
    sm.otherSounds = {clip("click", lengths("click", 0, 0.08))};

    // ---- UI ----
    SceneObject& canvas = s.create("UI");
    canvas.add<Canvas>();
    auto& canvas_rect = canvas.add<UiRect>();
    canvas_rect.fill_parent();
    SceneObject* c = &canvas;
    const Vec2 top_left(0, 1), top_right(1, 1), bottom(0.5f, 0), bottom_right(1, 0), top(0.5f, 1);

    // HUD.
    SceneObject& coin_box = ui(s, c, "CoinBox", top_left, Vec2(20, -20), Vec2(260, 64), Vec2(0, 1));
    image(coin_box, "coin_bar", Color(0, 0, 0, 0.45f));
    gm.coinsShowUI =
        label(s, &coin_box, "coinsShowUI", Vec2(0.5f), Vec2(16, 0), Vec2(220, 56), "$0", 34)
            .object()
            .get_ref<Label>();
    SceneObject& key_box = ui(s, c, "KeyBox", top, Vec2(0, -20), Vec2(260, 64), Vec2(0.5f, 1));
    image(key_box, "key_bar", Color(0, 0, 0, 0.45f));
    for (int k = 0; k < 3; ++k) {
        SceneObject& key = ui(s, &key_box, "Key_" + std::to_string(k), Vec2(0, 0.5f),
                              Vec2(36 + 52 * k, 0), Vec2(44, 44));
        image(key, "key_empty");
        gm.keys.push_back(key.ref());
    }
    gm.homeKeyShow =
        label(s, &key_box, "homeKeyShow", Vec2(1, 0.5f), Vec2(-50, 0), Vec2(90, 50), "0/3", 30)
            .object()
            .get_ref<Label>();
    gm.fullKey = "key_full";
    gm.transKey = "key_empty";

    Button& shop =
        button(s, c, "ShopButton", top_right, Vec2(-70, -60), Vec2(100, 100), "shop", "Shop");
    gm.ShopButton = shop.object().ref();
    button(s, c, "Open_settingPopUp", top_right, Vec2(-180, -60), Vec2(90, 90), "settings");
    button(s, c, "Open_Spinner", top_right, Vec2(-70, -180), Vec2(100, 100), "spinner", "Spin");
    button(s, c, "Open_keysPopUp", top_left, Vec2(70, -140), Vec2(100, 90), "gift", "Gifts");

    // The crush-coin label shown over the machine: child 0 its icon, child 1 its text.
    SceneObject& crush_ui = ui(s, c, "CurshCoinShowUi", Vec2(0.5f, 0.62f), Vec2(0), Vec2(220, 60));
    image(ui(s, &crush_ui, "Icon", Vec2(0, 0.5f), Vec2(30, 0), Vec2(48, 48)), "coin");
    label(s, &crush_ui, "Amount", Vec2(0.5f), Vec2(20, 0), Vec2(160, 56), "", 32);
    gm.CurshCoinShowUi = crush_ui.ref();
    for (int i = 0; i < 3; ++i) {
        Label& l = label(s, c, "Anim_TXT_obj_" + std::to_string(i), Vec2(0.5f, 0.55f),
                         Vec2(-120 + 120 * i, 0), Vec2(200, 60), "", 40);
        l.color = parse_color("#ffd60a");
        l.object().add<FloatingLabel>();
        l.object().set_active(false);
        gm.Anim_TXT_obj.push_back(l.object().get_ref<Label>());
    }

    // Upgrade panel.
    SceneObject& upg_obj =
        ui(s, c, "Upgrade_Manage", bottom, Vec2(0, 20), Vec2(720, 150), Vec2(0.5f, 0));
    auto& upg = upg_obj.add<Upgrade_Manage>();
    auto upg_ref = upg_obj.get_ref<Upgrade_Manage>();
    upg.Base_UPG_Price = content.upgrade_prices;
    const char* upg_buttons[] = {"BT_UPG_Add_Object", "BT_UPG_MERGE_Object", "BT_UPGRADE_Income"};
    const char* upg_titles[] = {"Add", "Merge", "Income"};
    void (Upgrade_Manage::*upg_ops[])() = {&Upgrade_Manage::BT_UPG_Add_Object,
                                           &Upgrade_Manage::BT_UPG_MERGE_Object,
                                           &Upgrade_Manage::BT_UPGRADE_Income};
    for (int k = 0; k < 3; ++k) {
        SceneObject& b = ui(s, &upg_obj, upg_buttons[k], Vec2(0.5f, 0.5f), Vec2(-240 + 240 * k, 0),
                            Vec2(220, 140));
        auto& face = b.add<RawImage>();
        face.texture = std::string("upg_") + upg_titles[k];
        auto& btn = b.add<Button>();
        btn.on_click.add_listener(call(upg_ref, upg_ops[k]));
        label(s, &b, std::string("Title_") + upg_titles[k], Vec2(0.5f, 1), Vec2(0, -22),
              Vec2(200, 36), upg_titles[k], 28);
        upg.UPG_Price_TXT[k] = label(s, &b, "UPG_Price_TXT_" + std::to_string(k), Vec2(0.5f, 0.4f),
                                     Vec2(0), Vec2(200, 40), "$0", 30)
                                   .object()
                                   .get_ref<Label>();
        upg.UPG_LVL_TXT[k] = label(s, &b, "UPG_LVL_TXT_" + std::to_string(k), Vec2(0.5f, 0),
                                   Vec2(0, 20), Vec2(200, 30), "LVL 1", 22)
                                 .object()
                                 .get_ref<Label>();
        upg.UPG_All_Button_RawImg[k] = b.get_ref<RawImage>();
        upg.UPG_original_Img[k] = std::string("upg_") + upg_titles[k];
        upg.UPG_Gray_Img[k] = std::string("upg_") + upg_titles[k] + "_gray";
        SceneObject& fx = s.create("UPG_Prticle_obj_" + std::to_string(k), &b);
        fx.add<ParticleEffect>();
        upg.UPG_Prticle_obj.push_back(fx.ref());
        if (k == 0) upg.BTN_Add_Object = b.get_ref<Button>();
        if (k == 1) upg.BTN_Merge_Object = b.get_ref<Button>();
    }

    // Tap to speed up.
    SceneObject& tap_obj = s.create("TAP_TAP_to_speedUP_Manager");
    auto& tap = tap_obj.add<TAP_TAP_to_speedUP_Manager>();
    (void)tap;
    Button& tap_btn = button(s, c, "BT_Tap_To_Speed_Inc", bottom_right, Vec2(-110, 110),
                             Vec2(170, 170), "tap", "TAP!");
    tap_btn.on_click.add_listener(call(tap_obj.get_ref<TAP_TAP_to_speedUP_Manager>(),
                                       &TAP_TAP_to_speedUP_Manager::BT_Tap_To_Speed_Inc));

    // Panels: shown on top of the HUD, closed by their Close_ control or the back key.
    auto closer = [gm_ref](ObjRef what, ObjRef layer = {}) {
        return [gm_ref, what, layer] {
            set_shown(what, false);
            set_shown(layer, false);
            if (auto* g = gm_ref.get()) g->SoundManage(1);
        };
    };
    auto opener = [](ObjRef what, ObjRef layer = {}) {
        return [what, layer] {
            set_shown(layer, true);
            set_shown(what, true);
        };
    };
    auto with_panel = [&](const std::string& name, Vec2 size, ObjRef& field) -> SceneObject& {
        SceneObject& p = panel(s, c, name, size);
        field = p.ref();
        label(s, &p, name + "_Title", Vec2(0.5f, 1), Vec2(0, -40), Vec2(size.x - 40, 50),
              name == "storePopUp"     ? "Shop"
              : name == "settingPopUp" ? "Settings"
              : name == "Spinner"      ? "Spinner"
                                       : "Gifts",
              40);
        button(s, &p, "Close_" + name, Vec2(1, 1), Vec2(-40, -40), Vec2(64, 64), "close", "X")
            .on_click.add_listener(closer(field));
        return p;
    };
    SceneObject& store = with_panel("storePopUp", Vec2(1000, 620), gm.storePopUp);
    gm.storeCoinShow =
        label(s, &store, "storeCoinShow", Vec2(0, 1), Vec2(140, -40), Vec2(240, 50), "$0", 30)
            .object()
            .get_ref<Label>();
    SceneObject& browser =
        ui(s, &store, "MachineBrowser", Vec2(0.5f, 0.4f), Vec2(0), Vec2(900, 300));
    for (size_t m = 0; m < content.machines.size(); ++m) {
        SceneObject& page = ui(s, &browser, "MachineEntry_" + std::to_string(m), Vec2(0.5f),
                               Vec2(0), Vec2(500, 260));
        image(page, "machine_" + std::to_string(m), content.machines[m].body);
        label(s, &page, "MachineName_" + std::to_string(m), Vec2(0.5f, 0), Vec2(0, 30),
              Vec2(480, 40), content.machines[m].name, 30);
        gm.All_Machine_Obj.push_back(page.ref());
        SceneObject& dot =
            ui(s, &browser, "MachineDot_" + std::to_string(m), Vec2(0.5f, 0),
               Vec2(-30.0f * float(content.machines.size() - 1) / 2 + 30.0f * float(m), -10),
               Vec2(18, 18));
        image(dot, "dot");
        gm.all_M_dots.push_back(dot.ref());
    }
    button(s, &browser, "BT_Machine_Prev", Vec2(0, 0.5f), Vec2(60, 0), Vec2(80, 80), "arrow_left",
           "<")
        .on_click.add_listener(call(gm_ref, &GameManager::BT_Machine_Prev));
    button(s, &browser, "BT_Machine_NXT", Vec2(1, 0.5f), Vec2(-60, 0), Vec2(80, 80), "arrow_right",
           ">")
        .on_click.add_listener(call(gm_ref, &GameManager::BT_Machine_NXT));

    SceneObject& settings = with_panel("settingPopUp", Vec2(560, 420), gm.settingPopUp);
    SceneObject& music =
        ui(s, &settings, "musicSoundBt", Vec2(0.5f), Vec2(-110, 0), Vec2(140, 140));
    image(music, "music_on");
    auto& toggle = music.add<Toggle>();
    toggle.target_graphic = music.get_ref<Image>();
    gm.musicSoundBt = music.get_ref<Toggle>();
    gm.musicOn = "music_on";
    gm.musicOff = "music_off";
    gm.Vibrate =
        button(s, &settings, "Vibrate", Vec2(0.5f), Vec2(110, 0), Vec2(140, 140), "vibrate_on")
            .object()
            .get_ref<Button>();
    gm.VibrateOn = "vibrate_on";
    gm.vibrateOff = "vibrate_off";

    SceneObject& spinner = with_panel("Spinner", Vec2(700, 620), gm.Spinner);
    gm.spinnerCoinShow =
        label(s, &spinner, "spinnerCoinShow", Vec2(0, 1), Vec2(140, -40), Vec2(240, 50), "$0", 30)
            .object()
            .get_ref<Label>();
    SceneObject& gifts = with_panel("keysPopUp", Vec2(800, 500), gm.keysPopUp);
    gm.giftCoinShow =
        label(s, &gifts, "giftCoinShow", Vec2(0, 1), Vec2(140, -40), Vec2(240, 50), "$0", 30)
            .object()
            .get_ref<Label>();

    for (auto [name, field] :
         {std::pair{"Open_storePopUp", &gm.storePopUp},
          std::pair{"Open_settingPopUp", &gm.settingPopUp}, std::pair{"Open_Spinner", &gm.Spinner},
          std::pair{"Open_keysPopUp", &gm.keysPopUp}}) {
        SceneObject* b = s.find(name);
        if (!b && std::string(name) == "Open_storePopUp") b = gm.ShopButton.get();
        if (b) b->get<Button>()->on_click.add_listener(opener(*field));
    }

    // The dialog layer and its dialogs.
    SceneObject& layer = ui(s, c, "popUpRoot", Vec2(0.5f), Vec2(0), Vec2(1280, 720));
    layer.get<UiRect>()->fill_parent();
    image(layer, "dim", Color(0, 0, 0, 0.55f));
    layer.set_active(false);
    gm.popUpRoot = layer.ref();
    SceneObject& quit = panel(s, &layer, "quitPopUp", Vec2(560, 320));
    label(s, &quit, "QuitText", Vec2(0.5f, 0.65f), Vec2(0), Vec2(500, 60), "Leave the shredder?",
          34);
    gm.quitPopUp = quit.ref();
    button(s, &quit, "Close_quitPopUp", Vec2(0.5f, 0.25f), Vec2(0), Vec2(200, 70), "button", "Stay")
        .on_click.add_listener(closer(gm.quitPopUp, gm.popUpRoot));
    SceneObject& broke = panel(s, &layer, "noEnoughCoins", Vec2(560, 300));
    label(s, &broke, "NoCoinsText", Vec2(0.5f, 0.65f), Vec2(0), Vec2(500, 60), "Not enough coins!",
          34);
    gm.noEnoughCoins = broke.ref();
    button(s, &broke, "Close_noEnoughCoins", Vec2(0.5f, 0.25f), Vec2(0), Vec2(200, 70), "button",
           "OK")
        .on_click.add_listener(closer(gm.noEnoughCoins, gm.popUpRoot));
    SceneObject& lvl = panel(s, &layer, "LVL_UP_Dialog_Obj", Vec2(600, 400));
    gm.LvlUp_coinShow =
        label(s, &lvl, "LvlUp_coinShow", Vec2(0, 1), Vec2(140, -40), Vec2(240, 50), "$0", 30)
            .object()
            .get_ref<Label>();
}

void register_scenes(Engine& engine, std::shared_ptr<const Content> content) {
    engine.register_scene(kMainScene, [content](Scene& s) { build_main_scene(s, *content); });
}
