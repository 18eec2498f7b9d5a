// Which components each frame pass visits and in what order: the passes skip what has nothing
// to do, yet every component still gets its hooks in creation order, whenever it became ready.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

using namespace gh;

namespace {

constexpr double kFrame = 1.0 / 60.0;

using Trace = std::shared_ptr<std::vector<std::string>>;

// Writes its id to a trace shared with the test when it starts. The trace must be set before the
// first frame, because start() uses it unchecked.
struct Starter : Behaviour<Starter> {
    Trace trace;
    std::string id;
    void start() override { trace->push_back(id); }
};

// Counts the hooks it has; the others stay the engine's defaults.
struct OnlyUpdate : Behaviour<OnlyUpdate> {
    int calls = 0;
    void update() override { ++calls; }
};
struct OnlyFixed : Behaviour<OnlyFixed> {
    int calls = 0;
    void fixed_update() override { ++calls; }
};
struct OnlyLate : Behaviour<OnlyLate> {
    int calls = 0;
    void late_update() override { ++calls; }
};

// Notes the frame each of its calls and sequence steps ran in.
struct Stamped : Behaviour<Stamped> {
    // Frame numbers in the order the stamps were made; one frame can appear more than once.
    std::vector<long> at;
    std::function<void(Stamped&)> on_call;
    void stamp() { at.push_back(engine().time().frame); }
    // Asks for a call with no delay. It isn't made here but by the engine's timed pass, which
    // stamps the frame and then runs on_call, so on_call can hand out further calls while that
    // pass is still going.
    void call_now() {
        invoke(
            [this] {
                stamp();
                if (on_call) on_call(*this);
            },
            0);
    }
    // Waits before each stamp, so the stamps begin after a next_frame() wait and steps(n) leaves n
    // of them: steps(2) stamps twice and ends.
    Seq steps(int n) {
        for (int i = 0; i < n; ++i) {
            co_await next_frame();
            stamp();
        }
    }
};

// An engine with one empty scene, loaded in the constructor so that scene() has something to
// dereference from the start.
struct World {
    Engine engine{3};
    World() {
        engine.register_scene("main", [](Scene&) {});
        engine.load_scene("main");
    }
    Scene& scene() { return *engine.scene(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.frame(kFrame);
    }
};

}  // namespace

TEST(PassOrder, StartsGoInCreationOrderWhateverOrderTheyBecameReady) {
    struct Case {
        const char* ready_by;
        // hold keeps the component from starting and release lifts that again. Both get the object
        // and the component, and each case uses the one it needs.
        std::function<void(SceneObject&, Starter&)> hold, release;
    };
    const std::vector<Case> cases = {
        {"showing its object", [](SceneObject& o, Starter&) { o.set_active(false); },
         [](SceneObject& o, Starter&) { o.set_active(true); }},
        {"enabling it", [](SceneObject&, Starter& c) { c.set_enabled(false); },
         [](SceneObject&, Starter& c) { c.set_enabled(true); }},
        {"moving it under a shown parent",
         [](SceneObject& o, Starter&) {
             // The object itself stays active and is held back only through its hidden parent.
             SceneObject& hidden = o.scene()->create("hidden");
             hidden.set_active(false);
             o.set_parent(&hidden);
         },
         [](SceneObject& o, Starter&) { o.set_parent(nullptr); }},
    };
    for (const Case& c : cases) {
        World w;
        auto trace = std::make_shared<std::vector<std::string>>();
        auto add = [&](const std::string& id) -> Starter& {
            SceneObject& o = w.scene().create(id);
            Starter& s = o.add<Starter>();
            s.trace = trace;
            s.id = id;
            return s;
        };
        Starter& first = add("first");
        // Held before a frame has run, so the component can't have started yet.
        c.hold(first.object(), first);
        add("second");
        w.frames(2);
        // The held component hasn't started, while the one created after it has.
        ASSERT_EQ(*trace, std::vector<std::string>{"second"}) << c.ready_by;
        // Made later, but ready in the same frame as the one held back.
        add("third");
        // "third" was ready before this release, so going by readiness would give "third",
        // "first". Going by creation gives the reverse, which is what the trace must show.
        c.release(first.object(), first);
        w.frames(1);
        EXPECT_EQ(*trace, (std::vector<std::string>{"second", "first", "third"})) << c.ready_by;
    }
}

TEST(PassOrder, EachHookKeepsComingToTheComponentsThatHaveIt) {
    World w;
    SceneObject& o = w.scene().create("o");
    auto& u = o.add<OnlyUpdate>();
    auto& f = o.add<OnlyFixed>();
    auto& l = o.add<OnlyLate>();
    // Each component has a single hook, so a pass that dropped it from its list, or visited it
    // twice, would move its count away from 5.
    w.frames(5);
    // One fixed step a frame at this rate.
    EXPECT_EQ(u.calls, 5);
    EXPECT_EQ(f.calls, 5);
    EXPECT_EQ(l.calls, 5);
    // A copy (which takes the counts) of components the passes skip for their other hooks.
    SceneObject& copy = w.engine.instantiate(o);
    // The copy starts from the copied count of 5 and two frames add 2, so 7 shows that it was
    // visited once in each frame, as the original was.
    w.frames(2);
    EXPECT_EQ(copy.get<OnlyUpdate>()->calls, 7);
    EXPECT_EQ(copy.get<OnlyFixed>()->calls, 7);
    EXPECT_EQ(copy.get<OnlyLate>()->calls, 7);
    EXPECT_EQ(u.calls, 7);
}

TEST(PassOrder, ACallGivenDuringTheTimedPassRunsThisFrameOnlyWhenItsComponentIsStillAhead) {
    World w;
    Scene& s = w.scene();
    // The order of creation is the order of the pass here: early, then giver, then late.
    auto& early = s.create("early").add<Stamped>();
    auto& giver = s.create("giver").add<Stamped>();
    auto& late = s.create("late").add<Stamped>();
    // Only giver has an on_call, so the calls it hands out stamp their component and go no
    // further.
    giver.on_call = [&](Stamped&) {
        early.call_now();
        late.call_now();
    };
    w.frames(1);
    // Runs in frame f, in the middle of the timed pass. The two calls it gives are both due at
    // once, but the pass still has late in front of it and has left early behind, so late stamps f
    // and early f + 1.
    giver.call_now();
    w.frames(1);
    const long f = w.engine.time().frame;
    EXPECT_EQ(giver.at, std::vector<long>{f});
    EXPECT_EQ(late.at, std::vector<long>{f});  // not reached yet in this pass
    EXPECT_TRUE(early.at.empty());             // already passed
    w.frames(1);
    EXPECT_EQ(early.at, std::vector<long>{f + 1});
}

TEST(PassOrder, TimedWorkThatEndsAndStartsAgainStillRuns) {
    World w;
    auto& c = w.scene().create("c").add<Stamped>();
    // One step in three frames: the sequence is over well before the count below, which must find
    // it removed.
    c.start_sequence(c.steps(1));
    w.frames(3);
    ASSERT_EQ(c.at.size(), 1u);
    EXPECT_EQ(c.running_sequences(), 0u);
    // The component had no timed work left, so the pass may have stopped visiting it. New work has
    // to bring it back: one stamp from before, two steps and one call make 4.
    c.start_sequence(c.steps(2));
    c.call_now();
    w.frames(3);
    EXPECT_EQ(c.at.size(), 4u);  // the call and both steps
}

TEST(PassOrder, AKeptComponentKeepsItsCallsAndStartsInTheNextSceneWhenShown) {
    World w;
    SceneObject& keeper = w.scene().create("keeper");
    auto& ticking = keeper.add<Stamped>();
    // The interval equals the frame length, so one call is due in each frame and a frame missed
    // during the scene switch would show in the count.
    ticking.invoke_repeating([&] { ticking.stamp(); }, 0, kFrame);
    // A child of the kept object, so it crosses to the next scene with it, hidden and not yet
    // started.
    SceneObject& waiting = w.scene().create("waiting", &keeper);
    waiting.set_active(false);
    auto trace = std::make_shared<std::vector<std::string>>();
    auto& starter = waiting.add<Starter>();
    starter.trace = trace;
    starter.id = "waiting";
    w.engine.keep_across_loads(keeper);
    w.frames(2);
    const size_t before = ticking.at.size();
    EXPECT_GE(before, 2u);
    w.engine.load_scene("main");
    w.frames(3);
    // Three frames after the load give exactly three more calls: the repeating call was neither
    // lost nor doubled by the switch.
    EXPECT_EQ(ticking.at.size(), before + 3);
    EXPECT_TRUE(trace->empty());
    // The starter was never active in either scene, so its first start must come from the new
    // scene's passes.
    waiting.set_active(true);
    w.frames(1);
    EXPECT_EQ(*trace, std::vector<std::string>{"waiting"});
}
