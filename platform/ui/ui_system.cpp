#include "platform/ui/ui_system.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace gh {

namespace {

Canvas* enabled_canvas(const SceneObject& o) {
    for (auto* c : o.get_all<Canvas>())
        if (c->enabled()) return c;
    return nullptr;
}

void collect_shown(SceneObject& o, std::vector<SceneObject*>& out) {
    if (!o.active_self() || o.destroyed()) return;
    out.push_back(&o);
    for (auto& ch : o.children())
        collect_shown(*ch, out);
}

// The top-level canvases in walk order: the first enabled canvas of an object that is shown and
// not destroyed all the way up, with no enabled canvas above it (a canvas below another one
// belongs to the outer tree). Asks the scene's list of canvases, not every object.
std::vector<std::pair<Canvas*, SceneObject*>> top_canvases(const Scene& scene) {
    std::vector<std::pair<Canvas*, SceneObject*>> out;
    for (Canvas* c : scene.all<Canvas>()) {
        if (!c->enabled()) continue;
        SceneObject* o = c->owner();
        if (enabled_canvas(*o) != c) continue;
        bool top = true;
        for (const SceneObject* p = o; p && top; p = p->parent())
            top = p->active_self() && !p->destroyed() && (p == o || !enabled_canvas(*p));
        if (top) out.emplace_back(c, o);
    }
    return out;
}

}  // namespace

bool is_raycast_target(const SceneObject& o) {
    auto graphics = o.get_all<Graphic>();
    for (auto* g : graphics)
        if (g->enabled() && g->raycast_target) return true;
    // A control with nothing drawn still takes presses over its own rect.
    if (graphics.empty())
        for (auto* s : o.get_all<Selectable>())
            if (s->enabled()) return true;
    return false;
}

std::vector<SceneObject*> UiSystem::shown_ui() const {
    auto canvases = top_canvases(scene_);
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](auto& a, auto& b) { return a.first->sort_order < b.first->sort_order; });
    std::vector<SceneObject*> out;
    for (auto& [c, o] : canvases)
        collect_shown(*o, out);
    return out;
}

SceneObject* UiSystem::hit_test(Vec2 p) const {
    auto shown = shown_ui();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (is_raycast_target(**it) && screen_rect_of(**it).contains(p)) return *it;
    return nullptr;
}

Selectable* UiSystem::control_at(Vec2 p) const {
    // The press goes to the nearest control at or above the element hit, as a click handler
    // would take it.
    for (SceneObject* o = hit_test(p); o; o = o->parent())
        for (auto* s : o->get_all<Selectable>())
            if (s->enabled()) return s;
    return nullptr;
}

void UiSystem::release() {
    if (auto s = pressed_.lock()) s->pressed_ = false;
    pressed_.reset();
    captured_ = false;
}

bool UiSystem::pointer(const InputEvent& e) {
    switch (e.type) {
        case InputEvent::Type::PointerDown: {
            release();
            if (!hit_test(e.position)) return false;
            captured_ = true;
            Selectable* s = control_at(e.position);
            if (s && s->can_click()) {
                pressed_ = ref_cast<Selectable>(Ref<Component>(s->shared_from_this()));
                s->pressed_ = true;
                // A slider takes the value under the press at once, and follows the drag.
                if (auto* slider = dynamic_cast<Slider*>(s)) slider->drag_to(e.position.x);
            }
            return true;
        }
        case InputEvent::Type::PointerMove:
            if (auto held = pressed_.lock(); held && held->can_click())
                if (auto* slider = dynamic_cast<Slider*>(held.get())) slider->drag_to(e.position.x);
            return captured_;
        case InputEvent::Type::PointerUp: {
            if (!captured_) return false;
            auto held = pressed_.lock();
            release();
            if (held && held->can_click() && control_at(e.position) == held.get()) held->clicked();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace gh
