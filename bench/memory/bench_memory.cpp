// Memory over a long session: the real game headless and idle for four game hours, its resident
// size read at the start and after each hour. The figures are the point (counters in MiB); the
// time is only how long it took.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/game_app.h"

namespace {

// The resident set of this process in MiB, from /proc.
double rss_mib() {
    std::ifstream f("/proc/self/status");
    std::string key;
    long kib = 0;
    while (f >> key) {
        if (key == "VmRSS:") {
            f >> kib;
            break;
        }
        f.ignore(1 << 12, '\n');
    }
    return double(kib) / 1024.0;
}

void BM_FourIdleGameHours(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("grindhall-bench-memory-" + std::to_string(::getpid()));
    for (auto _ : state) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        {
            AppOptions o;
            o.data_dir = dir;
            GameApp app(o);
            app.wait(60);  // the scene is up, the first save written, every pool filled once
            const double start = rss_mib();
            state.counters["rss_start_MiB"] = start;
            for (int hour = 1; hour <= 4; ++hour) {
                app.wait(3600);
                state.counters["rss_h" + std::to_string(hour) + "_MiB"] = rss_mib();
            }
            state.counters["rss_end_MiB"] = rss_mib();
            state.counters["growth_MiB"] = rss_mib() - start;
            state.counters["log_lines"] = double(app.engine().log().lines().size());
        }
        std::filesystem::remove_all(dir);
    }
}
BENCHMARK(BM_FourIdleGameHours)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
