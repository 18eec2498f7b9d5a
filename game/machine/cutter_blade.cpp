/*
 * Turns contact between objects and blades into cutting planes for the slicer. On the object's
 * side, KnifeContact waits a frame after a touch, records the first contact for the machine's
 * crush check and requests a slice. On the blades' side, strokes are renewed on a timer or physics
 * step, and some blades find objects and request cuts themselves. A finished cut comes back
 * through ObjectSliceable, which tells the DraggingObject that a piece broke off.
 */
#include "game/machine/cutter_blade.h"

#include <limits>

#include "game/base/find.h"
#include "game/dragging/dragging_object.h"
#include "game/machine/machine.h"
#include "game/record/number_text.h"
#include "game/record/record.h"
#include "game/sound/sound_manager.h"
#include "game/sound/vibration.h"
#include "platform/fracture/fracture.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/tween/tween.h"

// ---- KnifeContact -----------------------------------------------------------------------------

void KnifeContact::start() {
    sliceable = object().get_ref<gh::Sliceable>();
}

void KnifeContact::on_trigger_enter(const gh::Contact& c) {
    if (cutting && c.other->get<GapKnife>()) return;
    if (auto k = c.other->get_ref<gh::Knife>()) start_sequence(slice_after_frame(k));
}

void KnifeContact::on_collision_enter(const gh::Contact& c) {
    if (auto k = c.other->get_ref<gh::Knife>()) start_sequence(slice_after_frame(k));
}

gh::Seq KnifeContact::slice_after_frame(gh::Ref<gh::Knife> knife) {
    co_await gh::next_frame();
    if (auto* tween = object().get<gh::TweenAnimation>()) engine().destroy(*tween);
    // Done once per object: Machine::check_crush measures the grind time from first_cut_time, so
    // later contacts must not move it. At the first speed level, an object first cut at 10 s is
    // cleared by the first pass from 12 s on.
    if (!cutting) {
        cutting = true;
        first_cut_time = engine().time().time;
        if (auto* m = game::find(scene(), machine_)) m->start_crush_check();
    }
    auto* drag = object().get<DraggingObject>();
    if (auto* s = game::find(scene(), sound_)) s->play_crush(drag ? drag->material_number : 0);
    if (auto* v = game::find(scene(), vibration_)) v->buzz();
    // The knife may have gone during the frame's wait. The contact still counts for the crush
    // check, sound and vibration; just the cut is dropped.
    if (!knife) co_return;

    const gh::Vec3 o = knife->blade_origin();
    const gh::Vec3 d = knife->blade_direction();
    const gh::Vec3 p = object().position();
    const float dd = glm::dot(d, d);
    // The point on the blade's line nearest the object. Dividing by dd means d needn't be of unit
    // length: with o at the origin, d (2,0,0) and p (3,1,0), the factor is 6/4 and the point
    // (3,0,0). A direction of no length falls back to the blade's origin.
    const gh::Vec3 point =
        dd < std::numeric_limits<float>::min() ? o : o + d * (glm::dot(p - o, d) / dd);
    gh::Vec3 normal =
        glm::cross(knife->object().position() * 4.0f, knife->object().forward() * 4.0f);
    // A knife at the world origin, or facing along its own position vector, has no cross product;
    // the normal then becomes zero instead of being divided by zero.
    const float len = glm::length(normal);
    normal = len <= 0.00001f ? gh::Vec3(0) : normal / len;
    if (sliceable) {
        // Read again at each cut, so a power upgrade applies from the next contact: power 1 gives
        // 0.45, power 3 gives 0.225.
        if (auto* r = game::find<Record>(scene()))
            sliceable->min_extent = min_piece_size(r->data.power);
        sliceable->request_slice(gh::plane_from_point_normal(point, normal), knife->slice_id());
    }
}

// ---- ObjectSliceable --------------------------------------------------------------------------

void ObjectSliceable::on_slice_finished(const gh::SliceResult& result) {
    // A request can end without a cut, and then no broken piece is reported.
    if (!result.cut) return;
    if (auto* d = object().get<DraggingObject>()) {
        d->piece_broke_off();
    }
}

// ---- CutterBlade ------------------------------------------------------------------------------

namespace {
// The plane through `through` whose normal is blade position x blade forward.
gh::CutPlane blade_plane(const gh::SceneObject& blade, const gh::Vec3& through) {
    // Position and forward are both in world space, so moving the blade tilts the plane as well as
    // turning it does.
    const gh::Vec3 n = glm::cross(blade.position(), blade.forward());
    const float len = glm::length(n);
    return gh::plane_from_point_normal(through, len > 0 ? n / len : gh::Vec3(0));
}
}  // namespace

void CutterBlade::awake() {
    blade_knife = object().get_ref<gh::Knife>();
    if (auto* mc = object().get<gh::MeshCollider>()) mc->set_trigger(true);
}

void CutterBlade::start() {
    if (auto* ex = object().get<gh::ExplosionSource>()) ex->set_enabled(false);
}

void CutterBlade::fixed_update() {
    if (blade_knife) blade_knife->begin_new_slice();
}

void CutterBlade::cut() {
    if (blade_knife) blade_knife->begin_new_slice();
}

void CutterBlade::check_pieces() {
    auto* world = scene().find_system<gh::PhysicsWorld>();
    if (!world) return;
    // The ray's direction turns about the z axis with game time, so calls at different moments
    // probe different directions.
    const gh::Quat r = gh::angle_axis(float(engine().time().time * 100.0), gh::Vec3(0, 0, -1));
    const gh::Vec3 dir = r * (object().up() * 20.0f);
    auto hit = world->raycast(object().position(), dir);
    if (!hit) return;
    ++slice_id;
    gh::SceneObject* o = hit->object;
    auto request = [&] {
        engine().log().write(o->name());
        // The ray may hit a child of the sliceable object, so the search goes up through the
        // parents.
        if (auto* a = o->get_in_parent<gh::Sliceable>())
            a->request_slice(blade_plane(object(), o->position()), slice_id);
    };
    if (o->compare_tag("Obj")) request();
    if (o->get<ObjectSliceable>()) request();
}

void CutterBlade::push_pieces() {
    auto* world = scene().find_system<gh::PhysicsWorld>();
    if (!world) return;
    const gh::Quat r = gh::angle_axis(float(engine().time().time * 100.0), gh::Vec3(0, 0, -1));
    const gh::Vec3 dir = r * (object().forward() * 20.0f);
    auto hit = world->raycast(object().position(), dir, 1.0f);
    if (!hit) return;
    if (auto* chunk = hit->object->get<gh::FracturedChunk>())
        chunk->impact(hit->point, explosion_force, explosion_radius, true);
}

gh::Seq CutterBlade::swing() {
    gh::Camera* cam = gh::main_camera(scene());
    if (!cam) co_return;
    object().set_position(cam->object().position());
    object().set_rotation(cam->object().rotation());
    for (float t = 0; t < 0.5f; t += float(engine().time().delta)) {
        // Worked out afresh from the camera's rotation, so the swing follows a turning camera,
        // though the position is set once. Over half a second the first angle goes from -30
        // towards 30 and the second from 90 towards -90; at 0.25 s both are 0 and the blade
        // matches the camera.
        object().set_rotation(
            cam->object().rotation() *
            gh::quat_from_euler(gh::Vec3(60 * 2 * t - 30, -(180 * 2 * t - 90), 0)));
        co_await gh::next_frame();
    }
}

// ---- ColliderBlade ----------------------------------------------------------------------------

ColliderBlade::ColliderBlade() {
    register_call("GetCutterWork", &ColliderBlade::cut);
}

void ColliderBlade::awake() {
    blade_knife = object().get_ref<gh::Knife>();
}

void ColliderBlade::start() {
    // The name must match the one registered in the constructor. The knife's stroke is renewed
    // after one second and then once a second.
    invoke_repeating("GetCutterWork", 1.0, 1.0);
}

void ColliderBlade::cut() {
    if (blade_knife) blade_knife->begin_new_slice();
}

void ColliderBlade::on_collision_enter(const gh::Contact& c) {
    if (c.other->get<DraggingObject>()) BladeCutter(c);
}

void ColliderBlade::on_collision_stay(const gh::Contact& c) {
    // An object resting against the blade goes on being cut, not just one that has newly touched
    // it.
    if (c.other->get<DraggingObject>()) BladeCutter(c);
}

void ColliderBlade::BladeCutter(const gh::Contact& c) {
    gh::SceneObject* o = c.other;
    auto* s = o->get<gh::SyncSliceable>();
    auto* a = o->get_in_parent<gh::Sliceable>();
    // Taken once, before slice_now can change the object, so both kinds of sliceable get the same
    // plane.
    const gh::CutPlane plane = blade_plane(object(), o->position());
    if (s) s->slice_now(plane);
    if (a) a->request_slice(plane, slice_id);
}
