// The engine's safety rules, one group each: what a copy takes, start before every other hook,
// passes that survive hostile hooks, sequences that end when they should, lifetimes, inert
// templates, the hierarchy, the exception rule and lookups by path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"

using namespace gh;

namespace {

// Time in these tests is counted in frames of this length: 60 of them make one second, and a
// single frame of 3 * kFrame holds three fixed steps.
constexpr double kFrame = 1.0 / 60.0;

// An engine with one registered scene, "main", whose content a test may choose. The registered
// callback holds this World's address, so a World must stay where it was constructed.
struct World {
    Engine engine{7};
    // Read when the scene is built, not when it is registered, so a test can assign it after
    // construction as long as that comes before load().
    std::function<void(Scene&)> build = [](Scene&) {};
    World() {
        engine.register_scene("main", [this](Scene& s) { build(s); });
    }
    Scene& load() {
        engine.load_scene("main");
        return *engine.scene();
    }
    // Asks the engine afresh each time, because a scene switch replaces the object that an earlier
    // load() returned.
    Scene& scene() { return *engine.scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.frame(kFrame);
    }
    // Matches a part of any line in the whole log, so a test can check the telling words without
    // the full message. The const_cast is there because log() is called from a const method.
    bool logged(const std::string& part) const {
        for (auto& l : const_cast<Engine&>(engine).log().lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// Each hook does what the test asks of it, and every hook it sees goes into a shared trace.
struct Hostile : Behaviour<Hostile> {
    // Shared on purpose. Copying a Hostile copies the pointer, so instances made from a template
    // write into the template's trace, and a test that keeps the pointer can read it after the
    // component is gone.
    std::shared_ptr<std::vector<std::string>> trace = std::make_shared<std::vector<std::string>>();
    std::string id = "h";
    std::function<void(Hostile&)> on_awake, on_start, on_update, on_fixed, on_late, on_destroyed,
        on_disabled;
    void note(const std::string& what) { trace->push_back(id + ":" + what); }
    // An empty std::function throws when called, so unset hooks are skipped. The component is
    // passed in because a hook copied along with a template must act on the copy, not on the one
    // it was set on.
    static void run(std::function<void(Hostile&)>& f, Hostile& h) {
        if (f) f(h);
    }
    // Like the other hooks here, it notes before it runs the test's function, so the trace has the
    // entry even when that function throws.
    void awake() override {
        note("awake");
        run(on_awake, *this);
    }
    void on_enable() override { note("enable"); }
    void on_disable() override {
        note("disable");
        run(on_disabled, *this);
    }
    void start() override {
        note("start");
        run(on_start, *this);
    }
    void update() override {
        note("update");
        run(on_update, *this);
    }
    void fixed_update() override {
        note("fixed");
        run(on_fixed, *this);
    }
    void late_update() override {
        note("late");
        run(on_late, *this);
    }
    // The exclamation mark records a contact that came before start, which StartFirst then counts
    // and expects to be zero.
    void on_trigger_enter(const Contact&) override { note(started() ? "contact" : "contact!"); }
    void on_destroy() override {
        note("destroy");
        run(on_destroyed, *this);
    }
    // Compares whole entries under the present id, so anything noted before the id was changed is
    // not counted.
    size_t count(const std::string& what) const {
        return size_t(std::count(trace->begin(), trace->end(), id + ":" + what));
    }
};

// A scene system standing in for physics: each fixed step it "touches" every Hostile, and it
// records which components left it.
struct Toucher : SceneSystem {
    explicit Toucher(Scene& s) : scene(s) {}
    Scene& scene;
    // Addresses for comparison only. The components may already be destroyed, so these pointers
    // must not be followed.
    std::vector<const Component*> left;
    std::function<void()> on_pointer;
    // The contact goes through call_hook with the hook's name, so a throw falls under the engine's
    // exception rule and the log can say "on_trigger_enter". Activity is checked just before each
    // call, so a component disabled earlier in the same pass is left out.
    void fixed_step(double) override {
        for (auto* c : scene.all<Component>())
            if (c->active_and_enabled())
                c->call_hook("on_trigger_enter", [c] { c->on_trigger_enter(Contact{}); });
    }
    bool pointer(const InputEvent&) override {
        if (on_pointer) on_pointer();
        return true;
    }
    void component_removed(Component& c) override { left.push_back(&c); }
    bool has_left(const Component* c) const {
        return std::find(left.begin(), left.end(), c) != left.end();
    }
};

// Registers its sequence and call as member pointers, not bound to one object. A defaulted copy
// does not run the constructor body below, so the registrations have to arrive through the copy of
// the base.
struct Counter : Behaviour<Counter> {
    int counter = 0;
    Counter() {
        register_sequence("twice", &Counter::twice);
        register_call("tick", &Counter::tick);
    }
    Counter(const Counter&) = default;
    void tick() { ++counter; }
    // The first increment happens inside start_sequence itself, since a sequence runs at once up
    // to its first wait. The second one comes a frame later.
    Seq twice() {
        ++counter;
        co_await next_frame();
        ++counter;
    }
    // Counts only after the wait, so an unchanged counter shows that the sequence was stopped or
    // never ran.
    Seq after(double s) {
        co_await wait(s);
        ++counter;
    }
};

// The id is set after add returns, so whatever the component notes during add stands under the
// default "h".
Hostile& hostile(Scene& s, const std::string& name, const std::string& id = "h") {
    auto& h = s.create(name).add<Hostile>();
    h.id = id;
    return h;
}

}  // namespace

// ---- A copy takes the field values and the registrations, never the life of the original ----

TEST(Copy, KeepsFieldsAndNamedSequencesAndCallsButNotWhatTheOriginalIsRunning) {
    World w;
    Scene& s = w.load();
    SceneObject& tmpl = s.create_template("crate");
    tmpl.add<Counter>().counter = 5;
    SceneObject& live = w.engine.instantiate(tmpl);
    Counter& original = *live.get<Counter>();
    // Both this sequence and the repeating call are due after 10 seconds, far beyond the two
    // frames run below. The original's counter therefore stays 5, and a copy of it must also begin
    // at 5.
    original.start_sequence(original.after(10));
    original.invoke_repeating("tick", 10, 1);

    // The template runs nothing, while the live object has a sequence and a call pending. A copy
    // of either must start out idle with the same fields.
    for (const SceneObject* from : {&tmpl, &live}) {
        SceneObject& copy = w.engine.instantiate(*from);
        Counter& c = *copy.get<Counter>();
        EXPECT_EQ(c.counter, 5);
        EXPECT_EQ(c.running_sequences(), 0u);
        EXPECT_FALSE(c.is_invoking("tick"));
        EXPECT_TRUE(c.start_sequence("twice"));
        EXPECT_EQ(c.counter, 6);
        EXPECT_TRUE(c.invoke_repeating("tick", 0, 0));
        w.frames(1);
        // 5 was copied and the first half of "twice" made it 6. The one frame adds the second
        // half, 7, and one "tick", 8; an interval of 0 must not fire more than once in a frame.
        EXPECT_EQ(c.counter, 8);
        EXPECT_EQ(c.owner(), &copy);
    }
    // Copying and running the copies must neither stop nor duplicate what the original has under
    // way.
    EXPECT_EQ(original.running_sequences(), 1u);
}

// ---- No hook of a component runs before its start ----

TEST(StartFirst, ObjectsMadeMidFrameStartBeforeTheirFirstFixedStepOrContact) {
    struct Case {
        const char* made_in;
        std::function<void(World&, SceneObject& tmpl)> arrange;
    };
    const std::vector<Case> cases = {
        {"an input event",
         [](World& w, SceneObject& tmpl) {
             // The copy is made while the next frame handles its input, ahead of that frame's
             // fixed steps, so its first contact could come before its start if nothing held it
             // back.
             w.scene().system<Toucher>().on_pointer = [&w, &tmpl] { w.engine.instantiate(tmpl); };
             w.engine.input().push({InputEvent::Type::PointerDown, {1, 1}, {}});
         }},
        {"a fixed update of the frame's first step",
         [](World& w, SceneObject& tmpl) {
             auto& maker = hostile(w.scene(), "maker", "m");
             // The maker gets three fixed updates in the long frame. The exchange returns the old
             // flag, so only the first of them makes a copy and the trace stays that of a single
             // object.
             maker.on_fixed = [&w, &tmpl, done = false](Hostile&) mutable {
                 if (!std::exchange(done, true)) w.engine.instantiate(tmpl);
             };
         }},
    };
    for (const Case& c : cases) {
        World w;
        Scene& s = w.load();
        s.system<Toucher>();
        SceneObject& tmpl = s.create_template("new");
        // The template itself notes nothing, so every entry in this shared trace comes from the
        // copy made during the frame.
        auto trace = tmpl.add<Hostile>().trace;
        w.frames(1);
        c.arrange(w, tmpl);
        w.engine.frame(3 * kFrame);  // three fixed steps in one frame
        // Awake, enable and start must be the first three entries. Entry 1, the enable, is not
        // compared. This is an ASSERT because the indexing below would otherwise run past the end.
        ASSERT_GE(trace->size(), 3u) << c.made_in;
        EXPECT_EQ((*trace)[0], "h:awake") << c.made_in;
        EXPECT_EQ((*trace)[2], "h:start") << c.made_in;
        EXPECT_EQ(std::count(trace->begin(), trace->end(), "h:contact!"), 0) << c.made_in;
        EXPECT_GE(std::count(trace->begin(), trace->end(), "h:contact"), 1) << c.made_in;
    }
}

// ---- Every pass survives hooks that change what it walks ----

TEST(HostileHooks, EachPassFinishesAndEveryComponentStillGetsItsHooks) {
    struct Case {
        const char* pass;
        // Arranges hostile hooks in a loaded world, runs what it needs and checks the outcome.
        std::function<void(World&)> run;
    };
    const std::vector<Case> cases = {
        {"scene switch: on_destroy makes many objects in the dying scene",
         [](World& w) {
             // Held by shared pointers and captured by value: the hook runs while the scene is
             // torn down, and the traces are read after the spawned components are gone.
             auto made = std::make_shared<std::vector<std::shared_ptr<std::vector<std::string>>>>();
             auto& h = hostile(w.scene(), "a");
             // Creating 64 objects makes the scene's contents grow during the teardown that walks
             // them. The spawned ones have no on_destroyed of their own, so the growth ends there,
             // and each must still get exactly one destroy.
             h.on_destroyed = [&w, made](Hostile& self) {
                 for (int i = 0; i < 64; ++i) {
                     auto& n = self.scene().create("spawn").add<Hostile>();
                     made->push_back(n.trace);
                 }
                 (void)w;
             };
             w.engine.load_scene("main");
             w.frames(1);
             ASSERT_EQ(made->size(), 64u);
             for (auto& t : *made)
                 EXPECT_EQ(std::count(t->begin(), t->end(), "h:destroy"), 1);
         }},
        {"component removal: on_destroy destroys a component elsewhere",
         [](World& w) {
             auto& victim = hostile(w.scene(), "victim", "v");
             auto& killer = hostile(w.scene(), "killer", "k");
             killer.on_destroyed = [&victim](Hostile& self) { self.engine().destroy(victim); };
             // The address, the trace and the object are taken now, because the victim reference
             // is no longer usable once the component has been removed.
             const Component* v = &victim;
             auto vtrace = victim.trace;
             SceneObject& vobj = victim.object();
             w.frames(1);
             // Only the killer component is destroyed. Its hook asks for the victim's destruction
             // in the middle of the removal pass, and that second removal must be complete within
             // the same single frame.
             w.engine.destroy(killer);
             w.frames(1);
             EXPECT_EQ(std::count(vtrace->begin(), vtrace->end(), "v:disable"), 1);
             EXPECT_EQ(std::count(vtrace->begin(), vtrace->end(), "v:destroy"), 1);
             EXPECT_TRUE(w.scene().system<Toucher>().has_left(v));
             EXPECT_TRUE(vobj.components().empty());
         }},
        {"object removal: on_destroy destroys a component of a living object",
         [](World& w) {
             auto& victim = hostile(w.scene(), "victim", "v");
             auto& killer = hostile(w.scene(), "killer", "k");
             killer.on_destroyed = [&victim](Hostile& self) { self.engine().destroy(victim); };
             const Component* v = &victim;
             auto vtrace = victim.trace;
             w.frames(1);
             // Here the killer's whole object goes while the victim's object lives on, so the
             // victim must leave as a single component, in the same frame.
             w.engine.destroy(killer.object());
             w.frames(1);
             EXPECT_EQ(std::count(vtrace->begin(), vtrace->end(), "v:destroy"), 1);
             EXPECT_TRUE(w.scene().system<Toucher>().has_left(v));
         }},
        {"object removal: on_destroy adds components and children to the dying object",
         [](World& w) {
             auto& h = hostile(w.scene(), "dying");
             auto added =
                 std::make_shared<std::vector<std::shared_ptr<std::vector<std::string>>>>();
             h.on_destroyed = [added](Hostile& self) {
                 if (self.id != "h") return;
                 // Sixteen components and one child join an object whose removal has already
                 // begun, 17 in all. Each must still receive its destroy once, and none may keep
                 // the object in the scene.
                 for (int i = 0; i < 16; ++i) {
                     auto& c = self.object().add<Hostile>();
                     c.id = "c";
                     added->push_back(c.trace);
                 }
                 auto& ch = self.scene().create("late child", &self.object()).add<Hostile>();
                 ch.id = "c";
                 added->push_back(ch.trace);
             };
             w.frames(1);
             w.engine.destroy(h.object());
             w.frames(1);
             ASSERT_EQ(added->size(), 17u);
             for (auto& t : *added)
                 EXPECT_EQ(std::count(t->begin(), t->end(), "c:destroy"), 1);
             EXPECT_EQ(w.scene().find("dying"), nullptr);
         }},
        {"sequence pass: an until() check starts and stops sequences",
         [](World& w) {
             auto& host = w.scene().create("host").add<Counter>();
             int resumed = 0;
             // A coroutine lambda reads its captures through the lambda object, so seq and the
             // locals it refers to must outlive the sequence. The check that none is running at
             // the end confirms this.
             auto seq = [&]() -> Seq {
                 // The check runs while the engine walks the sequences. It adds 32 to that list
                 // and then clears it, its own sequence included, so returning true must no longer
                 // resume anything.
                 co_await until([&] {
                     for (int i = 0; i < 32; ++i)
                         host.start_sequence(host.after(5));
                     host.stop_all_sequences();
                     return true;
                 });
                 ++resumed;
             };
             host.start_sequence(seq());
             // 0.01 s is shorter than one frame, so this would raise the counter within the three
             // frames had the check not stopped it too.
             host.start_sequence(host.after(0.01));
             w.frames(3);
             EXPECT_EQ(resumed, 0);  // it was stopped by its own check
             EXPECT_EQ(host.running_sequences(), 0u);
             EXPECT_EQ(host.counter, 0);
         }},
        {"background loads: a hook of the new scene starts another load",
         [](World& w) {
             // Built on the loader's thread, counted on the main one.
             auto builds = std::make_shared<std::atomic<int>>(0);
             auto switches = std::make_shared<int>(0);
             w.engine.register_scene("next", [builds, switches](Scene& s) {
                 // Only the awake of the first build asks for more loads, eight of them, so the
                 // total settles at 1 + 8 = 9 builds and 9 switches.
                 const int nth = ++*builds;
                 auto& h = s.create("loader").add<Hostile>();
                 h.on_awake = [nth, switches](Hostile& self) {
                     ++*switches;
                     if (nth == 1)
                         for (int i = 0; i < 8; ++i)
                             self.engine().load_scene_async("next");
                 };
             });
             w.engine.load_scene_async("next");
             // Loading finishes on another thread at no fixed frame, so the loop polls and leaves
             // at the ninth switch. The limit of 5000 rounds turns a lost load into a failed check
             // instead of a hang.
             for (int i = 0; i < 5000 && *switches < 9; ++i) {
                 w.frames(1);
                 std::this_thread::sleep_for(std::chrono::microseconds(200));
             }
             EXPECT_EQ(builds->load(), 9);
             EXPECT_EQ(*switches, 9);
             EXPECT_EQ(w.scene().name(), "next");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass);
        World w;
        w.load().system<Toucher>();
        c.run(w);
        w.frames(2);  // and the game goes on
    }
}

// ---- Sequences end when their component, object or they themselves say so ----

TEST(Sequences, OneThatEndsItsComponentsSequencesBeforeItsFirstWaitDoesNotGoOn) {
    struct Case {
        const char* how;
        // Runs inside the sequence before its first wait, that is, while start_sequence is still
        // on the stack and the sequence is not yet waiting for anything.
        std::function<void(Counter&)> act;
    };
    const std::vector<Case> cases = {
        {"stops all sequences", [](Counter& c) { c.stop_all_sequences(); }},
        {"hides its object", [](Counter& c) { c.object().set_active(false); }},
        {"hides its parent", [](Counter& c) { c.object().parent()->set_active(false); }},
        {"destroys its component", [](Counter& c) { c.engine().destroy(c); }},
    };
    for (const Case& k : cases) {
        World w;
        Scene& s = w.load();
        Counter& c = s.create("host", &s.create("parent")).add<Counter>();
        // Keeps the component's memory alive after the case that destroys it, so its counter can
        // still be read at the end.
        auto keep = c.shared_from_this();
        auto seq = [&]() -> Seq {
            k.act(c);
            co_await wait(0.05);
            ++c.counter;
        };
        c.start_sequence(seq());
        // Checked before any frame runs: the sequence must already be dropped when start_sequence
        // returns, not at some later pass.
        EXPECT_EQ(c.running_sequences(), 0u) << k.how;
        SceneObject& o = c.object();
        // Shows the object and its parent again, so that being hidden cannot be the reason the
        // counter stays 0. Ten frames, about 0.17 s, are well past the 0.05 s wait.
        o.set_active(true);
        o.parent()->set_active(true);
        w.frames(10);
        EXPECT_EQ(c.counter, 0) << k.how;
    }
}

TEST(Sequences, AHiddenObjectRunsNone) {
    World w;
    Scene& s = w.load();
    SceneObject& o = s.create("hidden");
    Counter& c = o.add<Counter>();
    o.set_active(false);
    // The result tells whether the name is registered, not whether the sequence runs. The counter
    // of 0 below shows that not even the part before the first wait was executed.
    EXPECT_TRUE(c.start_sequence("twice"));  // known, but refused while hidden
    c.start_sequence(c.after(0.01));
    w.frames(5);
    EXPECT_EQ(c.counter, 0);
    EXPECT_EQ(c.running_sequences(), 0u);
    EXPECT_TRUE(w.logged("a sequence cannot start while the object is hidden"));
    o.set_active(true);
    c.start_sequence(c.after(0.01));
    w.frames(2);
    EXPECT_EQ(c.counter, 1);
}

// ---- Lifetimes ----

TEST(Lifetime, AKeptObjectsPendingDestroyGoesWithTheOldSceneAndALaterOneWorks) {
    World w;
    Scene& s = w.load();
    SceneObject& kept = s.create("kept");
    Ref<SceneObject> r = kept.ref();
    w.engine.keep_across_loads(kept);
    // Due after 30 frames. The switch comes first and must drop this request, although the object
    // itself moves on to the new scene.
    w.engine.destroy(kept, 0.5);
    w.engine.load_scene("main");
    w.frames(1);
    w.frames(60);  // past the old due time: dropped with the old scene
    ASSERT_TRUE(r);
    w.engine.destroy(kept, 1.0);  // later than the dropped one
    // After 59 frames, about 0.98 s, the object must still exist. Two more frames pass the full
    // second with one frame to spare for rounding.
    w.frames(59);
    EXPECT_TRUE(r);
    w.frames(2);
    EXPECT_FALSE(r);
}

TEST(Lifetime, AThrowingCopyLeavesNothingBehindAndTheSceneRunning) {
    struct Fragile : Behaviour<Fragile> {
        bool throw_on_copy = false;
        Fragile() = default;
        // Passes the original to the base so the copy is a regular one up to the throw. The flag
        // itself is not carried over.
        Fragile(const Fragile& o) : Behaviour(o) {
            if (o.throw_on_copy) throw std::runtime_error("cannot copy");
        }
    };
    World w;
    Scene& s = w.load();
    SceneObject& bad = s.create_template("bad");
    // Comes before the failing child, so that a copy made in child order has a finished part to
    // undo when the exception arrives.
    s.create("inner", &bad).add<Counter>();
    s.create("last", &bad).add<Fragile>().throw_on_copy = true;
    EXPECT_THROW(w.engine.instantiate(bad), std::runtime_error);
    EXPECT_EQ(s.find("bad"), nullptr);
    EXPECT_EQ(s.find("inner"), nullptr);
    SceneObject& good = s.create_template("good");
    auto trace = good.add<Hostile>().trace;
    w.engine.instantiate(good);
    // Instantiate wakes and enables the copy before it returns. Start waits for the next frame,
    // which the check on entry 2 confirms.
    EXPECT_EQ(*trace, (std::vector<std::string>{"h:awake", "h:enable"}));
    w.frames(1);
    EXPECT_EQ(trace->at(2), "h:start");
}

TEST(Lifetime, SequenceFramesEndBeforeTheMembersOfTheirComponent) {
    // The member reports its end into `alive`; a guard in the sequence reads it as it goes.
    struct Member {
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        Member() = default;
        // A copied member gets a flag of its own. With a shared one, the end of either member
        // would mark the other as dead.
        Member(const Member&) : alive(std::make_shared<bool>(true)) {}
        ~Member() { *alive = false; }
    };
    struct Guard {
        std::shared_ptr<bool> alive;
        std::shared_ptr<int> wrong;
        // Runs when the sequence's frame is destroyed. If the member has gone first, its flag is
        // already false and the wrong order is counted; the shared pointer keeps the flag readable
        // either way.
        ~Guard() {
            if (!*alive) ++*wrong;
        }
    };
    struct Holder : Behaviour<Holder> {
        Member member;
        std::shared_ptr<int> wrong = std::make_shared<int>(0);
        Seq hold() {
            Guard g{member.alive, wrong};
            // Long enough that the wait cannot end in the test, so the guard goes only when the
            // sequence is torn down.
            co_await wait(1e9);
        }
    };
    struct Case {
        const char* ends;
        std::function<void(World&)> end;
    };
    const std::vector<Case> cases = {
        {"a scene switch",
         [](World& w) {
             w.engine.load_scene("main");
             w.frames(1);
         }},
        {"engine shutdown", [](World&) {}},
    };
    for (const Case& c : cases) {
        // Lives outside the block because it is read after the World and the holder are gone.
        std::shared_ptr<int> wrong;
        {
            World w;
            Holder& h = w.load().create("holder").add<Holder>();
            wrong = h.wrong;
            h.start_sequence(h.hold());
            // Without a running sequence there would be no guard, and the final count of 0 would
            // prove nothing.
            ASSERT_EQ(h.running_sequences(), 1u);
            c.end(w);
        }
        EXPECT_EQ(*wrong, 0) << c.ends;
    }
}

TEST(Lifetime, AComponentThatOutlivesItsObjectHasNoOwner) {
    struct Case {
        const char* how;
        std::function<void(World&, SceneObject&, Component&)> end;
    };
    const std::vector<Case> cases = {
        {"its object destroyed", [](World& w, SceneObject& o, Component&) { w.engine.destroy(o); }},
        {"it alone destroyed", [](World& w, SceneObject&, Component& c) { w.engine.destroy(c); }},
        {"the scene switched",
         [](World& w, SceneObject&, Component&) { w.engine.load_scene("main"); }},
    };
    for (const Case& c : cases) {
        World w;
        Scene& s = w.load();
        SceneObject& o = s.create("o");
        // This shared pointer lets the component outlive its removal. It must then report no
        // owner, and object() must throw, as there is no object left to refer to.
        std::shared_ptr<Component> held = o.add<Counter>().shared_from_this();
        c.end(w, o, *held);
        w.frames(1);
        EXPECT_EQ(held->owner(), nullptr) << c.how;
        EXPECT_THROW(held->object(), std::logic_error) << c.how;
    }
}

// ---- Templates are inert ----

TEST(Templates, NothingInATemplateWakesOrUpdatesAndItsComponentsStillReachTheEngine) {
    World w;
    std::shared_ptr<std::vector<std::string>> built_trace;
    // Makes one template while the scene is being built. Another is made after loading, so both
    // ways of creating one are checked for silence.
    w.build = [&](Scene& s) {
        SceneObject& t = s.create_template("t");
        built_trace = s.create("child", &t).add<Hostile>().trace;
    };
    Scene& s = w.load();
    EXPECT_TRUE(s.find_all("child").empty());  // not in the scene
    SceneObject& tmpl = s.create_template("later");
    SceneObject& child = s.create("child", &tmpl);
    auto late_trace = child.add<Hostile>().trace;
    s.create("grandchild", &child).add<Hostile>();
    w.frames(3);
    EXPECT_TRUE(built_trace->empty());
    EXPECT_TRUE(late_trace->empty());
    // A template's object belongs to no scene, yet its components can still name the scene and
    // engine they were made in, as the checks below show.
    EXPECT_EQ(child.scene(), nullptr);
    // Reaching the engine from a template does not crash.
    Counter& rc = tmpl.add<Counter>();
    EXPECT_EQ(&rc.engine(), &w.engine);
    EXPECT_EQ(&rc.scene(), &s);
    EXPECT_EQ(&child.get<Hostile>()->engine(), &w.engine);
    rc.start_sequence(rc.after(0));  // refused: a template runs nothing
    EXPECT_EQ(rc.running_sequences(), 0u);
    // Its copies are live.
    SceneObject& copy = w.engine.instantiate(tmpl);
    // The copy shares its trace with the template's child, so a count of exactly 1 shows both that
    // the copy woke and that the original never did.
    EXPECT_EQ(copy.child(0)->get<Hostile>()->count("awake"), 1u);
}

// ---- The hierarchy ----

TEST(Hierarchy, SetParentRefusesItselfAndItsDescendants) {
    World w;
    Scene& s = w.load();
    SceneObject& a = s.create("a");
    SceneObject& b = s.create("b", &a);
    SceneObject& c = s.create("c", &b);
    // Tries the object itself, its child and its grandchild. Each would close a loop in the tree,
    // so the call must leave every parent as it was.
    for (SceneObject* target : {&a, &b, &c}) {
        a.set_parent(target);
        EXPECT_EQ(a.parent(), nullptr) << target->name();
        EXPECT_EQ(c.path(), "a/b/c");
    }
    EXPECT_TRUE(w.logged("'a' cannot go under its own descendant 'a/b/c'"));
    EXPECT_TRUE(w.logged("'a' cannot go under itself"));
    c.set_parent(&a);  // upwards is fine
    EXPECT_EQ(c.path(), "a/c");
}

TEST(Hierarchy, InstantiateUnderAParentKeepsTheOriginalsLocalPlacement) {
    World w;
    Scene& s = w.load();
    SceneObject& tmpl = s.create_template("t");
    tmpl.set_local_position(Vec3(1, 2, 3));
    tmpl.set_local_euler(Vec3(0, 30, 0));
    tmpl.set_local_scale(Vec3(0.5f));
    SceneObject& parent = s.create("p");
    parent.set_local_position(Vec3(10, 0, 0));
    parent.set_local_euler(Vec3(0, 90, 0));
    parent.set_local_scale(Vec3(2));
    // Also under a parent inside the original itself.
    SceneObject& live = w.engine.instantiate(tmpl);
    // The second round puts a copy of live under live itself. The copying must not pick up the new
    // child as part of its source, and live ends with exactly one child.
    for (SceneObject* under : {&parent, &live}) {
        SceneObject& copy = w.engine.instantiate(live, under);
        EXPECT_EQ(copy.parent(), under);
        // The first parent is moved, turned and scaled, so keeping the world placement instead
        // would give other local values than (1, 2, 3), 30 degrees and 0.5.
        const Vec3 p = copy.local_position();
        EXPECT_NEAR(p.x, 1, 1e-5);
        EXPECT_NEAR(p.y, 2, 1e-5);
        EXPECT_NEAR(p.z, 3, 1e-5);
        EXPECT_NEAR(copy.local_euler().y, 30, 1e-3);
        EXPECT_EQ(copy.local_scale(), Vec3(0.5f));
    }
    EXPECT_EQ(live.child_count(), 1u);
}

// ---- One exception rule: log, disable that component, go on ----

TEST(Exceptions, AThrowingHookIsLoggedItsComponentDisabledAndTheGameGoesOn) {
    struct Case {
        const char* hook;
        std::function<void(World&, Hostile&)> arm;
    };
    auto boom = [](Hostile&) { throw std::runtime_error("boom"); };
    const std::vector<Case> cases = {
        {"start", [boom](World&, Hostile& h) { h.on_start = boom; }},
        {"update", [boom](World&, Hostile& h) { h.on_update = boom; }},
        {"fixed_update", [boom](World&, Hostile& h) { h.on_fixed = boom; }},
        {"late_update", [boom](World&, Hostile& h) { h.on_late = boom; }},
        {"a sequence",
         [](World&, Hostile& h) {
             // The sequence outlives this local lambda, which is only sound because the lambda
             // captures nothing.
             auto seq = []() -> Seq {
                 co_await next_frame();
                 throw std::runtime_error("boom");
             };
             h.start_sequence(seq());
         }},
        {"a repeating call",
         [](World&, Hostile& h) {
             h.invoke_repeating([] { throw std::runtime_error("boom"); }, 0, 0.1);
         }},
        {"an until() check",
         [](World&, Hostile& h) {
             auto seq = []() -> Seq {
                 co_await until([]() -> bool { throw std::runtime_error("boom"); });
             };
             h.start_sequence(seq());
         }},
        {"on_trigger_enter",
         [](World& w, Hostile& h) {
             (void)h;
             // Hostile has no settable function for contacts, so a second component on the same
             // object does the throwing. That is why the check below looks for any disabled
             // component on "bad" and not for the Hostile.
             struct Thrower : Behaviour<Thrower> {
                 void on_trigger_enter(const Contact&) override {
                     throw std::runtime_error("boom");
                 }
             };
             auto& t = w.scene().find("bad")->add<Thrower>();
             (void)t;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        World w;
        Scene& s = w.load();
        s.system<Toucher>();
        Hostile& bad = hostile(s, "bad", "b");
        Hostile& good = hostile(s, "good", "g");
        c.arm(w, bad);
        EXPECT_NO_THROW(w.frames(3));
        EXPECT_TRUE(w.logged("on 'bad' threw in " + std::string(c.hook) + ": boom"));
        EXPECT_TRUE(w.logged("; the component is disabled"));
        bool some_disabled = false;
        for (auto& comp : s.find("bad")->components())
            some_disabled = some_disabled || !comp->enabled();
        EXPECT_TRUE(some_disabled);
        const size_t updates = good.count("update");
        w.frames(2);
        // Exactly one update per frame for the other object: the failure next to it neither skips
        // nor repeats its hooks.
        EXPECT_EQ(good.count("update"), updates + 2);
    }
}

TEST(Exceptions, AThrowingAwakeOrOnDestroyDoesNotStopInstantiateOrDestroy) {
    World w;
    Scene& s = w.load();
    s.system<Toucher>();
    SceneObject& tmpl = s.create_template("t");
    tmpl.add<Hostile>().on_awake = [](Hostile&) { throw std::runtime_error("no awake"); };
    SceneObject* copy = nullptr;
    // The exception stays inside the engine, so the caller still gets its object, with the
    // component that threw disabled.
    EXPECT_NO_THROW(copy = &w.engine.instantiate(tmpl));
    EXPECT_TRUE(w.logged("Hostile on 't' threw in awake: no awake"));
    EXPECT_FALSE(copy->get<Hostile>()->enabled());
    Hostile& d = hostile(s, "d");
    d.on_destroyed = [](Hostile&) { throw std::runtime_error("no destroy"); };
    const Component* dc = &d;
    Ref<SceneObject> rd = d.object().ref();
    w.engine.destroy(d.object());
    EXPECT_NO_THROW(w.frames(1));
    EXPECT_FALSE(rd);
    // The throw in on_destroy must not cut the removal short: the object is gone and the scene's
    // systems are still told that the component left.
    EXPECT_TRUE(s.system<Toucher>().has_left(dc));
}

// ---- Lookups by name and path ----

TEST(Lookup, NamesAndPathsFindEveryMatch) {
    World w;
    Scene& s = w.load();
    SceneObject& a = s.create("A");
    SceneObject& ab = s.create("B", &a);
    SceneObject& c = s.create("C");
    SceneObject& cb = s.create("B", &c);
    // Makes a second "A" under C, so the tree holds A/B, C/B, C/A/B and a root B, and "A/B" fits
    // two places.
    SceneObject& cab = s.create("B", &s.create("A", &c));
    SceneObject& b = s.create("B");
    struct Case {
        const char* query;
        std::vector<SceneObject*> want;
    };
    // A query matches the end of an object's path, so "A/B" also finds C/A/B, while a leading
    // slash ties it to a root. Empty parts, as in "A//B" or "A/", match nothing. The vectors are
    // compared whole, so the order of the results counts too.
    const std::vector<Case> cases = {
        {"B", {&ab, &cb, &cab, &b}},
        {"A/B", {&ab, &cab}},
        {"/A/B", {&ab}},
        {"C/A/B", {&cab}},
        {"C/B", {&cb}},
        {"/B", {&b}},
        {"X/B", {}},
        {"A//B", {}},
        {"A/", {}},
        {"", {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(s.find_all(k.query), k.want) << k.query;
}
