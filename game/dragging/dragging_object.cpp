#include "game/dragging/dragging_object.h"

#include "game/base/find.h"
#include "game/dragging/drops.h"
#include "game/dragging/slot.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
gh::Camera* camera(gh::Scene& s) {
    return gh::main_camera(s);
}

// Whether `local` (in the box's own frame) is inside the box, or the ray (in the same frame)
// passes through it.
bool in_box(const gh::Vec3& p, const gh::Vec3& lo, const gh::Vec3& hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool ray_meets_box(const gh::Vec3& origin, const gh::Vec3& dir, const gh::Vec3& lo,
                   const gh::Vec3& hi) {
    float t0 = 0, t1 = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        if (std::abs(dir[i]) < 1e-8f) {
            if (origin[i] < lo[i] || origin[i] > hi[i]) return false;
            continue;
        }
        float a = (lo[i] - origin[i]) / dir[i], b = (hi[i] - origin[i]) / dir[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

Drops* DraggingObject::drops() {
    return game::find(scene(), drops_);
}

DraggingObject::DraggingObject() {
    register_sequence("getMesh", &DraggingObject::pieces_pass_through_soon);
}
DraggingObject::DraggingObject(const DraggingObject&) = default;

void DraggingObject::remap(const gh::CloneMap& m) {
    m.fix(rb);
    m.fix(slot);
}

void DraggingObject::start() {
    if (!rb) rb = object().get_ref<gh::RigidBody>();
    set_item_type();
    held_scale = object().local_scale().x * (item_index < 11 ? 1.8f : 2.2f);
    rest_position = object().local_position();
    rest_scale = object().local_scale();
}

void DraggingObject::set_item_type() {
    if (static_cast<uint32_t>(material) <= 6u) material_number = static_cast<int32_t>(material);
}

void DraggingObject::on_pointer_down() {
    if (!drops()) return;
    // Taken again on its way home: the hand has it from where it is.
    if (returning) {
        stop_all_sequences();
        returning = false;
    }
    gh::Camera* cam = camera(scene());
    grab_height = object().position().y;
    grab_offset = gh::Vec2(0);
    if (cam) {
        const gh::Vec3 projected = cam->world_to_screen(object().position());
        if (projected.z > 0) grab_offset = gh::Vec2(projected) - engine().input().pointer();
    }
    if (held_scale > 0) object().set_local_scale(gh::Vec3(held_scale));
    show_hopper_light();
}

void DraggingObject::on_pointer_drag() {
    if (!drops()) return;
    gh::Camera* cam = camera(scene());
    if (!cam) return;
    // The object keeps to the pointer where it was grabbed: it goes where the ray through the
    // grabbed point meets the level it was picked up at, so the table and the hopper's mouth
    // show it right under the hand.
    const gh::Ray ray = cam->screen_ray(engine().input().pointer() + grab_offset);
    // A ray that runs level or upwards never meets it: the object waits where it was.
    if (ray.direction.y > -0.02f) return;
    const float t = std::min((grab_height - ray.origin.y) / ray.direction.y, kMostDragReach);
    if (t <= 0) return;
    const gh::Vec3 at = ray.origin + ray.direction * t;
    object().set_position(gh::Vec3(at.x, grab_height, at.z));
    show_hopper_light();
}

bool DraggingObject::release_would_drop() {
    return can_drop || hopper_under(false) != nullptr;
}

void DraggingObject::show_hopper_light() {
    if (Drops* d = drops()) set_shown(d->hopper_light, release_would_drop());
}

namespace {
// The zone's box in its own frame, where it is axis-aligned.
struct ZoneBox {
    gh::Vec3 lo, hi;
};
ZoneBox zone_box(const gh::SceneObject& zone, const gh::BoxCollider& box) {
    const gh::Vec3 scale = zone.lossy_scale();
    return {(box.center() - box.size() * 0.5f) * scale, (box.center() + box.size() * 0.5f) * scale};
}
}  // namespace

gh::SceneObject* DraggingObject::hopper_under(bool place) {
    gh::Camera* cam = camera(scene());
    for (gh::SceneObject* zone : scene().find_with_tag("AirCollider")) {
        if (!zone->active_in_hierarchy()) continue;
        auto* box = zone->get<gh::BoxCollider>();
        if (!box) continue;
        const auto [lo, hi] = zone_box(*zone, *box);
        const gh::Quat to_local = glm::inverse(zone->rotation());
        const gh::Vec3 at = to_local * (object().position() - zone->position());
        if (in_box(at, lo, hi)) return zone;
        if (cam) {
            const gh::Ray ray = cam->screen_ray(engine().input().pointer());
            const gh::Vec3 o = to_local * (ray.origin - zone->position());
            const gh::Vec3 d = to_local * ray.direction;
            if (ray_meets_box(o, d, lo, hi)) {
                if (!place) return zone;
                // Released over the hopper away from the object: it goes where the pointer
                // shows, the zone's middle height under the pointer, well inside its sides.
                const float mid = (lo.y + hi.y) * 0.5f;
                gh::Vec3 p = std::abs(d.y) > 1e-6f ? o + d * ((mid - o.y) / d.y) : at;
                const gh::Vec3 inset = (hi - lo) * 0.15f;
                p = glm::clamp(p, lo + inset, hi - inset);
                object().set_position(zone->position() + zone->rotation() * p);
                return zone;
            }
        }
    }
    return nullptr;
}

gh::SceneObject* DraggingObject::any_hopper() {
    for (gh::SceneObject* zone : scene().find_with_tag("AirCollider"))
        if (zone->active_in_hierarchy() && zone->get<gh::BoxCollider>()) return zone;
    return nullptr;
}

void DraggingObject::fit_inside(const gh::SceneObject& zone) {
    const auto* box = zone.get<gh::BoxCollider>();
    const auto* mc = object().get<gh::MeshCollider>();
    if (!box || !mc) return;
    const auto [lo, hi] = zone_box(zone, *box);
    // The object's extent across the zone, from its hull points as they stand now.
    const gh::Mat4 to_zone = glm::inverse(zone.world_matrix()) * object().world_matrix();
    const gh::Mat4 zone_scale = glm::scale(gh::Mat4(1), zone.lossy_scale());
    gh::Vec3 a(std::numeric_limits<float>::max()), b(-std::numeric_limits<float>::max());
    for (const auto& part : mc->parts())
        for (const gh::Vec3& v : part) {
            const gh::Vec3 q = gh::Vec3(zone_scale * to_zone * gh::Vec4(v, 1));
            a = glm::min(a, q);
            b = glm::max(b, q);
        }
    if (a.x > b.x) return;
    // Whole inside the mouth, clear of the walls and the rim, so it falls onto the rollers
    // and never straddles a wall; one wider than the mouth goes down its middle.
    constexpr float kClear = 0.04f;
    gh::Vec3 shift(0);
    for (int i : {0, 2}) {
        const float room_lo = lo[i] + kClear, room_hi = hi[i] - kClear;
        if (b[i] - a[i] > room_hi - room_lo)
            shift[i] = (room_lo + room_hi) * 0.5f - (a[i] + b[i]) * 0.5f;
        else if (a[i] < room_lo)
            shift[i] = room_lo - a[i];
        else if (b[i] > room_hi)
            shift[i] = room_hi - b[i];
    }
    if (shift != gh::Vec3(0)) object().set_position(object().position() + zone.rotation() * shift);
}

void DraggingObject::on_pointer_up() {
    if (!drops()) return;
    // The physics step's contact is a frame late, and misses a zone the drag plane passes under:
    // the release is judged where the object and the pointer are now as well.
    gh::SceneObject* zone = hopper_under(true);
    if (!zone && can_drop) zone = any_hopper();
    can_drop = zone != nullptr;
    if (Drops* d = drops()) set_shown(d->hopper_light, false);
    if (!can_drop) {
        start_sequence(go_home());
        if (Drops* d = drops())
            for (const auto& f : std::vector(d->on_returned))
                f();
        return;
    }
    fit_inside(*zone);
    hopper_ = zone->ref();
    dropped = true;
    drop();
    if (rb) rb->add_force(gh::Vec3(0, -1, 0), gh::ForceMode::Force);
    if (Drops* d = drops())
        for (const auto& f : std::vector(d->on_dropped))
            f(object());
    if (slot) {
        slot->held.reset();
        slot->object_number = 0;
        if (Drops* d = drops())
            for (const auto& f : std::vector(d->on_slot_freed))
                f();
    }
}

void DraggingObject::fixed_update() {
    if (!dropped || !rb || rb->is_kinematic()) return;
    const gh::SceneObject* zone = hopper_.get();
    const auto* box = zone ? zone->get<gh::BoxCollider>() : nullptr;
    if (!box) return;
    const auto [lo, hi] = zone_box(*zone, *box);
    const gh::Vec3 at =
        glm::inverse(zone->rotation()) * (rb->world_center_of_mass() - zone->position());
    // Only up where the knives do not reach: on a chute, a wall's top or the rim.
    const gh::Vec2 off_middle(at.x, at.z);
    if (at.y < lo.y - kLedgeDepth || glm::length(off_middle) < kRollerReach ||
        glm::length(rb->velocity()) > kStillSpeed) {
        still_for = 0;
        return;
    }
    still_for += float(engine().time().fixed_delta);
    if (still_for < kStillTime) return;
    // Resting there it would wait for ever (nothing cuts it, so no crush starts): a push
    // towards the middle of the mouth slides it onto the rollers.
    still_for = 0;
    const gh::Vec2 dir = -off_middle / glm::length(off_middle);
    rb->wake_up();
    rb->add_force(zone->rotation() * (gh::Vec3(dir.x, 0, dir.y) * kLedgePush),
                  gh::ForceMode::VelocityChange);
}

gh::Seq DraggingObject::go_home() {
    returning = true;
    const gh::Vec3 from = object().local_position(), from_scale = object().local_scale();
    // Eased out: quick at first, settling softly onto its slot.
    for (float t = 0;;) {
        co_await gh::next_frame();
        t += float(engine().time().delta) / kReturnTime;
        if (t >= 1) break;
        const float e = 1 - (1 - t) * (1 - t) * (1 - t);
        object().set_local_position(glm::mix(from, rest_position, e));
        object().set_local_scale(glm::mix(from_scale, rest_scale, e));
    }
    object().set_local_position(rest_position);
    object().set_local_scale(rest_scale);
    returning = false;
}

void DraggingObject::drop() {
    if (released) return;
    if (Drops* d = drops()) set_shown(d->crush_coin_label, false);
    released = true;
    if (rb) {
        rb->set_use_gravity(true);
        rb->set_kinematic(false);
    }
    auto* own = object().get<gh::RigidBody>();
    if (own && own != rb.get()) engine().destroy(*own);
}

void DraggingObject::on_trigger_stay(const gh::Contact& c) {
    if (c.other->compare_tag("AirCollider")) can_drop = true;
}

void DraggingObject::on_trigger_exit(const gh::Contact& c) {
    if (c.other->compare_tag("AirCollider")) can_drop = false;
}

void DraggingObject::on_trigger_enter(const gh::Contact& c) {
    if (c.other->compare_tag("Drag")) drop();
    if (c.other->compare_tag("Floor")) engine().destroy(object());
    if (c.other->get<TriggerBlade>() != nullptr)
        if (auto* box = object().get<gh::BoxCollider>()) box->set_trigger(false);
    if (c.other->compare_tag("BottomFloor") && !hit_bottom) {
        hit_bottom = true;
        engine().log().write("Bottom Floor");
        engine().destroy(object());
    }
}

void DraggingObject::on_collision_enter(const gh::Contact& c) {
    if (c.other->compare_tag("Ground") || c.other->compare_tag("Floor")) engine().destroy(object());
    if (c.other->tag() == "Table" && !dropped) {
        engine().log().write("Table");
        can_drop = false;
        released = false;
        if (rb) {
            rb->set_use_gravity(false);
            rb->set_kinematic(true);
        }
    }
}

void DraggingObject::piece_broke_off() {
    if (Drops* d = drops(); d && d->dust) {
        const gh::SceneObject& tmpl = *d->dust;
        gh::SceneObject& dust = engine().instantiate(tmpl, object().position(), tmpl.rotation());
        engine().destroy(dust, 1.1);
    }
    if (Drops* d = drops())
        for (const auto& f : std::vector(d->on_piece_broke_off))
            f(object());
    start_sequence("getMesh");
}

gh::Seq DraggingObject::pieces_pass_through_soon() {
    co_await gh::wait(2.5);
    for (auto& child : std::vector<std::shared_ptr<gh::SceneObject>>(object().children()))
        if (auto* mc = child->get<gh::MeshCollider>()) mc->set_trigger(true);
}

void DraggingObject::destroy_soon() {
    engine().destroy(object(), 7.0);
}
