#pragma once
// UI components: a canvas, rect layout, graphics and the two controls the game uses.
//
// Layout follows the usual UI-editor convention: anchor, pivot and offset have y pointing up
// (anchor (0, 0) is the parent's bottom left, (1, 1) its top right), so layouts read as they
// would in a scene editor. Everything that leaves the layout (screen_rect, screen_center, hit
// tests) is in screen pixels with the origin at the top left and y down, like InputEvent.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace gh {

// Listeners of a UI event. Listeners are copied along with their component when a tree is
// instantiated, so a copied button calls what the template's button called.
template <class... Args>
class UiEvent {
  public:
    using Listener = std::function<void(Args...)>;
    void add_listener(Listener fn) {
        if (fn) listeners_.push_back(std::move(fn));
    }
    void remove_all_listeners() { listeners_.clear(); }
    size_t listener_count() const { return listeners_.size(); }
    // Calls every listener; a listener may add or remove listeners without upsetting this call.
    void invoke(Args... args) const {
        auto copy = listeners_;
        for (auto& fn : copy)
            fn(args...);
    }
    // The same for the event `name` of the control `owner`, each listener under the engine's
    // exception rule: one that throws is logged and disables the control, and the listeners
    // after it still run.
    void invoke_for(Component& owner, const char* name, Args... args) const {
        auto copy = listeners_;
        for (auto& fn : copy)
            owner.call_hook(name, [&] { fn(args...); });
    }

  private:
    std::vector<Listener> listeners_;
};

// Screen rectangle in pixels (origin top left, y down).
struct Rect {
    Vec2 min{0};
    Vec2 max{0};
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool contains(Vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

// The root of a UI tree. Its rect is the whole screen; the layout below it is written at the
// reference resolution and scaled with the screen's short side, so text and controls keep their
// size in a wide, a square or a tall window alike.
class Canvas : public Behaviour<Canvas> {
  public:
    Vec2 reference_resolution{1280, 720};
    // The smallest area, in reference pixels, the layout still fits in without overlaps; the
    // scale never leaves the screen narrower or lower than this. 0: the reference resolution.
    Vec2 min_layout{0};
    // Set: on a screen narrower than kNarrowAspect (width over height) the canvas lays out
    // narrow: elements with a NarrowRect take its placement, and this area, in reference pixels,
    // is what the scale keeps on screen instead of min_layout. 0: always the wide layout.
    Vec2 narrow_layout{0};
    static constexpr float kNarrowAspect = 1.2f;
    // Canvases with a higher order are drawn (and hit) above lower ones; ties go by tree order.
    int sort_order = 0;

    // Screen pixels per reference pixel: the screen's short side over the reference's, as far as
    // the minimum layout (the narrow one on a narrow screen) still fits on the screen.
    float scale_factor() const;
    static float scale_factor(Vec2 screen, Vec2 reference, Vec2 min_layout);
    bool narrow() const;
    static bool narrow(Vec2 screen, Vec2 narrow_layout);
    void awake() override;
};

// Placement of a UI element inside its parent's rect (the nearest ancestor UiRect, or the canvas).
// The object's local position (x, y) adds to the offset and its local scale (x, y) scales the
// element and its children about the pivot, so transform tweens move UI as well. Its rotation
// about z turns the picture of an image about the rect's centre, positive angles turning x
// towards y (counter-clockwise on screen); layout and hit tests ignore it.
class UiRect : public Behaviour<UiRect> {
  public:
    Vec2 anchor{0.5f};    // point in the parent rect, 0..1, y up
    Vec2 pivot{0.5f};     // point of this rect placed at anchor + offset, 0..1, y up
    Vec2 offset{0};       // reference pixels, y up
    Vec2 size{100, 100};  // reference pixels
    // Set: the rect spans anchor..anchor_max of the parent and `size` is added to that span
    // (negative shrinks it); {0,0}..{1,1} with size 0 fills the parent.
    bool stretch = false;
    Vec2 anchor_max{0.5f};

    // Anchors the rect to fill its parent, inset by `inset` reference pixels on every side.
    void fill_parent(float inset = 0);

    Rect screen_rect() const;
    Vec2 screen_center() const { return screen_rect().center(); }
};

// Where an element goes while its canvas lays out narrow, in place of its UiRect's placement
// (same meaning of every field). narrow_rect() starts one as a copy of the UiRect.
class NarrowRect : public Behaviour<NarrowRect> {
  public:
    Vec2 anchor{0.5f};
    Vec2 pivot{0.5f};
    Vec2 offset{0};
    Vec2 size{100, 100};
    bool stretch = false;
    Vec2 anchor_max{0.5f};
    // At or above 0: the element and its children shrink about the pivot (never grow) until its
    // width fits its parent's, less this margin on each side, in reference pixels.
    float fit_margin = -1;
};
NarrowRect& narrow_rect(SceneObject& o);

// Screen rect of any object under a canvas: its UiRect, or its parent's rect when it has none.
// An object outside every canvas gets an empty rect.
Rect screen_rect_of(const SceneObject& o);
Canvas* canvas_of(const SceneObject& o);
// How far the NarrowRects of `o` and its ancestors shrink it to fit a narrow canvas (1: not at
// all); its text shrinks with it.
float narrow_fit_of(const SceneObject& o);

// Something drawn that can take pointer events.
class Graphic : public Component {
  public:
    Color color{1, 1, 1, 1};
    bool raycast_target = true;
};

enum class TextAlign {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight
};

class Label : public Behaviour<Label, Graphic> {
  public:
    Label() { raycast_target = false; }
    std::string text;
    float font_size = 32;
    TextAlign alignment = TextAlign::Center;
};

enum class ImageFill { None, Horizontal, Vertical, Radial };

class Image : public Behaviour<Image, Graphic> {
  public:
    std::string sprite;
    // Part shown when fill is not None (progress bars, cooldown rings), 0..1.
    ImageFill fill = ImageFill::None;
    float fill_amount = 1;
    bool preserve_aspect = false;
    // When its alpha is above 0 the whole screen is dimmed by this colour before the image is
    // drawn: a panel that opens over the game sets the game back behind it.
    Color backdrop{0, 0, 0, 0};
    void set_fill_amount(float v) { fill_amount = v < 0 ? 0 : (v > 1 ? 1 : v); }
};

class RawImage : public Behaviour<RawImage, Graphic> {
  public:
    std::string texture;
};

// Base of the pressable controls. The UiSystem sets the pressed state.
class Selectable : public Component {
  public:
    bool interactable = true;
    Ref<Image> target_graphic;  // drawn for the control (tinted while pressed or disabled)

    bool pressed() const { return pressed_; }
    // Takes clicks now: interactable, enabled and shown.
    bool can_click() const { return interactable && active_and_enabled(); }
    void remap(const CloneMap& m) override { m.fix(target_graphic); }

    // What a completed click does; called by the UiSystem and by click().
    virtual void clicked() = 0;

  private:
    friend class UiSystem;
    Fresh<bool> pressed_;  // a copy is never pressed, whatever the original was
};

class Button : public Behaviour<Button, Selectable> {
  public:
    UiEvent<> on_click;
    // A click as the player would make it: nothing happens when the button cannot take clicks.
    bool click();
    void clicked() override { on_click.invoke_for(*this, "an on_click listener"); }
};

class Toggle : public Behaviour<Toggle, Selectable> {
  public:
    UiEvent<bool> on_value_changed;
    Ref<Image> graphic;  // the check mark: shown while on

    bool is_on() const { return is_on_; }
    void set_is_on(bool on);
    void set_is_on_without_notify(bool on);
    bool click();  // flips as a player's click would
    void clicked() override { set_is_on(!is_on_); }

    void awake() override { sync_graphic(); }
    void remap(const CloneMap& m) override {
        Selectable::remap(m);
        m.fix(graphic);
    }

  private:
    void sync_graphic();
    bool is_on_ = true;
};

// A value along a track: pressed and dragged, it takes the value under the pointer; with the
// keyboard focus on it, left and right move it one step. Its own rect is the track; `fill`
// (a horizontal fill image) shows the part below the value and `handle` sits at the value.
class Slider : public Behaviour<Slider, Selectable> {
  public:
    float min_value = 0, max_value = 1;
    float step = 0.1f;  // the keyboard's step; dragging is smooth
    UiEvent<float> on_value_changed;
    Ref<Image> fill;
    Ref<UiRect> handle;

    float value() const { return value_; }
    // 0..1 along the track.
    float fraction() const;
    void set_value(float v);
    void set_value_without_notify(float v);
    // The value under screen x, as a drag sets it.
    void drag_to(float screen_x);
    // One keyboard step up (+1) or down (-1).
    void nudge(int steps);
    // A click without a drag changes nothing: the press already set the value.
    void clicked() override {}

    void awake() override { sync(); }
    void remap(const CloneMap& m) override {
        Selectable::remap(m);
        m.fix(fill);
        m.fix(handle);
    }

  private:
    void sync();
    float value_ = 0;
};

// How the player set up the picture (engine service, DisplaySetup::of): the UI scale every
// canvas takes, whether motion is reduced (no shake, no flashes: effects that would move the
// view or blink read this), and the window's fullscreen and vsync, which the window face
// follows. The headless face keeps them as they are.
struct DisplaySetup {
    static constexpr float kMinUiScale = 0.75f, kMaxUiScale = 1.5f;
    float ui_scale = 1;
    bool reduced_motion = false;
    bool fullscreen = false;
    bool vsync = true;

    static DisplaySetup& of(Engine& e);
    static const DisplaySetup* find(const Engine& e);
};

}  // namespace gh
