// The engine layer: frame order, sequences, repeating calls, time scale, instantiate, destroy,
// scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"

using namespace gh;

namespace {

// The tests step the engine by hand in frames of a fixed length and compare what happened after an
// exact number of them. World registers one scene, "main", whose contents come from a build
// function that a test may replace before load. Tracer writes the hooks it receives into a list
// owned by the test, which shows their order, while Host supplies a counter and sequences to run.
// Objects can also be added after load, and destruction and later scene switches take effect only
// at the end of a frame.
constexpr double kFrame = 1.0 / 60.0;

// Records every hook it sees into a shared trace.
struct Tracer : Behaviour<Tracer> {
    // Not owned. While it is null the hooks are ignored. A copy made by instantiate writes into
    // the same list as its template.
    std::vector<std::string>* trace = nullptr;
    // The prefix of each entry, which tells two tracers apart when they share one list.
    std::string id = "t";
    void note(const std::string& what) {
        if (trace) trace->push_back(id + ":" + what);
    }
    void awake() override { note("awake"); }
    void on_enable() override { note("enable"); }
    void on_disable() override { note("disable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void fixed_update() override { note("fixed"); }
    void late_update() override { note("late"); }
    void on_destroy() override { note("destroy"); }
};

// A holder for ad-hoc sequences started from tests.
struct Host : Behaviour<Host> {
    int counter = 0;
    Ref<SceneObject> buddy;
    Ref<Host> self_ref;
    // Copied handles still name the template's objects. Here those with a counterpart in the copy
    // are turned to it, and the rest stay as they are.
    void remap(const CloneMap& m) override {
        m.fix(buddy);
        m.fix(self_ref);
    }
    Seq count_after(double s) {
        co_await wait(s);
        ++counter;
    }
    void tick() { ++counter; }
    // Counts once inside the start call and once a frame later, so a test can tell the two halves
    // apart.
    Seq named() {
        ++counter;
        co_await next_frame();
        ++counter;
    }
    // Sequences and repeating calls can be started by a string, but only for names registered
    // here; other names are refused.
    Host() {
        register_call("tick", &Host::tick);
        register_sequence("named", &Host::named);
    }
    Host(const Host&) = default;
};

struct World {
    Engine engine{42};
    // Empty by default, so load works for tests that create their objects afterwards.
    std::function<void(Scene&)> build = [](Scene&) {};
    World() {
        // The lambda calls build through this, so a function assigned later is still picked up. It
        // also ties the engine to this address, so a World must not be copied or moved.
        engine.register_scene("main", [this](Scene& s) { build(s); });
    }
    // Meant for the first load, which switches at once. With a scene already running the switch
    // waits for the end of the frame, and this would return the old scene.
    Scene& load() {
        engine.load_scene("main");
        return *engine.scene();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.frame(kFrame);
    }
    // Frames until `seconds` of real time have passed.
    void run(double seconds) { frames(static_cast<int>(seconds / kFrame + 0.5)); }
};

Host& host_in(Scene& s) {
    return s.create("host").add<Host>();
}

}  // namespace

TEST(Frame, HooksRunInTheFrameOrder) {
    World w;
    std::vector<std::string> trace;
    w.build = [&](Scene& s) {
        auto& t = s.create("a").add<Tracer>();
        t.trace = &trace;
    };
    w.load();
    // Loading wakes and enables the object, but its start hook waits for the first frame and then
    // comes before the fixed step.
    EXPECT_EQ(trace, (std::vector<std::string>{"t:awake", "t:enable"}));
    trace.clear();
    w.frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"t:start", "t:fixed", "t:update", "t:late"}));
    trace.clear();
    w.frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"t:fixed", "t:update", "t:late"}));
}

TEST(Frame, HiddenObjectsWakeWhenFirstShown) {
    World w;
    std::vector<std::string> trace;
    SceneObject* hidden = nullptr;
    w.build = [&](Scene& s) {
        hidden = &s.create("hidden");
        hidden->add<Tracer>().trace = &trace;
        // Hidden while the scene is still being built, before any hook has run, so even awake is
        // held back.
        hidden->set_active(false);
    };
    w.load();
    w.frames(2);
    EXPECT_TRUE(trace.empty());
    hidden->set_active(true);
    EXPECT_EQ(trace, (std::vector<std::string>{"t:awake", "t:enable"}));
    hidden->set_active(false);
    EXPECT_EQ(trace.back(), "t:disable");
    hidden->set_active(true);
    EXPECT_EQ(trace.back(), "t:enable");
    // Awake belongs to the first showing alone; later ones only enable again.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "t:awake"), 1);
}

TEST(Sequence, RunsAtOnceUpToItsFirstWaitThenResumesOnTime) {
    World w;
    Scene& s = w.load();
    Host& h = host_in(s);
    std::vector<double> seen;
    // The sequence reads its captures through this closure, so the closure must outlive it.
    // Keeping it in a named variable does that; a temporary lambda would be gone by the first
    // resume.
    auto seq = [&]() -> Seq {
        seen.push_back(w.engine.time().time);
        co_await wait(0.5);
        seen.push_back(w.engine.time().time);
        co_await next_frame();
        seen.push_back(w.engine.time().time);
    };
    h.start_sequence(seq());
    ASSERT_EQ(seen.size(), 1u);  // ran inside the start call
    // 29 frames are about 0.483 s, just short of the wait.
    w.frames(29);
    EXPECT_EQ(seen.size(), 1u);
    w.frames(1);  // 30 frames = 0.5 s
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[1], 0.5, 1e-9);
    w.frames(1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[2] - seen[1], kFrame, 1e-9);
    // A finished sequence no longer counts as running.
    EXPECT_EQ(h.running_sequences(), 0u);
}

TEST(Sequence, WaitsFollowTheTimeScale) {
    struct Case {
        double scale;
        int frames_for_one_second;
    };
    // The frames needed are 60 divided by the scale: at 0.5 each frame adds half as much game
    // time, so one second takes 120.
    for (Case c : {Case{1.0, 60}, Case{2.0, 30}, Case{0.5, 120}}) {
        World w;
        Scene& s = w.load();
        Host& h = host_in(s);
        w.engine.set_time_scale(c.scale);
        h.start_sequence(h.count_after(1.0));
        // One frame short of the target, so both an early and a late resume would be caught.
        w.frames(c.frames_for_one_second - 1);
        EXPECT_EQ(h.counter, 0) << c.scale;
        w.frames(1);
        EXPECT_EQ(h.counter, 1) << c.scale;
    }
}

TEST(Sequence, UntilWaitsForItsCondition) {
    World w;
    Scene& s = w.load();
    Host& h = host_in(s);
    bool go = false;
    int stage = 0;
    auto seq = [&]() -> Seq {
        co_await until([&] { return go; });
        stage = 1;
    };
    h.start_sequence(seq());
    w.frames(5);
    EXPECT_EQ(stage, 0);
    // Changed between frames, so the sequence notices it only when the next frame checks the
    // condition.
    go = true;
    w.frames(1);
    EXPECT_EQ(stage, 1);
}

TEST(Sequence, EndsWithItsComponentAndWhenHidden) {
    World w;
    Scene& s = w.load();
    Host& a = host_in(s);
    Host& b = host_in(s);
    a.start_sequence(a.count_after(0.1));
    b.start_sequence(b.count_after(0.1));
    w.engine.destroy(a.object());
    // Hiding ends a sequence and does not pause it: nothing is left running and the counter stays
    // at 0 long after the 0.1 s wait. The destroyed host is not read again, since it is gone by
    // then.
    b.object().set_active(false);
    w.run(0.5);
    EXPECT_EQ(b.counter, 0);
    EXPECT_EQ(b.running_sequences(), 0u);
}

TEST(Sequence, CanHideItsOwnObject) {
    World w;
    Scene& s = w.load();
    Host& h = host_in(s);
    auto seq = [&]() -> Seq {
        co_await wait(0.1);
        h.object().set_active(false);  // ends this very sequence; must not crash
        // Still runs, because ending the sequence from inside takes effect only once it gives
        // control back.
        ++h.counter;
    };
    h.start_sequence(seq());
    // A second sequence on the same host. Had hiding not ended it, the counter would reach 2
    // within the 1.5 s.
    h.start_sequence(h.count_after(1));
    w.run(1.5);
    EXPECT_EQ(h.counter, 1);
}

TEST(Sequence, StartedByName) {
    World w;
    Scene& s = w.load();
    Host& h = host_in(s);
    // Starting by name runs the first part at once too, so the counter is already 1 on return.
    EXPECT_TRUE(h.start_sequence("named"));
    EXPECT_EQ(h.counter, 1);
    w.frames(1);
    EXPECT_EQ(h.counter, 2);
    EXPECT_FALSE(h.start_sequence("missing"));
}

TEST(Repeating, FirstDelayThenPeriodInScaledTime) {
    World w;
    Scene& s = w.load();
    Host& h = host_in(s);
    ASSERT_TRUE(h.invoke_repeating("tick", 1.0, 0.1));
    // 59 frames, about 0.983 s, so the first call is not yet due. The 0.02 s after it is one more
    // frame and brings the time to 1 s.
    w.run(0.99);
    EXPECT_EQ(h.counter, 0);
    w.run(0.02);
    EXPECT_EQ(h.counter, 1);
    w.run(1.0);
    // One call so far and ten more in this second. The margin of 1 allows for a call that falls
    // just before or after the last frame.
    EXPECT_NEAR(h.counter, 11, 1);
    w.engine.set_time_scale(2.0);
    const int before = h.counter;
    w.run(0.5);  // one scaled second
    EXPECT_NEAR(h.counter - before, 10, 1);
    h.cancel_invoke("tick");
    w.run(0.5);
    EXPECT_FALSE(h.is_invoking("tick"));
    // An unregistered name is refused with false, as with sequences.
    EXPECT_FALSE(h.invoke_repeating("unknown", 0, 1));
}

TEST(Repeating, EndsWithItsComponent) {
    World w;
    Scene& s = w.load();
    Host& h = host_in(s);
    int calls = 0;
    // This form takes a callable directly, so no name has to be registered.
    h.invoke_repeating([&] { ++calls; }, 0.1, 0.1);
    w.run(0.25);
    const int seen = calls;
    EXPECT_GE(seen, 1);
    // Only the component is destroyed, not its object, and that alone must stop the calls.
    w.engine.destroy(h);
    w.run(1);
    EXPECT_EQ(calls, seen);
}

TEST(FixedStep, RateFollowsTheTimeScale) {
    for (double scale : {1.0, 1.6, 0.5}) {
        World w;
        std::vector<std::string> trace;
        w.build = [&](Scene& s) { s.create("a").add<Tracer>().trace = &trace; };
        w.load();
        w.engine.set_time_scale(scale);
        w.run(1.0);
        const auto fixed = std::count(trace.begin(), trace.end(), "t:fixed");
        // Steps follow game time: 60 frames at scale 1.6 give about 96 fixed steps.
        EXPECT_NEAR(fixed, 60 * scale, 1) << scale;
    }
}

// A long frame does not make the next one longer: it runs a step or two (more at a higher time
// scale), and the clock that timers follow still moves by the whole frame.
TEST(FixedStep, LongFrameRunsTwoFramesOfStepsAndTimeMovesOn) {
    struct Case {
        double scale, frame;
        long steps;
    };
    // The limit is two ordinary frames' worth of steps. Half a second at scale 1 would need 30 but
    // runs 2, and at scale 2 it runs 4. At 1/30 s two steps are simply what is due.
    for (const Case c : {Case{1.0, 0.5, 2}, Case{1.0, 1.0 / 30, 2}, Case{2.0, 0.5, 4},
                         Case{0.5, 0.5, 2}, Case{1.0, 1.0 / 60, 1}}) {
        World w;
        std::vector<std::string> trace;
        w.build = [&](Scene& s) { s.create("a").add<Tracer>().trace = &trace; };
        w.load();
        w.engine.set_time_scale(c.scale);
        trace.clear();
        const double before = w.engine.time().time;
        w.engine.frame(c.frame);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "t:fixed"), c.steps)
            << c.scale << " " << c.frame;
        // Only the steps are limited: half a second at scale 2 still moves the clock by a full
        // 1.0.
        EXPECT_DOUBLE_EQ(w.engine.time().time - before, c.frame * c.scale);
        // What was dropped is not made up in the next, ordinary frame.
        trace.clear();
        w.engine.frame(1.0 / 60);
        // An ordinary frame needs at most the scale rounded up, so 2 at scale 2 and 1 at 0.5.
        // Steps carried over from the long frame would exceed that.
        EXPECT_LE(std::count(trace.begin(), trace.end(), "t:fixed"), long(std::ceil(c.scale)))
            << c.scale;
    }
}

TEST(Instantiate, DeepCopiesFieldsAndFixesInnerReferences) {
    World w;
    Scene& s = w.load();
    // A template lives outside the scene, so searches do not find it and only its copies take
    // part.
    SceneObject& tmpl = s.create_template("crate");
    tmpl.set_tag("Obj");
    tmpl.set_local_scale(Vec3(2));
    SceneObject& lid = s.create("lid", &tmpl);
    Host& th = tmpl.add<Host>();
    th.counter = 7;
    th.buddy = lid.ref();
    th.self_ref = tmpl.get_ref<Host>();
    SceneObject& outside = s.create("outside");
    // A handle that leaves the copied tree, to show that it is left alone while the inner ones are
    // turned.
    lid.add<Host>().buddy = outside.ref();

    SceneObject& copy = w.engine.instantiate(tmpl, Vec3(1, 2, 3), Quat(1, 0, 0, 0));
    Host* ch = copy.get<Host>();
    ASSERT_NE(ch, nullptr);
    EXPECT_NE(ch, &th);
    EXPECT_EQ(ch->counter, 7);
    EXPECT_EQ(copy.tag(), "Obj");
    EXPECT_EQ(copy.local_scale(), Vec3(2));
    EXPECT_EQ(copy.position(), Vec3(1, 2, 3));
    ASSERT_EQ(copy.child_count(), 1u);
    // The lid was copied along with the crate, so the handle must name the copy's own lid.
    EXPECT_EQ(ch->buddy.get(), copy.child(0));  // into the copy
    EXPECT_EQ(ch->self_ref.get(), ch);
    EXPECT_EQ(copy.child(0)->get<Host>()->buddy.get(), &outside);  // outside stays
    EXPECT_EQ(s.find("crate"), &copy);  // the template itself is not in the scene
}

TEST(Instantiate, WakesBeforeReturningAndStartsBeforeFirstUpdate) {
    World w;
    Scene& s = w.load();
    std::vector<std::string> trace;
    SceneObject& tmpl = s.create_template("t");
    tmpl.add<Tracer>().trace = &trace;
    w.engine.instantiate(tmpl);
    // Both hooks have run before instantiate returns, so entries 0 and 1 are taken, and the first
    // frame continues at 2.
    EXPECT_EQ(trace, (std::vector<std::string>{"t:awake", "t:enable"}));
    w.frames(1);
    EXPECT_EQ(trace[2], "t:start");
    EXPECT_EQ(trace[3], "t:fixed");
}

TEST(Destroy, MarksNowRemovesAtEndOfFrameAndHandlesSeeIt) {
    World w;
    Scene& s = w.load();
    SceneObject& a = s.create("a");
    s.create("child", &a);
    Ref<SceneObject> ra = a.ref();
    // Only the parent is destroyed below; this handle shows that the child goes with it.
    Ref<SceneObject> rc = a.child(0)->ref();
    w.engine.destroy(a);
    EXPECT_TRUE(a.destroyed());
    EXPECT_TRUE(ra);  // still reachable in this frame
    w.frames(1);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rc);
    EXPECT_EQ(s.find("a"), nullptr);
}

TEST(Destroy, AfterADelayInGameTimeFirstDueWins) {
    World w;
    Scene& s = w.load();
    SceneObject& a = s.create("a");
    Ref<SceneObject> ra = a.ref();
    w.engine.destroy(a, 7.0);
    // The later request must not push back the earlier one. At about 6.9 s the object is not even
    // marked, and by 7.1 s it is gone.
    w.engine.destroy(a, 9.0);
    w.run(6.9);
    EXPECT_TRUE(ra);
    EXPECT_FALSE(a.destroyed());
    w.run(0.2);
    EXPECT_FALSE(ra);
}

TEST(Destroy, AComponentAlone) {
    World w;
    Scene& s = w.load();
    SceneObject& a = s.create("a");
    std::vector<std::string> trace;
    Tracer& t = a.add<Tracer>();
    t.trace = &trace;
    Ref<Tracer> rt = a.get_ref<Tracer>();
    w.engine.destroy(t);
    EXPECT_EQ(a.get<Tracer>(), nullptr);  // marked: lookups skip it at once
    w.frames(1);
    EXPECT_FALSE(rt);
    EXPECT_EQ(trace.back(), "t:destroy");
    // The object that carried the component stays alive.
    EXPECT_TRUE(a.ref());
}

TEST(Transform, ParentsEulerAndReparenting) {
    World w;
    Scene& s = w.load();
    SceneObject& p = s.create("p");
    p.set_local_position(Vec3(10, 0, 0));
    p.set_local_euler(Vec3(0, 90, 0));
    SceneObject& c = s.create("c", &p);
    c.set_local_position(Vec3(0, 0, 1));
    const Vec3 wp = c.position();
    // Turning by 90 degrees about y takes the child's offset (0, 0, 1) to (1, 0, 0), and the
    // parent at x = 10 makes it 11.
    EXPECT_NEAR(wp.x, 11, 1e-5);
    EXPECT_NEAR(wp.z, 0, 1e-5);

    const Vec3 e = p.local_euler();
    EXPECT_NEAR(e.y, 90, 1e-3);
    for (Vec3 angles : {Vec3(30, 60, 10), Vec3(0, 319, 0), Vec3(350, 10, 200)}) {
        SceneObject& o = s.create("e");
        o.set_local_euler(angles);
        const Quat back = quat_from_euler(o.local_euler());
        // Different angles can describe one rotation, so the rotations are compared instead. A
        // quaternion and its negative are the same rotation, hence the absolute value.
        EXPECT_NEAR(std::abs(glm::dot(back, o.local_rotation())), 1.0f, 1e-4);
    }

    // Reparenting keeps local values unless asked to keep the world placement.
    SceneObject& q = s.create("q");
    q.set_local_position(Vec3(0, 5, 0));
    // The local offset (0, 0, 1) is kept, so the child jumps to the new parent's height of 5.
    c.set_parent(&q);
    EXPECT_EQ(c.local_position(), Vec3(0, 0, 1));
    EXPECT_NEAR(c.position().y, 5, 1e-5);
    // With true the world placement is kept, so the height stays 5 although this parent is at
    // height 0.
    c.set_parent(&p, true);
    EXPECT_NEAR(c.position().y, 5, 1e-4);
    EXPECT_EQ(c.parent(), &p);
    EXPECT_EQ(s.find_path("p/c"), &c);
}

TEST(Scenes, LoadByNameSwitchesAtEndOfFrame) {
    World w;
    int builds = 0;
    w.build = [&](Scene& s) {
        ++builds;
        s.create("root");
    };
    Scene& first = w.load();
    EXPECT_EQ(builds, 1);
    w.engine.load_scene("main");
    // With a scene already running, load_scene only asks for the switch, and the old scene stays
    // current until the frame ends.
    EXPECT_EQ(w.engine.scene(), &first);
    w.frames(1);
    EXPECT_EQ(builds, 2);
    EXPECT_NE(w.engine.scene()->find("root"), nullptr);
    w.engine.load_scene("nowhere");
    EXPECT_TRUE(
        w.engine.log().contains("Scene \"nowhere\" couldn't be loaded: it is not registered"));
}

TEST(Scenes, AKeptObjectMovesOnIntoTheNextSceneStillRunning) {
    World w;
    std::vector<std::string> trace;
    w.build = [&](Scene& s) { s.create("plain").add<Tracer>().trace = &trace; };
    Scene& first = w.load();
    SceneObject& keeper = first.create("keeper");
    SceneObject& inner = first.create("inner", &keeper);
    Host& h = inner.add<Host>();
    Tracer& kt = keeper.add<Tracer>();
    kt.trace = &trace;
    kt.id = "k";
    h.start_sequence(h.count_after(0.5));
    // Called on the child, but its parent moves too, which is why the tracer on the parent can
    // follow the journey.
    w.engine.keep_across_loads(inner);  // the top-level ancestor is what moves on
    w.frames(1);
    // Drops the entries from the first load, so the counts below belong to the switch alone.
    trace.clear();
    w.engine.load_scene("main");
    w.frames(1);
    Scene* second = w.engine.scene();
    ASSERT_NE(second, &first);
    // The same address as before: the object was moved and not rebuilt.
    EXPECT_EQ(second->find("inner"), &inner);
    EXPECT_EQ(second->find("plain")->get<Tracer>()->id, "t");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "k:destroy"), 0);
    // The old "plain" is destroyed with its scene, while the new scene builds another under the
    // same name.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "t:destroy"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "k:awake"), 0);  // not woken again
    // It left the old scene's systems and joined the new one's.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "k:disable"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "k:enable"), 1);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "k:update"), trace.end());
    w.run(0.5);
    EXPECT_EQ(h.counter, 1);  // its sequence went on across the load
}

TEST(Scenes, BackgroundLoadHoldsTheSwitchUntilAllowed) {
    // Uses an engine directly, since World registers a single scene and this needs two.
    Engine e;
    e.register_scene("loading", [](Scene& s) { s.create("spinner"); });
    e.register_scene("big", [](Scene& s) {
        for (int i = 0; i < 1000; ++i)
            s.create("o" + std::to_string(i));
    });
    e.load_scene("loading");
    auto op = e.load_scene_async("big");
    // Set before any frame runs, so the switch cannot happen before the test is ready for it.
    op->allow_activation = false;
    // The build runs on another thread: poll frames until it is in.
    for (int i = 0; i < 5000 && op->progress() < 0.9f; ++i) {
        e.frame(kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    // The build is complete, yet one more frame must not switch scenes without permission.
    e.frame(kFrame);
    EXPECT_EQ(e.scene()->name(), "loading");
    op->allow_activation = true;
    e.frame(kFrame);
    EXPECT_TRUE(op->done());
    EXPECT_EQ(e.scene()->name(), "big");
}

TEST(Random, RangeIsUniformOverLowInclusiveHighExclusive) {
    Random r(7);
    std::vector<int> hits(4, 0);
    // 4000 draws over 4 values give 1000 each on average. The spread is about 27, so a margin of
    // 150 is wide, and the fixed seed keeps the result the same on each run.
    for (int i = 0; i < 4000; ++i) {
        const int v = r.range(0, 4);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 4);
        ++hits[v];
    }
    for (int h : hits)
        EXPECT_NEAR(h, 1000, 150);
    // An empty range returns its low end.
    EXPECT_EQ(r.range(5, 5), 5);
    // The width of this range does not fit in an int32, so a plain subtraction in that type would
    // overflow.
    const int32_t wide = r.range(INT32_MIN, INT32_MAX);
    EXPECT_LT(wide, INT32_MAX);
    // Equal seeds must give equal sequences, draw by draw.
    Random a(3), b(3);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
}

// A condition may own what it looks at: the copy the sequence keeps is destroyed once, when the
// wait is over, and the owned value lives until then.
TEST(Sequence, UntilConditionMayOwnWhatItWatches) {
    World w;
    Scene& s = w.load();
    Host& h = host_in(s);
    auto flag = std::make_shared<bool>(false);
    std::weak_ptr<bool> watch = flag;
    int stage = 0;
    // Captures only the weak pointer by value, so the closure itself does not keep the flag alive.
    auto seq = [&, watch]() -> Seq {
        // The lock turns the weak pointer into a share owned by the condition, which then moves
        // into the wait.
        auto ready = [owned = watch.lock()] { return *owned; };
        co_await until(std::move(ready));
        stage = 1;
    };
    h.start_sequence(seq());
    // Taken before the test gives up its share, so it can still change the flag without keeping it
    // alive.
    bool* raw = flag.get();
    flag.reset();
    w.frames(3);
    EXPECT_FALSE(watch.expired());  // the condition keeps it alive
    *raw = true;
    w.frames(1);
    EXPECT_EQ(stage, 1);
    w.frames(1);
    EXPECT_TRUE(watch.expired());
}

TEST(Sequence, UntilConditionThatOwnsIsFreedOnceWhenItsComponentGoes) {
    World w;
    Scene& s = w.load();
    Host& h = host_in(s);
    auto flag = std::make_shared<bool>(false);
    std::weak_ptr<bool> watch = flag;
    auto seq = [watch]() -> Seq {
        auto ready = [owned = watch.lock()] { return *owned; };
        co_await until(std::move(ready));
    };
    h.start_sequence(seq());
    flag.reset();
    w.frames(2);
    EXPECT_FALSE(watch.expired());
    // The flag never becomes true, so the wait can end only through this destruction. The
    // condition must be freed with the suspended sequence, and the expired pointer proves that its
    // share was released.
    w.engine.destroy(h.object());
    w.frames(1);
    EXPECT_TRUE(watch.expired());
}
