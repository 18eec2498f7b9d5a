/*
 * Checks how pointer events, canvases, controls and rects work together, through a running engine.
 * UiTest builds a scene with load and then feeds it one event per frame; the UI has first pick,
 * and what it leaves reaches Behind, whose record shows what got past. Results are read from click
 * counters, the controls' own state and hit_test. The layout tests set the screen size before
 * loading and compare rects in screen pixels, where y runs down from the top although rect offsets
 * run up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace {

using gh::InputEvent;
using gh::Vec2;

// Stands in for the 3D pointer router: sees whatever the UI lets through.
class Behind : public gh::SceneSystem {
  public:
    explicit Behind(gh::Scene&) {}
    int order() const override { return 0; }
    // Claims whatever arrives, so an event is recorded here only if the UI did not keep it.
    bool pointer(const InputEvent& e) override {
        seen.push_back(e.type);
        return true;
    }
    std::vector<InputEvent::Type> seen;
};

class UiTest : public ::testing::Test {
  protected:
    // Builds the scene: a canvas root, then `build` adds the elements under it.
    void load(std::function<void(gh::Scene&, gh::SceneObject& canvas)> build) {
        // The builder is stored in the engine and captures build by value, so it does not depend
        // on load's parameter staying alive.
        e.register_scene("t", [this, build](gh::Scene& s) {
            // Set only while the builder runs, so that element can create objects in the scene
            // under construction instead of asking the engine for its current one.
            building_ = &s;
            auto& root = s.create("Canvas");
            root.add<gh::Canvas>();
            // Created up front so that it is there for the first event; an empty record then means
            // that the UI kept everything.
            s.system<Behind>();
            build(s, root);
            building_ = nullptr;
        });
        e.load_scene("t");
        // One frame runs before the test sends its first event.
        e.frame(1.0 / 60);
    }
    // Works both inside a build callback and after loading. Anchor and pivot keep their defaults,
    // the middle of the parent and of the rect, so an offset of {0, 0} centres the element.
    gh::SceneObject& element(gh::SceneObject& parent, const std::string& name, Vec2 offset,
                             Vec2 size) {
        auto& o = (building_ ? *building_ : *e.scene()).create(name, &parent);
        auto& r = o.add<gh::UiRect>();
        r.offset = offset;
        r.size = size;
        return o;
    }
    // The Image gives the button a graphic to be hit. The listener keeps the counter's address, so
    // the counter must live for as long as clicks can arrive.
    gh::Button& button(gh::SceneObject& parent, const std::string& name, Vec2 offset, Vec2 size,
                       int* clicks) {
        auto& o = element(parent, name, offset, size);
        o.add<gh::Image>();
        auto& b = o.add<gh::Button>();
        b.on_click.add_listener([clicks] { ++*clicks; });
        return b;
    }
    void down(Vec2 p) { push(InputEvent::Type::PointerDown, p); }
    void move(Vec2 p) { push(InputEvent::Type::PointerMove, p); }
    void up(Vec2 p) { push(InputEvent::Type::PointerUp, p); }
    // Each event gets a frame of its own, so a test can look at the state between a press and its
    // release, and a move is handled before the release that follows it.
    void push(InputEvent::Type t, Vec2 p) {
        e.input().push({t, p, {}});
        e.frame(1.0 / 60);
    }
    void click(Vec2 p) {
        down(p);
        up(p);
    }
    gh::UiSystem& ui() { return e.scene()->system<gh::UiSystem>(); }
    Behind& behind() { return e.scene()->system<Behind>(); }
    gh::SceneObject& find(const char* name) { return *e.scene()->find(name); }

    gh::Engine e;
    gh::Scene* building_ = nullptr;
    // The middle of the 1280 by 720 screen, which is where an element with a zero offset sits.
    const Vec2 center{640, 360};
};

TEST_F(UiTest, ClickOnButtonCallsItsListenersOnRelease) {
    int clicks = 0;
    load([&](gh::Scene&, gh::SceneObject& c) { button(c, "B", {0, 0}, {200, 100}, &clicks); });
    auto* b = find("B").get<gh::Button>();

    // The button covers 540 to 740 across and 310 to 410 down, so the centre is well inside.
    down(center);
    EXPECT_TRUE(b->pressed());
    EXPECT_EQ(clicks, 0) << "a click happens on release, not on press";
    up(center);
    EXPECT_FALSE(b->pressed());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(behind().seen.empty()) << "the UI keeps the events it took";
}

TEST_F(UiTest, PressOnNonInteractableButtonIsSwallowedWithoutClick) {
    int clicks = 0;
    load([&](gh::Scene&, gh::SceneObject& c) {
        button(c, "B", {0, 0}, {200, 100}, &clicks).interactable = false;
    });
    auto* b = find("B").get<gh::Button>();

    // The button refuses the press, but its graphic still covers the spot, so neither the press
    // nor the release may fall through to Behind.
    down(center);
    EXPECT_FALSE(b->pressed());
    up(center);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->click()) << "a scripted click obeys interactable too";
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(behind().seen.empty());
}

// A click needs press and release on the same button. Each release below also has to clear the
// held press, or the next part would start from a stale state.
TEST_F(UiTest, ReleaseAwayFromThePressedButtonCancels) {
    int clicks = 0, other = 0;
    load([&](gh::Scene&, gh::SceneObject& c) {
        button(c, "B", {0, 0}, {200, 100}, &clicks);
        button(c, "Other", {400, 0}, {200, 100}, &other);
    });

    down(center);
    up({50, 50});  // empty screen
    down(center);
    // Other is centred 400 to the right, at x = 1040, so this release lands in its middle.
    up({1040, 360});  // a different button
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(other, 0) << "a release alone never clicks";
    EXPECT_FALSE(find("B").get<gh::Button>()->pressed());

    // Sliding off and back before letting go still counts.
    down(center);
    // Leaving the button does not drop the press; only the place of the release decides.
    move({50, 50});
    up(center);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, PointerOffTheUiGoesToTheSystemsBehind) {
    int clicks = 0;
    load([&](gh::Scene&, gh::SceneObject& c) { button(c, "B", {0, 0}, {200, 100}, &clicks); });

    click({50, 50});
    // Both halves of the click must come through. The point lies outside the button and the canvas
    // itself has nothing there to hit.
    EXPECT_EQ(behind().seen,
              (std::vector{InputEvent::Type::PointerDown, InputEvent::Type::PointerUp}));
    EXPECT_EQ(ui().hit_test({50, 50}), nullptr);
}

TEST_F(UiTest, PanelOnTopBlocksTheButtonBelow) {
    int clicks = 0;
    load([&](gh::Scene&, gh::SceneObject& c) {
        button(c, "B", {0, 0}, {200, 100}, &clicks);
        // Added after the button, so it is drawn above it. It has a graphic but no control, and
        // that alone is enough to stop the press.
        element(c, "Panel", {0, 0}, {400, 400}).add<gh::Image>();
    });

    click(center);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ui().hit_test(center), &find("Panel"));
    EXPECT_TRUE(behind().seen.empty()) << "a panel keeps presses from the 3D scene";

    // With the panel gone the same click reaches the button, which shows that the panel alone was
    // in the way.
    find("Panel").set_active(false);
    click(center);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ChildrenAndLaterCanvasesAreOnTop) {
    int parent_clicks = 0, child_clicks = 0, dialog_clicks = 0;
    load([&](gh::Scene& s, gh::SceneObject& c) {
        // Created first but drawn last: a higher sort order wins over tree order.
        auto& dialog = s.create("Dialog");
        dialog.add<gh::Canvas>().sort_order = 10;
        button(dialog, "DialogButton", {400, 0}, {100, 100}, &dialog_clicks);

        auto& p = button(c, "Parent", {0, 0}, {400, 400}, &parent_clicks);
        button(p.object(), "Child", {0, 0}, {100, 100}, &child_clicks);
        element(c, "Cover", {400, 0}, {100, 100}).add<gh::Image>();
    });

    click(center);
    EXPECT_EQ(child_clicks, 1);
    EXPECT_EQ(parent_clicks, 0);
    // x = 790 is inside the parent, 440 to 840, but outside the child, 590 to 690, and left of the
    // cover, which starts at 990.
    click({640 + 150, 360});  // on the parent, beside the child
    EXPECT_EQ(parent_clicks, 1);
    // The cover and the dialog's button share the same area, 990 to 1090 across, so only the order
    // of their canvases decides which one is hit.
    click({640 + 400, 360});
    EXPECT_EQ(dialog_clicks, 1) << "the dialog canvas is above the cover";
}

// Everything added after B lies over the same area and would be hit before it if it counted. Each
// one is passed over for a different reason: a label, a disabled image, an image that is no
// raycast target, and an image below an inactive parent.
TEST_F(UiTest, HiddenDisabledAndNonTargetElementsAreNotHit) {
    int clicks = 0;
    load([&](gh::Scene&, gh::SceneObject& c) {
        button(c, "B", {0, 0}, {200, 100}, &clicks);
        element(c, "Caption", {0, 0}, {200, 100}).add<gh::Label>().text = "Buy";
        element(c, "Off", {0, 0}, {200, 100}).add<gh::Image>().set_enabled(false);
        element(c, "Glass", {0, 0}, {200, 100}).add<gh::Image>().raycast_target = false;
        auto& g = element(c, "Group", {0, 0}, {0, 0});
        g.set_active(false);
        element(g, "Inside", {0, 0}, {200, 100}).add<gh::Image>();
    });

    EXPECT_EQ(ui().hit_test(center), &find("B"));
    click(center);
    EXPECT_EQ(clicks, 1);

    // Being shown and being hit are separate questions: the caption is in the drawn list although
    // presses pass through it, while the child of the inactive group is in neither.
    auto shown = ui().shown_ui();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), &find("Inside")), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), &find("Caption")), 1);

    find("B").set_active(false);
    // With B hidden, the elements above it still let the point through, so nothing at all is
    // found.
    EXPECT_EQ(ui().hit_test(center), nullptr);
    find("B").set_active(true);
    // Only the component is switched off here; the object and its image stay active.
    find("B").get<gh::Button>()->set_enabled(false);
    click(center);
    EXPECT_EQ(clicks, 1) << "a disabled button component takes no clicks";
}

TEST_F(UiTest, PressOnAChildGraphicGoesToTheControlAbove) {
    int clicks = 0;
    load([&](gh::Scene& s, gh::SceneObject& c) {
        // A control with no graphic of its own takes presses over its own rect.
        auto& o = element(c, "B", {0, 0}, {200, 100});
        o.add<gh::Button>().on_click.add_listener([&clicks] { ++clicks; });
        s.create("Icon", &o).add<gh::Image>();  // no rect: covers the button
    });

    // hit_test names the topmost graphic, while control_at goes on from there to the control that
    // the graphic belongs to, here on its parent.
    EXPECT_EQ(ui().hit_test(center), &find("Icon"));
    EXPECT_EQ(ui().control_at(center), find("B").get<gh::Button>());
    click(center);
    EXPECT_EQ(clicks, 1);
    // The point (730, 400) is near the corner of the button's area, which ends at (740, 410). A
    // hit there shows that the icon without a rect does not shrink the area that can be pressed.
    click({640 + 90, 360 + 40});  // still inside
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, ButtonHiddenWhileHeldDoesNotClick) {
    int clicks = 0;
    load([&](gh::Scene&, gh::SceneObject& c) { button(c, "B", {0, 0}, {200, 100}, &clicks); });

    down(center);
    // Hiding must cancel the press for good. The button is shown again only after the release, and
    // must be neither clicked nor still marked as pressed.
    find("B").set_active(false);
    up(center);
    find("B").set_active(true);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(find("B").get<gh::Button>()->pressed());

    down(center);
    // The pressed control is destroyed while held. After the next frame the UI must not hold on to
    // it, or the release would reach an object that no longer exists.
    e.destroy(find("B"));
    e.frame(1.0 / 60);
    up(center);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ui().pressed(), nullptr);
}

TEST_F(UiTest, ToggleFlipsAndNotifiesOnlyOnChange) {
    std::vector<bool> heard;
    load([&](gh::Scene& s, gh::SceneObject& c) {
        auto& o = element(c, "T", {0, 0}, {100, 100});
        o.add<gh::Image>();
        auto& t = o.add<gh::Toggle>();
        auto& check = s.create("Check", &o);
        // The mark lies over the toggle but takes no presses itself.
        check.add<gh::Image>().raycast_target = false;
        // The toggle switches this image on and off with its value, whichever way the value is
        // changed.
        t.graphic = check.get_ref<gh::Image>();
        t.on_value_changed.add_listener([&heard](bool on) { heard.push_back(on); });
    });
    auto* t = find("T").get<gh::Toggle>();
    auto* check = find("Check").get<gh::Image>();
    // A new toggle starts switched on, so the first click turns it off and heard begins with
    // false.
    ASSERT_TRUE(t->is_on());

    click(center);
    EXPECT_FALSE(t->is_on());
    EXPECT_FALSE(check->enabled()) << "the check mark follows the value";
    click(center);
    EXPECT_TRUE(t->is_on());
    EXPECT_EQ(heard, (std::vector{false, true}));

    t->set_is_on(true);  // no change: no notice
    // The quiet setter skips the listeners only: value and check mark still change, and heard
    // stays at two entries.
    t->set_is_on_without_notify(false);
    EXPECT_FALSE(t->is_on());
    EXPECT_FALSE(check->enabled());
    EXPECT_EQ(heard.size(), 2u);

    // The toggle is off at this point, so a click that got through would turn it on and add a
    // third entry.
    t->interactable = false;
    click(center);
    EXPECT_FALSE(t->is_on());
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(UiTest, InstantiatedControlsKeepListenersAndPointAtTheirOwnParts) {
    int clicks = 0;
    // Nothing is added to the canvas; loading is needed to have a scene for the template and a
    // canvas to put the copy under.
    load([](gh::Scene&, gh::SceneObject&) {});
    auto& tmpl = e.scene()->create_template("Row");
    tmpl.add<gh::UiRect>().size = {200, 100};
    tmpl.add<gh::Image>();
    tmpl.add<gh::Button>().on_click.add_listener([&clicks] { ++clicks; });
    auto& t = tmpl.add<gh::Toggle>();
    auto& check = e.scene()->create("Check", &tmpl);
    check.add<gh::Image>();
    // Both references point inside the template: one at a child's image, the other at the image on
    // the template object itself.
    t.graphic = check.get_ref<gh::Image>();
    t.target_graphic = tmpl.get_ref<gh::Image>();

    auto& copy = e.instantiate(tmpl, e.scene()->find("Canvas"));
    auto* ct = copy.get<gh::Toggle>();
    // References to parts of the template must be redirected to the matching parts of the copy.
    // Otherwise every row made from it would switch the template's check mark.
    EXPECT_EQ(ct->graphic.get(), copy.find_child("Check")->get<gh::Image>());
    EXPECT_EQ(ct->target_graphic.get(), copy.get<gh::Image>());
    copy.get<gh::Button>()->click();
    // The listener came along with the copy, so clicking the copy raises the same counter.
    EXPECT_EQ(clicks, 1);
    ct->set_is_on(false);
    EXPECT_TRUE(check.get<gh::Image>()->enabled()) << "the template's check mark is untouched";
}

// Layout: one rect under the canvas, at the reference size and two others.
struct LayoutCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    Vec2 screen;
    // The anchor is a point of the parent and the pivot a point of the rect, both as fractions
    // from the bottom left. The offset leads from anchor to pivot with y up, and like the size it
    // is in reference units, which the canvas scale turns into pixels.
    Vec2 anchor, pivot, offset, size;
    // In pixels, with y measured down from the top of the screen.
    gh::Rect expected;
};

class LayoutTest : public UiTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, RectFollowsAnchorPivotAndScreen) {
    const LayoutCase& c = GetParam();
    // Set before loading, so the canvas is built for this size from the start.
    e.set_screen_size(c.screen);
    load([&](gh::Scene& s, gh::SceneObject& canvas) {
        auto& r = s.create("R", &canvas).add<gh::UiRect>();
        r.anchor = c.anchor;
        r.pivot = c.pivot;
        r.offset = c.offset;
        r.size = c.size;
    });
    gh::Rect got = find("R").get<gh::UiRect>()->screen_rect();
    EXPECT_NEAR(got.min.x, c.expected.min.x, 1e-3);
    EXPECT_NEAR(got.min.y, c.expected.min.y, 1e-3);
    EXPECT_NEAR(got.max.x, c.expected.max.x, 1e-3);
    EXPECT_NEAR(got.max.y, c.expected.max.y, 1e-3);
}

// kDouble doubles every distance. kWide has the reference height and only more width, so its scale
// stays 1 and a rect anchored at the right moves with the edge: its right side is at 1920 - 10 =
// 1910.
const Vec2 kRef{1280, 720}, kDouble{2560, 1440}, kWide{1920, 720};
const Vec2 kMid{0.5f}, kTopRight{1, 1}, kBottomLeft{0, 0};

// Example, BottomLeftDouble: the scale is 2, so the offset of 10 becomes 20 pixels and the size
// 400 by 200. The bottom edge is at 1440 - 20 = 1420, the top at 1420 - 200 = 1220, and x runs
// from 20 to 420.
INSTANTIATE_TEST_SUITE_P(
    Screens, LayoutTest,
    ::testing::Values(
        LayoutCase{"CenteredRef", kRef, kMid, kMid, {0, 0}, {100, 50}, {{590, 335}, {690, 385}}},
        LayoutCase{
            "CenteredDouble", kDouble, kMid, kMid, {0, 0}, {100, 50}, {{1180, 670}, {1380, 770}}},
        LayoutCase{"OffsetIsYUp", kRef, kMid, kMid, {10, 20}, {100, 50}, {{600, 315}, {700, 365}}},
        LayoutCase{"TopRightRef",
                   kRef,
                   kTopRight,
                   kTopRight,
                   {-10, -20},
                   {100, 50},
                   {{1170, 20}, {1270, 70}}},
        LayoutCase{"TopRightDouble",
                   kDouble,
                   kTopRight,
                   kTopRight,
                   {-10, -20},
                   {100, 50},
                   {{2340, 40}, {2540, 140}}},
        LayoutCase{"TopRightWideKeepsToTheEdge",
                   kWide,
                   kTopRight,
                   kTopRight,
                   {-10, -20},
                   {100, 50},
                   {{1810, 20}, {1910, 70}}},
        LayoutCase{"BottomLeftRef",
                   kRef,
                   kBottomLeft,
                   kBottomLeft,
                   {10, 10},
                   {200, 100},
                   {{10, 610}, {210, 710}}},
        LayoutCase{"BottomLeftDouble",
                   kDouble,
                   kBottomLeft,
                   kBottomLeft,
                   {10, 10},
                   {200, 100},
                   {{20, 1220}, {420, 1420}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, NestedStretchedAndScaledRects) {
    for (Vec2 screen : {kRef, kDouble}) {
        SCOPED_TRACE(screen.x);
        // The expected rects are written for the reference size; at double size each coordinate is
        // multiplied by 2.
        const float s = screen.x / kRef.x;
        // Each size gets its own engine, so the fixture's engine and load are not used here.
        gh::Engine fresh;
        fresh.set_screen_size(screen);
        fresh.register_scene("t", [](gh::Scene& sc) {
            auto& c = sc.create("Canvas");
            c.add<gh::Canvas>();
            auto& corner = sc.create("Corner", &c).add<gh::UiRect>();
            corner.anchor = corner.pivot = {1, 1};
            corner.offset = {-10, -20};
            corner.size = {100, 50};
            // Anchored to the corner element, not to the screen. The corner covers 1170 to 1270 by
            // 20 to 70, so a 20 by 10 dot at its bottom left covers 1170 to 1190 by 60 to 70.
            auto& dot = sc.create("Dot", &corner.object()).add<gh::UiRect>();
            dot.anchor = dot.pivot = {0, 0};
            dot.size = {20, 10};
            // Stretches over the whole parent less 10 units on each side, which gives 10 to 1270
            // by 10 to 710.
            sc.create("Cover", &c).add<gh::UiRect>().fill_parent(10);
            auto& big = sc.create("Big", &c);
            big.add<gh::UiRect>().size = {100, 50};
            // Local scale works around the pivot, here the middle, so the 100 by 50 rect becomes
            // 200 by 100 and its centre stays at (640, 360).
            big.set_local_scale({2, 2, 1});
        });
        fresh.load_scene("t");
        auto rect = [&](const char* n) { return gh::screen_rect_of(*fresh.scene()->find(n)); };
        auto expect = [&](const char* n, gh::Rect want) {
            gh::Rect got = rect(n);
            SCOPED_TRACE(n);
            EXPECT_NEAR(got.min.x, want.min.x * s, 1e-3);
            EXPECT_NEAR(got.min.y, want.min.y * s, 1e-3);
            EXPECT_NEAR(got.max.x, want.max.x * s, 1e-3);
            EXPECT_NEAR(got.max.y, want.max.y * s, 1e-3);
        };
        expect("Dot", {{1170, 60}, {1190, 70}});  // the corner's bottom left
        expect("Cover", {{10, 10}, {1270, 710}});
        expect("Big", {{540, 310}, {740, 410}});
        EXPECT_NEAR(fresh.scene()->find("Big")->get<gh::UiRect>()->screen_center().x, 640 * s,
                    1e-3);
    }
}

// A canvas with a narrow layout: on a screen narrower than its aspect rule, elements with a
// NarrowRect take that placement and the scale keeps the narrow area on screen; a NarrowRect
// that fits shrinks a wide element, children and text alike, to the width.
TEST(NarrowLayoutTest, NarrowScreensTakeTheNarrowPlacementAndFitTheWidth) {
    struct Case {
        Vec2 screen;
        bool narrow;
        float scale;
        // Expected rects in pixels, with the canvas scale and any shrinking already applied.
        gh::Rect corner, wide, wide_child;
        // How far the wide element and its child are shrunk, apart from the canvas scale; 1 means
        // not at all.
        float fit;
    };
    const Case cases[] = {
        // Wide screens keep the wide layout: the corner at the top right, nothing shrinks.
        {{1280, 720},
         false,
         1,
         {{1170, 20}, {1270, 70}},
         {{140, 310}, {1140, 410}},
         {{140, 310}, {240, 360}},
         1},
        {{1024, 768},
         false,
         0.8f,
         {{936, 16}, {1016, 56}},
         {{112, 344}, {912, 424}},
         {{112, 344}, {192, 384}},
         1},
        // Portrait: by the short side, the corner at the top left, the wide one fits 720 - 20.
        {{720, 1280},
         true,
         1,
         {{10, 20}, {110, 70}},
         {{10, 605}, {710, 675}},
         {{10, 605}, {80, 640}},
         0.7f},
        {{1080, 1920},
         true,
         1.5f,
         {{15, 30}, {165, 105}},
         {{15, 907.5f}, {1065, 1012.5f}},
         {{15, 907.5f}, {120, 960}},
         0.7f},
        // Square: the narrow area is 720 x 720, so the short side sets the scale.
        {{800, 800},
         true,
         800.0f / 720,
         {{11.1111f, 22.2222f}, {122.222f, 77.7778f}},
         {{11.1111f, 361.111f}, {788.889f, 438.889f}},
         {{11.1111f, 361.111f}, {88.8889f, 400}},
         0.7f},
    };
    // Example, 1080 x 1920: the scale is 1080 / 720 = 1.5. The wide element may take 720 - 2 * 10
    // = 700 of its 1000 units, a fit of 0.7, so it is 1000 * 0.7 * 1.5 = 1050 pixels wide, from 15
    // to 1065. Its child shrinks alike, to 100 * 0.7 * 1.5 = 105 pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y)));
        gh::Engine e;
        e.set_screen_size(c.screen);
        e.register_scene("t", [](gh::Scene& sc) {
            auto& root = sc.create("Canvas");
            root.add<gh::Canvas>().narrow_layout = {720, 720};
            auto& corner = sc.create("Corner", &root).add<gh::UiRect>();
            corner.anchor = corner.pivot = {1, 1};
            corner.offset = {-10, -20};
            corner.size = {100, 50};
            gh::NarrowRect& n = gh::narrow_rect(corner.object());
            EXPECT_EQ(n.size, corner.size);  // starts as the wide placement
            n.anchor = n.pivot = {0, 1};
            n.offset = {10, -20};
            auto& wide = sc.create("Wide", &root).add<gh::UiRect>();
            wide.size = {1000, 100};
            // The margin is kept free on both sides. The corner element sets none, so its own fit
            // stays 1 on every screen.
            gh::narrow_rect(wide.object()).fit_margin = 10;
            auto& child = sc.create("Child", &wide.object()).add<gh::UiRect>();
            child.anchor = child.pivot = {0, 1};
            child.size = {100, 50};
            child.object().add<gh::Label>().font_size = 20;
        });
        e.load_scene("t");
        gh::Scene& s = *e.scene();
        const gh::Canvas& canvas = *s.find("Canvas")->get<gh::Canvas>();
        EXPECT_EQ(canvas.narrow(), c.narrow);
        EXPECT_NEAR(canvas.scale_factor(), c.scale, 1e-4);
        for (auto [name, want] : {std::pair{"Corner", c.corner}, std::pair{"Wide", c.wide},
                                  std::pair{"Child", c.wide_child}}) {
            const gh::Rect got = gh::screen_rect_of(*s.find(name));
            SCOPED_TRACE(name);
            EXPECT_NEAR(got.min.x, want.min.x, 1e-2);
            EXPECT_NEAR(got.min.y, want.min.y, 1e-2);
            EXPECT_NEAR(got.max.x, want.max.x, 1e-2);
            EXPECT_NEAR(got.max.y, want.max.y, 1e-2);
        }
        // The child has no NarrowRect; it takes its fit from the wide element above it.
        EXPECT_NEAR(gh::narrow_fit_of(*s.find("Child")), c.fit, 1e-4);
        EXPECT_NEAR(gh::narrow_fit_of(*s.find("Corner")), 1, 1e-6);
        // The narrow placement is switched off with its component.
        s.find("Corner")->get<gh::NarrowRect>()->set_enabled(false);
        // The corner falls back to its place at the top right, for example 1080 - 10 * 1.5 = 1065.
        // On the wide screens it was there already.
        EXPECT_NEAR(gh::screen_rect_of(*s.find("Corner")).max.x, c.screen.x - 10 * c.scale, 1e-2);
    }
}

TEST(UiEventTest, ListenerMayClearListenersWhileCalled) {
    gh::UiEvent<int> ev;
    int sum = 0;
    ev.add_listener([&](int v) {
        sum += v;
        // Clears the list while invoke is going through it, and with it the very listener that is
        // running, so invoke must not depend on the list staying as it was.
        ev.remove_all_listeners();
    });
    ev.add_listener([&](int v) { sum += 10 * v; });
    ev.add_listener(nullptr);  // ignored
    // The first listener adds 1 and the second 10, which makes 11. The second invoke finds no
    // listeners, so the sum stays there.
    ev.invoke(1);
    EXPECT_EQ(sum, 11) << "this call still reaches every listener it started with";
    ev.invoke(1);
    EXPECT_EQ(sum, 11);
    EXPECT_EQ(ev.listener_count(), 0u);
}

}  // namespace

// A click listener that throws is logged and disables its button; the listeners after it still
// run, and the disabled button takes no more clicks.
TEST_F(UiTest, AThrowingClickListenerDisablesItsButtonAndTheOthersStillRun) {
    int clicks = 0;
    std::vector<int> heard;
    load([&](gh::Scene&, gh::SceneObject& c) { button(c, "B", {0, 0}, {200, 100}, &clicks); });
    auto* b = find("B").get<gh::Button>();
    b->on_click.add_listener([&] { heard.push_back(1); });
    // Sits between two recording listeners, so that heard shows whether the call went on after the
    // throw.
    b->on_click.add_listener([] { throw std::runtime_error("listener"); });
    b->on_click.add_listener([&] { heard.push_back(3); });
    // The exception must be caught inside the engine; if it came out of frame it would end the
    // game loop.
    EXPECT_NO_THROW(click(center));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(heard, (std::vector<int>{1, 3}));
    EXPECT_FALSE(b->enabled());
    // The log may hold other lines as well, so each is searched for the message, which ends with
    // the exception's own text.
    bool logged = false;
    for (const std::string& l : e.log().lines())
        logged |= l.find("threw in an on_click listener: listener") != std::string::npos;
    EXPECT_TRUE(logged);
    click(center);
    EXPECT_EQ(clicks, 1);
}
