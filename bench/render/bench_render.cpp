// Drawing against the game: one frame with 200 pieces in the machine, headless (the game's own
// frame) and then its draws built and submitted to OpenGL. Reports draw time / headless time and
// draw calls per frame, which must not grow with the pieces.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>

#include "app/game_app.h"
#include "game/machine/machine.h"
#include "game/slots/slots.h"
#include "platform/physics/physics.h"
#include "platform/render/draw_list.h"
#include "platform/render/gl/renderer.h"
#include "platform/render/render.h"
#include "tests/render_gl/gl_context.h"

namespace {

constexpr int W = 1280, H = 720;

// This thread's CPU time: our building and submitting, not the software rasteriser's threads.
double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// N pieces of the first object held in the machine by a tray under the rollers, each with a
// mesh of its own, as slice pieces have.
struct Pieces {
    std::unique_ptr<GameApp> app;
    explicit Pieces(int n) {
        AppOptions o;
        o.data_dir = std::filesystem::temp_directory_path() / "grindhall-bench-render";
        std::filesystem::remove_all(*o.data_dir);
        app = std::make_unique<GameApp>(o);
        app->engine().set_screen_size({W, H});
        app->wait(1.5);
        gh::Scene& s = *app->engine().scene();
        // A new player is greeted by the daily reward; the table behind it is what we measure.
        if (gh::SceneObject* close = s.find("Close_dailyRewardPopUp");
            close && close->active_in_hierarchy())
            app->driver().click("Close_dailyRewardPopUp");
        s.find("BottomFloor")->set_active(false);
        gh::SceneObject& tray = s.create("Tray");
        tray.set_local_position(gh::Vec3(3, -1.2f, 1.65f));
        tray.add<gh::BoxCollider>().set_size(gh::Vec3(2.2f, 0.2f, 1.8f));
        const gh::SceneObject& tmpl = *app->driver().feature<Slots>()->catalogue[0];
        for (int i = 0; i < n; ++i) {
            const gh::Vec3 at(2.2f + 0.2f * float(i % 9), -0.9f + 0.18f * float(i / 72),
                              0.95f + 0.2f * float((i / 9) % 8));
            gh::SceneObject& p = app->engine().instantiate(
                tmpl, at, tmpl.rotation(), app->driver().feature<Machine>()->contents_root.get());
            p.set_local_scale(gh::Vec3(0.3f));
            auto* r = p.get<gh::MeshRenderer>();
            r->mesh = std::make_shared<const gh::Mesh>(*r->mesh);
        }
        app->wait(1.0);
    }
};

void BM_FrameWithDraws(benchmark::State& state) {
    HiddenGlWindow window(W, H);
    if (!window.ok()) {
        state.SkipWithError(("no OpenGL context: " + window.error()).c_str());
        return;
    }
    Pieces game(int(state.range(0)));
    gh::gl::Renderer renderer;
    gh::DrawSettings settings;
    settings.screen = {W, H};
    using clock = std::chrono::steady_clock;
    double headless = 0, drawing = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = thread_cpu();
        game.app->frame();
        const double c1 = thread_cpu();
        const auto w1 = clock::now();
        const gh::DrawList list = gh::build_draw_list(*game.app->engine().scene(), settings);
        renderer.draw(list, W, H);
        const double c2 = thread_cpu();
        state.PauseTiming();
        glFinish();  // the rasteriser's share is not the CPU cost of drawing we measure
        wall += std::chrono::duration<double>(clock::now() - w1).count();
        state.ResumeTiming();
        headless += c1 - c0;
        drawing += c2 - c1;
    }
    const double n = double(state.iterations());
    state.counters["headless_us"] = headless / n * 1e6;
    state.counters["draw_us"] = drawing / n * 1e6;
    state.counters["draw_wall_us"] = wall / n * 1e6;  // with the software rasteriser finishing
    state.counters["draw_per_headless"] = drawing / std::max(headless, 1e-12);
    state.counters["draw_calls"] = renderer.stats().draw_calls;
    // The quality the renderer chose for this context: a CPU rasteriser starts lower.
    state.counters["msaa"] = renderer.quality().msaa_samples;
    state.counters["shadow_map"] = renderer.quality().shadow_size;
    state.counters["software"] = renderer.stats().software ? 1 : 0;
    state.counters["meshes"] =
        double(gh::build_draw_list(*game.app->engine().scene(), settings).meshes.size());
}
BENCHMARK(BM_FrameWithDraws)->Arg(0)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
