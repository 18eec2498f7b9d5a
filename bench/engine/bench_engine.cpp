// One engine frame over a scene of many objects with a few components each, most of them idle
// as most of a real scene is: the cost is what the frame passes spend visiting components.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace {

// A component that only holds data, as colliders, renderers and markers do.
struct Idle : gh::Behaviour<Idle> {
    float value = 0;
};

// One that works every frame.
struct Ticker : gh::Behaviour<Ticker> {
    long ticks = 0;
    void update() override { ++ticks; }
};

// One that runs a slow repeating call, as the coin refresh does.
struct Refresher : gh::Behaviour<Refresher> {
    long calls = 0;
    void start() override {
        invoke_repeating([this] { ++calls; }, 0.1, 0.1);
    }
};

// `objects` objects of three components each; every tenth works each frame and every fiftieth
// has a repeating call.
void build(gh::Scene& s, int objects) {
    for (int i = 0; i < objects; ++i) {
        gh::SceneObject& o = s.create("Object" + std::to_string(i));
        o.add<Idle>();
        o.add<Idle>();
        if (i % 10 == 0) {
            o.add<Ticker>();
        } else if (i % 50 == 1) {
            o.add<Refresher>();
        } else {
            o.add<Idle>();
        }
    }
}

void BM_MostlyIdleFrame(benchmark::State& state) {
    const int objects = int(state.range(0));
    gh::Engine engine(1);
    engine.register_scene("main", [objects](gh::Scene& s) { build(s, objects); });
    engine.load_scene("main");
    for (int i = 0; i < 10; ++i)
        engine.frame(1.0 / 60.0);  // everything has started
    for (auto _ : state)
        engine.frame(1.0 / 60.0);
    state.counters["components"] = double(objects * 3);
}
BENCHMARK(BM_MostlyIdleFrame)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same scene while one object a frame is made from a template and one destroyed, as pieces
// come and go while the machine crushes.
void BM_ChurningFrame(benchmark::State& state) {
    const int objects = int(state.range(0));
    gh::Engine engine(1);
    const gh::SceneObject* piece = nullptr;
    engine.register_scene("main", [objects, &piece](gh::Scene& s) {
        build(s, objects);
        gh::SceneObject& t = s.create_template("Piece");
        t.add<Idle>();
        t.add<Ticker>();
        piece = &t;
    });
    engine.load_scene("main");
    std::vector<gh::Ref<gh::SceneObject>> live;
    for (int i = 0; i < 10; ++i)
        engine.frame(1.0 / 60.0);
    for (auto _ : state) {
        live.push_back(engine.instantiate(*piece).ref());
        if (live.size() > 20) {
            if (auto o = live.front().lock()) engine.destroy(*o);
            live.erase(live.begin());
        }
        engine.frame(1.0 / 60.0);
    }
}
BENCHMARK(BM_ChurningFrame)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace
