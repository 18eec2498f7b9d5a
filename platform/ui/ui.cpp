/*
 * Lays out UI elements and holds the state of the basic controls. An element's place is not
 * stored: frame_of() works it out on each call, climbing to the nearest object with an enabled
 * Canvas, which turns screen pixels into layout units, and applying each rect on the way back
 * down. screen_rect_of() brings the result to screen pixels, and slider drags and the keyboard
 * focus build on it. Toggles and sliders change their value first, update the linked graphics, and
 * then tell their listeners.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/ui/focus.h"
#include "platform/ui/ui_system.h"

namespace gh {

float Canvas::scale_factor() const {
    const DisplaySetup* setup = DisplaySetup::find(engine());
    const float player =
        setup ? std::clamp(setup->ui_scale, DisplaySetup::kMinUiScale, DisplaySetup::kMaxUiScale)
              : 1.0f;
    const Vec2 screen = engine().screen_size();
    return player * scale_factor(screen, reference_resolution,
                                 narrow(screen, narrow_layout) ? narrow_layout : min_layout);
}

bool Canvas::narrow() const {
    return narrow(engine().screen_size(), narrow_layout);
}

bool Canvas::narrow(Vec2 screen, Vec2 narrow_layout) {
    return narrow_layout.x > 0 && narrow_layout.y > 0 && screen.x > 0 && screen.y > 0 &&
           screen.x < screen.y * kNarrowAspect;
}

NarrowRect& narrow_rect(SceneObject& o) {
    NarrowRect& n = o.get<NarrowRect>() ? *o.get<NarrowRect>() : o.add<NarrowRect>();
    // Copies at each call, so calling again puts changed narrow values back to those of the
    // UiRect; fit_margin is left alone.
    if (const UiRect* r = o.get<UiRect>()) {
        n.anchor = r->anchor;
        n.pivot = r->pivot;
        n.offset = r->offset;
        n.size = r->size;
        n.stretch = r->stretch;
        n.anchor_max = r->anchor_max;
    }
    return n;
}

DisplaySetup& DisplaySetup::of(Engine& e) {
    return e.service_or<DisplaySetup>([] { return std::make_shared<DisplaySetup>(); });
}

const DisplaySetup* DisplaySetup::find(const Engine& e) {
    return e.service<DisplaySetup>();
}

float Canvas::scale_factor(Vec2 screen, Vec2 reference, Vec2 min_layout) {
    if (reference.x <= 0 || reference.y <= 0) return 1;
    const Vec2 need = min_layout.x > 0 && min_layout.y > 0 ? min_layout : reference;
    // Screen 900 x 1600, reference 1600 x 900, no minimum: the short sides give 1, the widths 900
    // / 1600 = 0.5625, and the smaller wins. With a minimum of 800 x 900 the sides allow 1.125 and
    // 1.78, so the result is 1.
    const float by_short = std::min(screen.x, screen.y) / std::min(reference.x, reference.y);
    return std::min({by_short, screen.x / need.x, screen.y / need.y});
}

void Canvas::awake() {
    scene().system<UiSystem>();
    scene().system<FocusSystem>();
}

void UiRect::fill_parent(float inset) {
    stretch = true;
    anchor = {0, 0};
    anchor_max = {1, 1};
    pivot = {0.5f, 0.5f};
    offset = {0, 0};
    // With stretch, size is added to the span between the anchors: an inset of -6 gives +12, 6 on
    // each side of the centred pivot.
    size = {-2 * inset, -2 * inset};
}

namespace {

// A UI element's own space: local units are reference pixels with y up, the origin at the pivot.
struct Frame {
    Vec2 origin{0};     // screen position of the local origin
    Vec2 scale{1};      // screen pixels per local unit (y negative: local y up, screen y down)
    Vec2 lo{0}, hi{0};  // the element's rect in local units
    bool valid = false;
    bool narrow = false;  // the canvas lays out narrow
    float fit = 1;        // how far NarrowRects shrank it to fit, all its ancestors' together
};

Canvas* own_canvas(const SceneObject& o) {
    for (auto* c : o.get_all<Canvas>())
        if (c->enabled()) return c;
    return nullptr;
}

Frame frame_of(const SceneObject& o) {
    if (Canvas* c = own_canvas(o)) {
        Frame f;
        float s = c->scale_factor();
        if (s <= 0) return f;
        Vec2 screen = c->engine().screen_size();
        // The screen's y runs down and local y runs up, so the origin is the bottom left corner
        // and the y scale is negative.
        f.origin = {0, screen.y};
        f.scale = {s, -s};
        f.lo = {0, 0};
        f.hi = screen / s;
        f.valid = true;
        f.narrow = c->narrow();
        return f;
    }
    // No enabled canvas up to the root: the frame stays invalid, and callers give an empty rect or
    // a fit of 1.
    if (!o.parent()) return {};
    Frame p = frame_of(*o.parent());
    if (!p.valid) return p;
    const UiRect* r = o.get<UiRect>();
    if (!r) return p;  // no rect of its own: it covers its parent's
    // A NarrowRect replaces the UiRect's values together, and only on an object that also has a
    // UiRect.
    const NarrowRect* n = p.narrow ? o.get<NarrowRect>() : nullptr;
    if (n && !n->enabled()) n = nullptr;
    const Vec2 anchor = n ? n->anchor : r->anchor, pivot = n ? n->pivot : r->pivot;
    const Vec2 anchor_max = n ? n->anchor_max : r->anchor_max;
    const Vec2 offset = n ? n->offset : r->offset, own_size = n ? n->size : r->size;
    const bool stretch = n ? n->stretch : r->stretch;

    Vec2 psize = p.hi - p.lo;
    Vec2 a0 = p.lo + anchor * psize;
    Vec2 a1 = stretch ? p.lo + anchor_max * psize : a0;
    Vec2 size = (a1 - a0) + own_size;
    Vec2 pos = a0 + (a1 - a0) * pivot + offset + Vec2(o.local_position().x, o.local_position().y);
    Vec2 own_scale(o.local_scale().x, o.local_scale().y);
    float fit = 1;
    if (n && n->fit_margin >= 0 && size.x > 0) {
        // Parent 360 wide, margin 10, element 500 wide: 340 / 500 = 0.68. It scales both axes and,
        // through f.scale, the children too.
        const float room = psize.x - 2 * n->fit_margin;
        if (room > 0 && room < size.x) fit = room / size.x;
    }
    own_scale *= fit;

    Frame f;
    f.fit = p.fit * fit;
    f.origin = p.origin + p.scale * pos;
    f.scale = p.scale * own_scale;
    f.lo = -pivot * size;
    f.hi = (Vec2(1) - pivot) * size;
    f.valid = true;
    f.narrow = p.narrow;
    return f;
}

}  // namespace

Rect screen_rect_of(const SceneObject& o) {
    Frame f = frame_of(o);
    if (!f.valid) return {};
    // y flips between the two spaces, so lo may be the larger on screen; min and max put the
    // corners in order.
    Vec2 a = f.origin + f.scale * f.lo;
    Vec2 b = f.origin + f.scale * f.hi;
    return {glm::min(a, b), glm::max(a, b)};
}

float narrow_fit_of(const SceneObject& o) {
    const Frame f = frame_of(o);
    return f.valid ? f.fit : 1.0f;
}

Canvas* canvas_of(const SceneObject& o) {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (Canvas* c = own_canvas(*p)) return c;
    return nullptr;
}

Rect UiRect::screen_rect() const {
    return owner() ? screen_rect_of(object()) : Rect{};
}

bool Button::click() {
    if (!can_click()) return false;
    clicked();
    return true;
}

void Toggle::set_is_on(bool on) {
    if (on == is_on_) return;
    set_is_on_without_notify(on);
    on_value_changed.invoke_for(*this, "an on_value_changed listener", on);
}

void Toggle::set_is_on_without_notify(bool on) {
    is_on_ = on;
    sync_graphic();
}

bool Toggle::click() {
    if (!can_click()) return false;
    clicked();
    return true;
}

void Toggle::sync_graphic() {
    if (auto g = graphic.lock()) g->set_enabled(is_on_);
}

float Slider::fraction() const {
    return max_value > min_value ? (value_ - min_value) / (max_value - min_value) : 0.0f;
}

void Slider::set_value(float v) {
    const float was = value_;
    set_value_without_notify(v);
    // Compared after clamping, so dragging on past an end does not notify again.
    if (value_ != was) on_value_changed.invoke(value_);
}

void Slider::set_value_without_notify(float v) {
    // std::clamp would pass NaN on into value_. The min and max below allow for a reversed range,
    // which clamp must not be given.
    if (!(v == v)) return;  // not a number
    value_ = std::clamp(v, std::min(min_value, max_value), std::max(min_value, max_value));
    sync();
}

void Slider::drag_to(float screen_x) {
    if (!owner()) return;
    const Rect r = screen_rect_of(object());
    if (r.size().x <= 0) return;
    const float t = std::clamp((screen_x - r.min.x) / r.size().x, 0.0f, 1.0f);
    set_value(min_value + t * (max_value - min_value));
}

void Slider::nudge(int steps) {
    // Onto the step grid, so keyboard values stay round after a drag.
    const float s = step > 0 ? step : (max_value - min_value) / 10;
    if (s <= 0) return;
    const float k = std::round((value_ - min_value) / s) + float(steps);
    set_value(min_value + k * s);
}

void Slider::sync() {
    const float t = std::clamp(fraction(), 0.0f, 1.0f);
    if (auto f = fill.lock()) f->set_fill_amount(t);
    if (auto h = handle.lock()) {
        h->anchor.x = t;
        h->anchor_max.x = t;
    }
}

}  // namespace gh
