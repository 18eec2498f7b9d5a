// Moving objects between templates, scenes and parents, starts made inside the fixed step's start
// pass, and scene switches whose hooks or builders misbehave.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

using namespace gh;

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct World {
    Engine engine{3};
    std::function<void(Scene&)> build = [](Scene&) {};
    World() {
        engine.register_scene("main", [this](Scene& s) { build(s); });
        engine.register_scene("next", [](Scene&) {});
        engine.load_scene("main");
    }
    Scene& scene() { return *engine.scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.frame(kFrame);
    }
    bool logged(const std::string& part) {
        for (auto& l : engine.log().lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

struct Probe : Behaviour<Probe> {
    int awakes = 0, enables = 0, disables = 0, starts = 0, updates = 0, destroys = 0;
    std::function<void(Probe&)> on_started, on_disabled;
    void awake() override { ++awakes; }
    void on_enable() override { ++enables; }
    void on_disable() override {
        ++disables;
        if (on_disabled) on_disabled(*this);
    }
    void start() override {
        ++starts;
        if (on_started) on_started(*this);
    }
    void update() override { ++updates; }
    void on_destroy() override { ++destroys; }
};

}  // namespace

// An object taken out of a template is a template of its own: it lives on, inert, and copies of
// it are whole.
TEST(Reparent, OutOfATemplateWithNoParentItStaysATemplate) {
    World w;
    SceneObject& tmpl = w.scene().create_template("t");
    SceneObject& child = w.scene().create("child", &tmpl);
    child.add<Probe>();
    std::weak_ptr<SceneObject> alive = child.weak_from_this();
    child.set_parent(nullptr);
    ASSERT_FALSE(alive.expired());
    EXPECT_EQ(child.scene(), nullptr);
    EXPECT_EQ(w.scene().find("child"), nullptr);
    w.frames(3);
    EXPECT_EQ(child.get<Probe>()->awakes, 0);
    SceneObject& copy = w.engine.instantiate(child);
    w.frames(2);
    EXPECT_EQ(copy.get<Probe>()->starts, 1);
    EXPECT_EQ(copy.get<Probe>()->updates, 2);
}

// Every move lists a component once in the scene it ends up in, and only there: updates count
// frames exactly.
TEST(Reparent, MovesBetweenTemplatesScenesAndParentsKeepThePassesRight) {
    struct Case {
        const char* what;
        // Makes the probe's object, moves it, and says whether it should now run.
        std::function<Probe&(World&)> setup;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"a new object moved under a kept object",
         [](World& w) -> Probe& {
             SceneObject& kept = w.scene().create("kept");
             kept.add<Probe>();
             w.engine.keep_across_loads(kept);
             w.engine.load_scene("next");
             w.frames(1);
             SceneObject& o = w.scene().create("o");
             Probe& p = o.add<Probe>();
             o.set_parent(&kept);
             return p;
         },
         true},
        {"a component added to a kept object while it leaves the old scene",
         [](World& w) -> Probe& {
             SceneObject& kept = w.scene().create("kept");
             Probe& host = kept.add<Probe>();
             Probe* made = nullptr;
             host.on_disabled = [&made](Probe& h) {
                 if (!made) made = &h.object().add<Probe>();
             };
             w.engine.keep_across_loads(kept);
             w.engine.load_scene("next");
             w.frames(1);
             return *made;
         },
         true},
        {"a live object moved under a template",
         [](World& w) -> Probe& {
             SceneObject& tmpl = w.scene().create_template("t");
             SceneObject& o = w.scene().create("o");
             Probe& p = o.add<Probe>();
             w.frames(1);
             o.set_parent(&tmpl);
             return p;
         },
         false},
        {"a template's child moved under a live object",
         [](World& w) -> Probe& {
             SceneObject& tmpl = w.scene().create_template("t");
             SceneObject& live = w.scene().create("live");
             SceneObject& o = w.scene().create("o", &tmpl);
             Probe& p = o.add<Probe>();
             o.set_parent(&live);
             return p;
         },
         true},
        {"a child made under a hidden parent moved under a shown one",
         [](World& w) -> Probe& {
             SceneObject& hidden = w.scene().create("hidden");
             hidden.set_active(false);
             SceneObject& shown = w.scene().create("shown");
             SceneObject& o = w.scene().create("o", &hidden);
             Probe& p = o.add<Probe>();
             w.frames(1);
             o.set_parent(&shown);
             return p;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        Probe& p = c.setup(w);
        const int before = p.updates;
        w.frames(10);
        EXPECT_EQ(p.updates - before, c.runs ? 10 : 0);
        EXPECT_EQ(p.awakes, c.runs ? 1 : p.awakes);
        EXPECT_EQ(p.starts, c.runs ? 1 : p.starts);
        if (!c.runs) {
            EXPECT_EQ(p.enables, p.disables);
        }
    }
}

namespace {
// Stands in for physics: in each fixed step it notes whether every probe it would touch has
// started.
struct StartChecker : SceneSystem {
    explicit StartChecker(Scene& s) : scene(s) {}
    Scene& scene;
    int touched = 0, unstarted = 0;
    void fixed_step(double) override {
        for (auto* p : scene.all<Probe>()) {
            ++touched;
            if (!p->started()) ++unstarted;
        }
    }
};
struct MakesInFixed : Behaviour<MakesInFixed> {
    bool made = false;
    void fixed_update() override {
        if (made) return;
        made = true;
        // Its start makes another: both start before the step's contacts.
        Probe& first = object().scene()->create("first").add<Probe>();
        first.on_started = [](Probe& p) { p.object().scene()->create("second").add<Probe>(); };
    }
};
}  // namespace

TEST(FixedStep, WhatStartsMakeStartsBeforeTheStepsContacts) {
    World w;
    StartChecker& checker = w.scene().system<StartChecker>();
    w.scene().create("maker").add<MakesInFixed>();
    w.frames(3);
    EXPECT_GT(checker.touched, 0);
    EXPECT_EQ(checker.unstarted, 0);
    ASSERT_NE(w.scene().find("second"), nullptr);
    EXPECT_EQ(w.scene().find("second")->get<Probe>()->starts, 1);
}

// A kept object whose on_disable destroys it during the switch is not kept: it goes, with its
// on_destroy, like the rest of the old scene.
TEST(SceneSwitch, AKeptObjectThatDestroysItselfOnTheWayOutGoes) {
    World w;
    SceneObject& kept = w.scene().create("kept");
    Probe& p = kept.add<Probe>();
    SceneObject& child = w.scene().create("child", &kept);
    Probe& cp = child.add<Probe>();
    p.on_disabled = [](Probe& self) { self.engine().destroy(self.object()); };
    w.engine.keep_across_loads(kept);
    std::weak_ptr<SceneObject> gone = kept.weak_from_this();
    auto probe = std::static_pointer_cast<Probe>(p.shared_from_this());
    auto child_probe = std::static_pointer_cast<Probe>(cp.shared_from_this());
    w.frames(2);
    w.engine.load_scene("next");
    w.frames(2);
    EXPECT_EQ(w.scene().name(), "next");
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(probe->destroys, 1);
    EXPECT_EQ(child_probe->destroys, 1);
    EXPECT_EQ(probe->disables, 1);
}

// A builder that throws during a load at the end of a frame is logged; the game stays where it is.
TEST(SceneSwitch, ABuilderThatThrowsLeavesTheGameInItsScene) {
    World w;
    w.engine.register_scene("broken", [](Scene& s) {
        s.create("half");
        throw std::runtime_error("no such level");
    });
    Probe& p = w.scene().create("o").add<Probe>();
    w.frames(1);
    w.engine.load_scene("broken");
    EXPECT_NO_THROW(w.frames(2));
    EXPECT_EQ(w.scene().name(), "main");
    EXPECT_TRUE(w.logged("Scene \"broken\" couldn't be loaded: no such level"));
    EXPECT_EQ(p.updates, 3);
}

namespace {
struct Made {
    int n = 0;
};
struct Looked {};
}  // namespace

// A background load may make a service while the main thread looks services up each frame
// (ThreadSanitizer checks this in CI). The service made is the one kept.
TEST(Services, ABackgroundLoadMayMakeAServiceWhileTheMainThreadLooksThemUp) {
    Engine e;
    Made* made = nullptr;
    e.register_scene("main", [](Scene&) {});
    e.register_scene("loaded", [&made](Scene& s) {
        for (int i = 0; i < 200; ++i)
            s.engine().set_service(std::make_shared<Looked>());
        made = &s.engine().service_or<Made>([] { return std::make_shared<Made>(); });
    });
    e.load_scene("main");
    auto load = e.load_scene_async("loaded");
    while (!load->done()) {
        (void)e.service<Made>();
        (void)e.service<Looked>();
        e.frame(kFrame);
    }
    EXPECT_EQ(e.scene()->name(), "loaded");
    EXPECT_EQ(e.service<Made>(), made);
}
