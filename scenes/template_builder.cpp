// The effects (dust, the payout's burst and coin flight) and one template per catalogue object.
#include "game/dragging/dragging_object.h"
#include "game/effects/crush_effects.h"
#include "game/machine/cutter_blade.h"
#include "game/record/coin_particle.h"
#include "platform/render/render.h"
#include "platform/render/thumbnail.h"
#include "platform/tween/tween.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

namespace {

void build_effects(MainSceneBuild& b) {
    Scene& s = b.s;
    Features& f = b.f;
    SceneObject& dust = s.create_template("dustParticle");
    auto& dust_fx = dust.add<ParticleEffect>();
    dust_fx.play_on_awake = true;
    // A light haze, few puffs: the pieces it comes from must stay in view.
    dust_fx.color = Color(Vec3(parse_color("#e8dcc8")), 0.45f);
    dust_fx.burst = 8;
    dust_fx.duration = 1.0;
    dust_fx.look = ParticleLook::Dust;
    f.drops.dust = dust.ref();
    // Sparks from every cut, a shake on each dropped object's first.
    SceneObject& sparks = s.create_template("cutSparks");
    auto& sparks_fx = sparks.add<ParticleEffect>();
    sparks_fx.play_on_awake = true;
    sparks_fx.color = parse_color("#ffc75a");
    sparks_fx.burst = 16;
    sparks_fx.duration = 0.45;
    sparks_fx.look = ParticleLook::Sparks;
    SceneObject& fx_obj = s.create("CrushEffects");
    auto& crush_fx = fx_obj.add<CrushEffects>();
    crush_fx.sparks = sparks.ref();
    auto fx_ref = fx_obj.get_ref<CrushEffects>();
    f.drops.on_dropped.push_back([fx_ref](SceneObject& o) {
        if (auto* fx = fx_ref.get(); fx && !fx->destroyed()) fx->object_dropped(o);
    });
    f.drops.on_piece_broke_off.push_back([fx_ref](SceneObject& o) {
        if (auto* fx = fx_ref.get(); fx && !fx->destroyed()) fx->piece_cut(o);
    });
    SceneObject& done = s.create("Destroy_Done_Particle", &b.world);
    done.set_local_position(Vec3(0, 1.0f, 2.4f + kMachineShift));
    f.coins.crush_done_effect = done.add<ParticleEffect>().object().get_ref<ParticleEffect>();
    SceneObject& coins_fx = s.create_template("coinMoveParticle");
    coins_fx.set_local_position(Vec3(kWorldX, 1.2f, 2.4f + kMachineShift));
    auto& cp = coins_fx.add<CoinParticle>();
    for (int i = 0; i < 2; ++i) {
        SceneObject& burst = s.create_template("Coins_" + std::to_string(i));
        burst.set_parent(&coins_fx);
        auto& coins = burst.add<ParticleEffect>();
        coins.color = parse_color("#ffd60a");
        coins.look = ParticleLook::Coins;
        cp.bursts.push_back(burst.ref());
    }
    f.coins.coin_flight = coins_fx.ref();
}

void build_object_templates(MainSceneBuild& b) {
    Scene& s = b.s;
    Features& f = b.f;
    for (size_t i = 0; i < b.content.objects.size(); ++i) {
        const ContentObject& co = b.content.objects[i];
        SceneObject& t = s.create_template(co.name);
        t.set_tag("Obj");
        t.set_local_scale(Vec3(2.5f));
        render(t, co.mesh, {material(co.name, Color(1))});
        auto& rb = t.add<RigidBody>();
        rb.set_mass(1);
        t.add<MeshCollider>().set_parts(hulls(*co.mesh));
        auto& d = t.add<DraggingObject>();
        d.material = co.material;
        d.item_index = int32_t(i);
        t.add<KnifeContact>();
        auto& sl = t.add<ObjectSliceable>();
        // Pieces this small drop between the rollers, so the knives leave them be.
        sl.min_extent = 0.14f;
        sl.cut_color = co.inside;
        t.add<TweenAnimation>();
        f.slots.catalogue.push_back(t.ref());
        f.record.object_defaults.push_back({co.name, co.price, co.crushCoins, co.bought});
    }
}

// A picture of every catalogue object for the shop and the new-object dialog. Each is drawn
// the first time it is shown, once per run: start-up draws none, and the pictures stay with the
// engine when the scene is built again.
void build_thumbnails(MainSceneBuild& b) {
    auto& store =
        b.s.engine().service_or<TextureStore>([] { return std::make_shared<TextureStore>(); });
    for (size_t i = 0; i < b.content.objects.size(); ++i) {
        const std::string name = thumbnail_name(i);
        if (store.has(name)) continue;
        store.set_lazy(name, [mesh = b.content.objects[i].mesh] {
            return make_thumbnail(*mesh, kThumbnailSize);
        });
    }
}

}  // namespace

std::string thumbnail_name(size_t i) {
    return "thumb_" + std::to_string(i);
}

void build_templates(MainSceneBuild& b) {
    build_effects(b);
    build_object_templates(b);
    build_thumbnails(b);
}
