/*
 * Turns pointer input into component hooks on the object that a ray from the main camera hits. A
 * press stores that object, its body's object and the frame. From then on pointer_frame sends
 * drags until the release, which arrives as an event or is noticed by polling, sends the up hook
 * and clears the state.
 */
#include "platform/input/pointer.h"

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

namespace gh {

bool PointerRouter::pointer(const InputEvent& e) {
    using T = InputEvent::Type;
    if (e.type == T::PointerDown) {
        clear();
        Camera* cam = main_camera(scene_);
        if (!cam) return false;
        Ray ray = cam->screen_ray(e.position);
        auto hit = scene_.system<PhysicsWorld>().raycast(ray.origin, ray.direction,
                                                         cam->far_clip - cam->near_clip);
        if (!hit) return false;
        pressed_ = hit->object->ref();
        // Left empty when the body sits on the hit object itself, so its hooks don't run twice.
        if (RigidBody* rb = hit->collider->attached_rigidbody(); rb && rb->owner() != hit->object)
            pressed_body_ = rb->object().ref();
        press_frame_ = scene_.engine().time().frame;
        send(&Component::on_pointer_down);
        return true;
    }
    if (e.type == T::PointerUp && (pressed_ || pressed_body_)) {
        send(&Component::on_pointer_up);
        clear();
        return true;
    }
    return false;
}

void PointerRouter::pointer_frame() {
    if (!pressed_ && !pressed_body_) return;
    if (!scene_.engine().input().pointer_held()) {
        send(&Component::on_pointer_up);
        clear();
        return;
    }
    // The press frame already had its down hook, so drags start a frame later.
    if (scene_.engine().time().frame != press_frame_) send(&Component::on_pointer_drag);
}

void PointerRouter::send(Hook hook) {
    // The braced list copies both refs, so a hook that changes the members doesn't disturb this
    // loop.
    for (const Ref<SceneObject>& target : {pressed_, pressed_body_}) {
        auto o = target.lock();
        if (!o || o->destroyed()) continue;
        // Hooks may add or destroy components: walk a copy.
        auto comps = o->components();
        for (auto& c : comps)
            c->call_event("a pointer hook", [&] { ((*c).*hook)(); });
    }
}

void PointerRouter::clear() {
    pressed_.reset();
    pressed_body_.reset();
    press_frame_ = -1;
}

}  // namespace gh
