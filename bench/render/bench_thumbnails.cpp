// What drawing the catalogue's thumbnails costs the main scene's start-up: every object once,
// at the size the scene draws them.
#include <benchmark/benchmark.h>

#include "platform/render/thumbnail.h"
#include "scenes/builders.h"
#include "scenes/content.h"

namespace {

const Content& content() {
    static const Content c = load_content(assets_dir() / "content.json");
    return c;
}

void BM_AllThumbnails(benchmark::State& state) {
    const Content& c = content();
    for (auto _ : state)
        for (const ContentObject& o : c.objects) {
            gh::IconImage im = gh::make_thumbnail(*o.mesh, kThumbnailSize);
            benchmark::DoNotOptimize(im.rgba.data());
        }
    state.counters["objects"] = double(c.objects.size());
}
BENCHMARK(BM_AllThumbnails)->Unit(benchmark::kMillisecond);

}  // namespace
