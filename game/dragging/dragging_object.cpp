#include "game/dragging/dragging_object.h"

#include "game/base/find.h"
#include "game/dragging/drops.h"
#include "game/dragging/slot.h"
#include "platform/render/camera.h"

namespace {
gh::Camera* camera(gh::Scene& s) {
    return gh::main_camera(s);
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

void DraggingObject::on_pointer_up() {
    if (!drops()) return;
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
