// The shown UI in draw order, from the scene's list of canvases, against a walk of every object:
// the same objects in the same order through hiding, destroying, moving and switching canvases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace {

using gh::Canvas;
using gh::SceneObject;

// What the UI showed when it walked every object for its canvases.
gh::Canvas* enabled_canvas(const SceneObject& o) {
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
void find_canvases(SceneObject& o, std::vector<std::pair<Canvas*, SceneObject*>>& out) {
    if (!o.active_self() || o.destroyed()) return;
    if (Canvas* c = enabled_canvas(o)) {
        out.emplace_back(c, &o);
        return;
    }
    for (auto& ch : o.children())
        find_canvases(*ch, out);
}
std::vector<SceneObject*> walked_ui(gh::Scene& s) {
    std::vector<std::pair<Canvas*, SceneObject*>> canvases;
    for (auto& r : s.roots())
        find_canvases(*r, canvases);
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](auto& a, auto& b) { return a.first->sort_order < b.first->sort_order; });
    std::vector<SceneObject*> out;
    for (auto& [c, o] : canvases)
        collect_shown(*o, out);
    return out;
}

struct World {
    gh::Engine e{9};
    World() {
        e.register_scene("t", [](gh::Scene& s) {
            s.create("Outer").add<Canvas>();
            s.create("Inner", s.find("Outer")).add<Canvas>().sort_order = 2;
            s.create("Label", s.find("Inner"));
            s.create("Other").add<Canvas>();
            s.create("World");
        });
        e.load_scene("t");
        e.frame(1.0 / 60);
    }
    gh::Scene& s() { return *e.scene(); }
    SceneObject& find(const char* n) { return *s().find(n); }
    std::vector<SceneObject*> shown() { return s().system<gh::UiSystem>().shown_ui(); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto* o : shown())
            out.push_back(o->name());
        return out;
    }
};

using Names = std::vector<std::string>;

}  // namespace

TEST(CanvasOrder, TheRulesOfWhichCanvasIsOnTop) {
    World w;
    // A canvas under another belongs to the outer one's tree.
    EXPECT_EQ(w.names(), (Names{"Outer", "Inner", "Label", "Other"}));
    // With the outer one disabled, the inner one is a canvas of its own, above by its order.
    w.find("Outer").get<Canvas>()->set_enabled(false);
    EXPECT_EQ(w.names(), (Names{"Other", "Inner", "Label"}));
    // Hidden above it: nothing of it shows.
    w.find("Outer").set_active(false);
    EXPECT_EQ(w.names(), (Names{"Other"}));
    w.find("Outer").set_active(true);
    // Ties go by walk order: moved first in the walk, Other draws first.
    w.find("Inner").get<Canvas>()->sort_order = 0;
    EXPECT_EQ(w.names(), (Names{"Inner", "Label", "Other"}));
    w.find("Other").set_parent(&w.find("World"));
    w.find("World").set_parent(&w.find("Outer"));
    EXPECT_EQ(w.names(), (Names{"Inner", "Label", "Other"}));
    // A second canvas on the object, enabled while the first is not, still makes it a canvas.
    w.find("Outer").add<Canvas>().sort_order = 5;
    EXPECT_EQ(w.names(), (Names{"Outer", "Inner", "Label", "World", "Other"}));
    // Destroyed: gone from the picture at once, though removed at the end of the frame.
    w.e.destroy(w.find("Inner"));
    EXPECT_EQ(w.names(), (Names{"Outer", "World", "Other"}));
    // Nor does a canvas moved under an object already destroyed.
    SceneObject& dying = w.s().create("Dying");
    w.e.destroy(dying);
    SceneObject& late = w.s().create("Late");
    late.add<Canvas>();
    late.set_parent(&dying);
    EXPECT_EQ(w.names(), (Names{"Outer", "World", "Other"}));
    EXPECT_EQ(w.shown(), walked_ui(w.s()));
}

TEST(CanvasOrder, ARandomRunOfChangesShowsWhatTheWalkShows) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        World w;
        std::mt19937 rng(seed);
        SceneObject& tmpl = w.s().create_template("Panel");
        tmpl.add<Canvas>();
        w.s().create("PanelChild", &tmpl);
        for (int step = 0; step < 300 && !::testing::Test::HasFailure(); ++step) {
            std::vector<SceneObject*> all = w.s().find_all("Outer");
            for (auto* n : {"Inner", "Label", "Other", "World", "Panel", "PanelChild", "Made"})
                for (auto* o : w.s().find_all(n))
                    if (!o->destroyed()) all.push_back(o);
            if (all.empty()) break;
            SceneObject* o = all[rng() % all.size()];
            SceneObject* p = all[rng() % all.size()];
            switch (rng() % 9) {
                case 0:
                    o->set_active(!o->active_self());
                    break;
                case 1:
                    if (auto* c = o->get<Canvas>()) c->set_enabled(!c->enabled());
                    break;
                case 2:
                    o->add<Canvas>().sort_order = int(rng() % 3);
                    break;
                case 3:
                    o->set_parent(rng() % 4 ? p : nullptr);
                    break;
                case 4:
                    w.e.instantiate(tmpl, rng() % 2 ? o : nullptr);
                    break;
                case 5:
                    if (rng() % 3 == 0) w.e.destroy(*o);
                    break;
                case 6:
                    if (auto* c = o->get<Canvas>(); c && rng() % 3 == 0) w.e.destroy(*c);
                    break;
                case 7:
                    w.s().create("Made", rng() % 2 ? o : nullptr);
                    break;
                default:
                    w.e.frame(1.0 / 60);
                    break;
            }
            ASSERT_EQ(w.shown(), walked_ui(w.s())) << "step " << step;
        }
    }
}
