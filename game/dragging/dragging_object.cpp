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
    factor = 1;
    held_scale = object().local_scale().x * (item_index < 11 ? 1.8f : 2.2f);
    rest_position = object().local_position();
    rest_scale = object().local_scale();
}

void DraggingObject::set_item_type() {
    if (static_cast<uint32_t>(material) <= 6u) material_number = static_cast<int32_t>(material);
}

void DraggingObject::on_pointer_down() {
    if (!drops()) return;
    gh::Camera* cam = camera(scene());
    start_position = object().local_position();
    if (cam) {
        const gh::Vec3 projected = cam->world_to_screen(start_position);
        depth = projected.z;
        pointer_world = projected;
        const gh::Vec2 p = engine().input().pointer();
        down_point = cam->screen_to_world(gh::Vec3(p.x, p.y, depth));
    }
    if (held_scale > 0) object().set_local_scale(gh::Vec3(held_scale));
}

void DraggingObject::on_pointer_drag() {
    if (!drops()) return;
    gh::Camera* cam = camera(scene());
    if (!cam) return;
    const gh::Vec2 p = engine().input().pointer();
    // Pointer up the screen raises w.y, which moves the object away, towards the machine.
    const gh::Vec3 w = cam->screen_to_world(gh::Vec3(p.x, p.y, depth));
    pointer_world = w;
    object().set_local_position(gh::Vec3(start_position.x + (w.x - down_point.x) * factor,
                                         start_position.y,
                                         start_position.z + (w.y - down_point.y) * factor));
}

bool DraggingObject::over_hopper() {
    gh::Camera* cam = camera(scene());
    for (gh::SceneObject* zone : scene().find_with_tag("AirCollider")) {
        if (!zone->active_in_hierarchy()) continue;
        auto* box = zone->get<gh::BoxCollider>();
        if (!box) continue;
        // Into the zone's own frame, where its box is axis-aligned.
        const gh::Quat to_local = glm::inverse(zone->rotation());
        const gh::Vec3 scale = zone->lossy_scale();
        const gh::Vec3 lo = (box->center() - box->size() * 0.5f) * scale;
        const gh::Vec3 hi = (box->center() + box->size() * 0.5f) * scale;
        const gh::Vec3 at = to_local * (object().position() - zone->position());
        if (in_box(at, lo, hi)) return true;
        if (cam) {
            const gh::Ray ray = cam->screen_ray(engine().input().pointer());
            const gh::Vec3 o = to_local * (ray.origin - zone->position());
            const gh::Vec3 d = to_local * ray.direction;
            if (ray_meets_box(o, d, lo, hi)) {
                // Released over the hopper away from the object: it goes where the pointer
                // shows, the zone's middle height under the pointer, well inside its sides.
                const float mid = (lo.y + hi.y) * 0.5f;
                gh::Vec3 p = std::abs(d.y) > 1e-6f ? o + d * ((mid - o.y) / d.y) : at;
                const gh::Vec3 inset = (hi - lo) * 0.15f;
                p = glm::clamp(p, lo + inset, hi - inset);
                object().set_position(zone->position() + zone->rotation() * p);
                return true;
            }
        }
    }
    return false;
}

void DraggingObject::on_pointer_up() {
    if (!drops()) return;
    // The physics step's contact is a frame late, and misses a zone the drag plane passes under:
    // the release is judged where the object and the pointer are now as well.
    if (!can_drop) can_drop = over_hopper();
    if (!can_drop) {
        object().set_local_position(rest_position);
        object().set_local_scale(rest_scale);
        return;
    }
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
