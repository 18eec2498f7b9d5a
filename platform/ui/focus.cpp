/*
 * Steers the UI from the keyboard. Each event reaches pointer(), which asks focused() whether a
 * control still holds the focus, picks one from controls() if not, and otherwise moves the focus,
 * nudges a slider or presses the control. The state of the UI is not cached: scope() and
 * controls() are worked out from the shown elements on each call, and focused() compares the scope
 * found now with the one stored by focus(). late() takes the highlight away once that check fails.
 */
#include "platform/ui/focus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/engine.h"
#include "platform/ui/ui_system.h"

namespace gh {

namespace {

bool has_backdrop(const SceneObject& o) {
    for (auto* img : o.get_all<Image>())
        if (img->enabled() && img->backdrop.a > 0) return true;
    return false;
}

// The half pixel of slack lets an element that fills the screen count as full-screen in spite of
// float rounding in its rect.
bool holds_the_game_back(const SceneObject& o, Vec2 screen) {
    if (has_backdrop(o)) return true;
    if (!is_raycast_target(o)) return false;
    const Rect r = screen_rect_of(o);
    return r.min.x <= 0.5f && r.min.y <= 0.5f && r.max.x >= screen.x - 0.5f &&
           r.max.y >= screen.y - 0.5f;
}

bool inside(const SceneObject& o, const SceneObject* scope) {
    if (!scope) return true;
    for (const SceneObject* p = &o; p; p = p->parent())
        if (p == scope) return true;
    return false;
}

float area(const Selectable& s) {
    const Vec2 size = screen_rect_of(s.object()).size();
    return size.x * size.y;
}

// Checking active_self at each step is enough, since the walk stops at the first inactive or
// destroyed object and does not reach what is under it.
bool has_control(const SceneObject& o) {
    if (!o.active_self() || o.destroyed()) return false;
    for (auto* s : o.get_all<Selectable>())
        if (s->can_click()) return true;
    for (const auto& c : o.children())
        if (has_control(*c)) return true;
    return false;
}

Ref<Selectable> ref_of(Selectable* s) {
    return s ? ref_cast<Selectable>(Ref<Component>(s->shared_from_this())) : Ref<Selectable>();
}

}  // namespace

SceneObject* FocusSystem::scope() const {
    UiSystem* ui = scene_.find_system<UiSystem>();
    if (!ui) return nullptr;
    const auto shown = ui->shown_ui();
    const Vec2 screen = scene_.engine().screen_size();
    // From the top down: the list is walked backwards, and the first element that holds the game
    // back hides what lies below it from the focus.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (!holds_the_game_back(**it, screen)) continue;
        // A panel is its own scope. A dialog layer may hold several dialogs: the one drawn last
        // is the one on top.
        SceneObject* layer = *it;
        if (has_backdrop(*layer)) return layer;
        const auto& children = layer->children();
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            if ((*c)->active_self() && !(*c)->destroyed() && has_control(**c)) return c->get();
        // A layer without usable controls is still the scope, so the focus cannot reach the
        // controls behind it.
        return layer;
    }
    return nullptr;
}

std::vector<Selectable*> FocusSystem::controls() const {
    std::vector<Selectable*> out;
    UiSystem* ui = scene_.find_system<UiSystem>();
    if (!ui) return out;
    const SceneObject* within = scope();
    for (SceneObject* o : ui->shown_ui()) {
        if (!inside(*o, within) || !o->active_in_hierarchy()) continue;
        for (auto* s : o->get_all<Selectable>())
            if (s->can_click()) out.push_back(s);
    }
    return out;
}

Selectable* FocusSystem::focused() const {
    Selectable* s = focused_.get();
    if (!s || !s->can_click()) return nullptr;
    // A focus set in another scope does not count: when a dialog opens over the control, scope()
    // no longer equals scope_.
    const SceneObject* now = scope();
    if (now != scope_.get()) return nullptr;
    return inside(s->object(), now) ? s : nullptr;
}

void FocusSystem::focus(Selectable* s) {
    focused_ = ref_of(s);
    scope_ = scope() ? scope()->ref() : Ref<SceneObject>();
    if (SceneObject* old = highlight_.get()) scene_.engine().destroy(*old);
    highlight_.reset();
    if (!s) return;
    SceneObject& h = scene_.create(kHighlightName, &s->object());
    auto& rect = h.add<UiRect>();
    rect.fill_parent(-6);  // a little larger than the control, so its edge shows round it
    auto& img = h.add<Image>();
    img.color = Color(1.0f, 0.85f, 0.2f, 0.4f);
    // The highlight lies over the control and must not take the presses meant for it.
    img.raycast_target = false;
    highlight_ = h.ref();
}

void FocusSystem::next() {
    const auto all = controls();
    if (all.empty()) return focus(nullptr);
    Selectable* now = focused();
    auto it = std::find(all.begin(), all.end(), now);
    // Wraps from the last control to the first; with no current focus, find() gives end() and the
    // first is taken too.
    focus(it == all.end() || std::next(it) == all.end() ? all.front() : *std::next(it));
}

void FocusSystem::move(Vec2 direction) {
    const auto all = controls();
    Selectable* now = focused();
    if (!now) return;
    const Vec2 from = screen_rect_of(now->object()).center();
    Selectable* best = nullptr;
    float best_score = std::numeric_limits<float>::max();
    for (Selectable* s : all) {
        if (s == now) continue;
        const Vec2 d = screen_rect_of(s->object()).center() - from;
        // Both are in pixels for a unit direction. Going right with d = (100, 20): along 100,
        // across 20, score 140. At d = (80, 60) the score is 200, so the farther but straighter
        // control wins.
        const float along = d.x * direction.x + d.y * direction.y;
        const float across = std::fabs(d.x * direction.y - d.y * direction.x);
        if (along <= 1 || across > along) continue;  // only what lies within 45 degrees
        const float score = along + 2 * across;      // straight ahead beats nearer but to the side
        if (score < best_score) {
            best_score = score;
            best = s;
        }
    }
    if (best) focus(best);
}

void FocusSystem::late() {
    if (highlight_ && !focused()) {
        scene_.engine().destroy(*highlight_.get());
        highlight_.reset();
    }
}

bool FocusSystem::pointer(const InputEvent& e) {
    if (e.type == InputEvent::Type::PointerDown) {
        if (SceneObject* old = highlight_.get()) scene_.engine().destroy(*old);
        highlight_.reset();
        focused_.reset();
        // The press is not consumed, so it still reaches the UI's own routing.
        return false;
    }
    if (e.type == InputEvent::Type::KeyUp)
        return e.key == "tab" || e.key == "up" || e.key == "down" || e.key == "left" ||
               e.key == "right" || (e.key == "return" && focused());
    if (e.type != InputEvent::Type::KeyDown) return false;
    const bool nav =
        e.key == "tab" || e.key == "up" || e.key == "down" || e.key == "left" || e.key == "right";
    if (!nav && e.key != "return") return false;
    if (!focused()) {
        // The first focus key in a scope shows the focus on its main control.
        const auto all = controls();
        if (all.empty()) return false;
        Selectable* main = all.front();
        // The margin of 0.5 keeps rounding from passing over the first of several equal controls.
        for (Selectable* s : all)
            if (area(*s) > area(*main) + 0.5f) main = s;
        // An arrow or Tab only shows the focus; Return goes on to the press below and clicks the
        // main control at once.
        focus(main);
        if (nav) return true;
    } else if (e.key == "tab") {
        next();
        return true;
    } else if (auto* slider = dynamic_cast<Slider*>(focused());
               slider && (e.key == "left" || e.key == "right")) {
        slider->nudge(e.key == "left" ? -1 : 1);  // left and right set a slider, not the focus
        return true;
    } else if (nav) {
        const Vec2 dir = e.key == "up"     ? Vec2(0, -1)
                         : e.key == "down" ? Vec2(0, 1)
                         : e.key == "left" ? Vec2(-1, 0)
                                           : Vec2(1, 0);
        move(dir);
        return true;
    }
    if (Selectable* s = focused(); s && e.key == "return") {
        s->clicked();
        return true;
    }
    return false;
}

}  // namespace gh
