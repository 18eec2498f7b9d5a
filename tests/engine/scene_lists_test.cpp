// The scene's kept lists of components by type (Scene::all) against a plain walk of every object
// (Scene::all_by_walk): the same components in the same order through everything that changes
// a scene's trees.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

using namespace gh;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// A common base for Ball and Crate but not Mark, so that asking for Drawn tests a list that mixes
// concrete types.
struct Drawn : Component {};
struct Ball : Behaviour<Ball, Drawn> {};
struct Crate : Behaviour<Crate, Drawn> {};
struct Mark : Behaviour<Mark> {};
// Adds a Ball to its object when it wakes: a component that joins from inside a hook.
struct Spawner : Behaviour<Spawner> {
    void awake() override { object().add<Ball>(); }
};
// Its copy throws: an instantiate that leaves nothing behind.
struct Brittle : Behaviour<Brittle> {
    // Throws when the component is copied, so a template holding one can't be instantiated.
    std::shared_ptr<Component> clone() const override { throw std::runtime_error("no copy"); }
};

// An engine whose "main" scene holds a small known tree: A with a Ball, B under A with a Mark and
// a Crate, then C with a Ball. The cases count from its two Balls and one Crate.
struct World {
    Engine engine{5};
    // Run at the end of building "next". It does nothing by default, so the builder can call it
    // without a test, and a case replaces it before the load.
    std::function<void(Scene&)> build_next = [](Scene&) {};
    World() {
        engine.register_scene("main", [](Scene& s) {
            SceneObject& a = s.create("A");
            a.add<Ball>();
            SceneObject& b = s.create("B", &a);
            b.add<Mark>();
            b.add<Crate>();
            s.create("C").add<Ball>();
        });
        engine.register_scene("next", [this](Scene& s) {
            s.create("N").add<Crate>();
            build_next(s);
        });
        engine.load_scene("main");
        check("the first lists");  // made now: what follows changes kept lists
    }
    Scene& scene() { return *engine.scene(); }
    // The name must exist in the current scene, as the result is dereferenced unchecked.
    SceneObject& find(const char* name) { return *scene().find(name); }
    void frame() { engine.frame(kFrame); }

    // Every type asked both ways, named in the failure.
    void check(const std::string& step) {
        SCOPED_TRACE(step);
        Scene& s = scene();
        // Vector equality compares the pointers position by position, so a right set of components
        // in the wrong order fails too.
        EXPECT_EQ(s.all<Ball>(), s.all_by_walk<Ball>());
        EXPECT_EQ(s.all<Crate>(), s.all_by_walk<Crate>());
        EXPECT_EQ(s.all<Drawn>(), s.all_by_walk<Drawn>());
        EXPECT_EQ(s.all<Mark>(), s.all_by_walk<Mark>());
        EXPECT_EQ(s.all<Component>(), s.all_by_walk<Component>());
    }
    size_t balls() { return scene().all<Ball>().size(); }
};

struct Case {
    const char* name;
    std::function<void(World&)> steps;  // changes the scene; `check` runs after
};

const std::vector<Case> kCases = {
    {"a component added to an earlier object sits before the later objects' ones",
     [](World& w) {
         // The walk now gives A's two Balls, B's, then C's. A list that merely appended new
         // components would put C's before them.
         w.find("A").add<Ball>();
         w.find("B").add<Ball>();
         EXPECT_EQ(w.balls(), 4u);
     }},
    {"an object made under an earlier parent sits before the later roots",
     [](World& w) { w.scene().create("D", &w.find("A")).add<Crate>(); }},
    {"a destroyed object stays until the end of the frame",
     [](World& w) {
         // B goes with its parent A. The Ball on A is still counted until the frame ends, and then
         // C's is the one left.
         w.engine.destroy(w.find("A"));
         w.check("destroyed, not yet removed");
         EXPECT_EQ(w.balls(), 2u);
         w.frame();
         EXPECT_EQ(w.balls(), 1u);
     }},
    {"a destroyed component is gone at once",
     [](World& w) {
         // Counted with no frame in between. The frame that follows lets the engine finish the
         // removal, and the closing check sees that this didn't upset the lists.
         w.engine.destroy(*w.find("C").get<Ball>());
         EXPECT_EQ(w.balls(), 1u);
         w.frame();
     }},
    {"a delayed destroy removes after its time",
     [](World& w) {
         // At 1/60 s a frame, one frame is 0.017 s and the object is still there; the five after
         // it bring the time to 0.1 s, well past 0.05.
         w.engine.destroy(w.find("C"), 0.05);
         w.frame();
         w.check("waiting");
         EXPECT_EQ(w.balls(), 2u);
         for (int i = 0; i < 5; ++i)
             w.frame();
         EXPECT_EQ(w.balls(), 1u);
     }},
    {"moving a later root under an earlier object moves its components up",
     [](World& w) {
         w.find("C").set_parent(&w.find("B"));
         w.check("under B");
         w.find("C").set_parent(nullptr);
         w.check("a root again, last");
         // C becomes the only root with A beneath it, so C's Ball now comes before A's, the
         // reverse of the order at the start.
         w.find("A").set_parent(&w.find("C"));
         EXPECT_EQ(w.scene().all<Ball>().front(), w.find("C").get<Ball>());
     }},
    {"hidden objects and disabled components stay listed, as the walk finds them",
     [](World& w) {
         // Hides B along with A, since B is its child.
         w.find("A").set_active(false);
         w.find("C").get<Ball>()->set_enabled(false);
         w.check("hidden");
         EXPECT_EQ(w.balls(), 2u);
         w.find("A").set_active(true);
         w.frame();
     }},
    {"copies of a template are listed, the template never",
     [](World& w) {
         SceneObject& t = w.scene().create_template("T");
         t.add<Ball>();
         w.scene().create("TChild", &t).add<Crate>();
         w.check("a template alone");
         EXPECT_EQ(w.balls(), 2u);
         // One copy goes under an existing object and one becomes a root. Each brings a Ball, so 2
         // + 2 = 4, and the template's own Ball isn't counted.
         w.engine.instantiate(t, &w.find("A"));
         w.engine.instantiate(t);
         EXPECT_EQ(w.balls(), 4u);
     }},
    {"a tree moved into a template leaves the lists and comes back when moved out",
     [](World& w) {
         SceneObject& t = w.scene().create_template("T");
         SceneObject& b = w.find("B");
         // B holds the scene's one Crate, so this must leave the Crate list empty.
         b.set_parent(&t);
         w.check("in the template");
         EXPECT_TRUE(w.scene().all<Crate>().empty());
         b.set_parent(&w.find("C"));
         EXPECT_EQ(w.scene().all<Crate>().size(), 1u);
         w.check("back under C");
         t.set_parent(&w.find("A"));  // the template itself joins the scene
     }},
    {"a component a hook adds is listed",
     [](World& w) {
         w.scene().create("S").add<Spawner>();
         // Counted straight after the add, with no frame run: the Ball comes from the Spawner's
         // awake(), and the list must already have it.
         EXPECT_EQ(w.balls(), 3u);
     }},
    {"a copy that throws leaves nothing listed",
     [](World& w) {
         SceneObject& t = w.scene().create_template("T");
         t.add<Ball>();
         // Added after the Ball, so the template has a component that can be copied as well as one
         // that can't. The count must stay at the scene's own two.
         t.add<Brittle>();
         EXPECT_THROW(w.engine.instantiate(t), std::runtime_error);
         EXPECT_EQ(w.balls(), 2u);
         w.frame();
     }},
    {"a scene switch lists the new scene and the kept tree in its place",
     [](World& w) {
         // B is not a root: keeping it carries its parent A across as well, which is why A's Ball
         // is counted in the next scene while C's is gone.
         w.engine.keep_across_loads(w.find("B"));
         w.build_next = [](Scene& s) { s.create("M").add<Ball>(); };
         w.engine.load_scene("next");
         w.frame();
         ASSERT_EQ(w.scene().name(), "next");
         w.check("in the next scene");
         EXPECT_EQ(w.scene().all<Crate>().size(), 2u);  // N's and the kept B's
         EXPECT_EQ(w.balls(), 2u);                      // M's and the kept A's
     }},
};

}  // namespace

TEST(SceneLists, EachChangeKeepsTheWalksAnswer) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, so the counts start from the same tree.
        World w;
        c.steps(w);
        w.check("at the end");
    }
}

// Many changes in a row, of every kind, checked after each one and after each frame.
TEST(SceneLists, ARandomRunOfChangesKeepsTheWalksAnswer) {
    // Fixed seeds make the generator repeat its numbers, and the seed, step and operation in the
    // trace say where a run went wrong.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        World w;
        std::mt19937 rng(seed);
        // Templates belong to their scene: each scene loaded gets one.
        SceneObject* tmpl = nullptr;
        // Also called after a scene switch, because tmpl would otherwise point at the template of
        // the scene left behind.
        auto make_template = [&] {
            tmpl = &w.scene().create_template("T");
            tmpl->add<Crate>();
            w.scene().create("TC", tmpl).add<Ball>();
        };
        make_template();
        auto pick = [&]() -> SceneObject* {
            // Goes through components, so an object without any can't be picked and one with
            // several is picked more often.
            auto all = w.scene().all_by_walk<Component>();
            std::vector<SceneObject*> objs;
            // Destroyed objects stay in the walk until the end of the frame, so they are passed
            // over here.
            for (auto* c : all)
                if (c->owner() && !c->owner()->destroyed()) objs.push_back(c->owner());
            if (objs.empty()) return nullptr;
            return objs[rng() % objs.size()];
        };
        // The first failure stops the steps, here and for the later seeds, as one wrong list would
        // fail the checks that follow it too.
        for (int step = 0; step < 300 && !::testing::Test::HasFailure(); ++step) {
            // The two picks are independent, so p can be o itself or lie beneath it, and the moves
            // below then ask for an impossible parent as well.
            SceneObject* o = pick();
            SceneObject* p = pick();
            const int op = int(rng() % 12);
            if (!o) {
                // Refills an empty scene, so that later steps have something to pick.
                w.scene().create("R").add<Ball>();
            } else if (op == 0) {
                w.scene().create("N", rng() % 2 ? o : nullptr).add<Mark>();
            } else if (op == 1) {
                o->add<Ball>();
            } else if (op == 2) {
                // The delay of 0.03 s lasts about two frames, so other changes can hit an object
                // that is already due to go.
                w.engine.destroy(*o, rng() % 2 ? 0.0 : 0.03);
            } else if (op == 3) {
                if (auto* c = o->get<Drawn>()) w.engine.destroy(*c);
            } else if (op == 4) {
                // Three times in four the new parent is p; otherwise the object becomes a root.
                o->set_parent(rng() % 4 ? p : nullptr, rng() % 2);
            } else if (op == 5) {
                o->set_active(!o->active_self());
            } else if (op == 6) {
                w.engine.instantiate(*tmpl, rng() % 2 ? o : nullptr);
            } else if (op == 7) {
                o->set_parent(tmpl);  // into the template, and a copy of what it holds now
                // p was picked before o moved, so it may be o or sit under it, and the copy is
                // then made inside the very template it copies.
                w.engine.instantiate(*tmpl, p && !p->destroyed() ? p : nullptr);
            } else if (op == 8) {
                w.frame();
            } else if (op == 9) {
                if (auto* c = o->get<Component>()) c->set_enabled(!c->enabled());
            } else if (op == 10 && rng() % 8 == 0) {
                // Reached for one value in twelve and then one time in eight, about three times in
                // 300 steps. The other times op 10 falls through to adding a Crate, like op 11.
                w.engine.keep_across_loads(*o);
                w.engine.load_scene(rng() % 2 ? "next" : "main");
                w.frame();
                // The switch is complete after the frame above, so this template belongs to the
                // scene the next steps work on.
                make_template();
            } else {
                o->add<Crate>();
            }
            w.check("step " + std::to_string(step) + ", change " + std::to_string(op));
        }
        // A last frame removes objects destroyed during the final steps, and the lists are
        // compared once more after that.
        w.frame();
        w.check("after the last frame");
    }
}
