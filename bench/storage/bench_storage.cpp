// Start-up reads of the data files as a player's folder can hold them: preferences and a save
// with many keys. Both grow as n log n; the goal is a start well under a second at 200k keys.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/record/game_data.h"
#include "platform/storage/prefs.h"
#include "platform/storage/storage.h"

namespace {

std::filesystem::path bench_dir(const char* name) {
    auto p = std::filesystem::temp_directory_path() / (std::string("grindhall-bench-") + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

std::string many_members(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    return text;
}

void BM_PrefsLoad(benchmark::State& state) {
    const auto dir = bench_dir("prefs");
    std::ofstream(dir / "prefs.json") << "{" << many_members(int(state.range(0))) << "}";
    gh::Storage storage(dir);
    for (auto _ : state) {
        gh::Prefs prefs(storage);
        benchmark::DoNotOptimize(prefs.get_int("k0"));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PrefsLoad)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

void BM_SaveReadWithUnknownMembers(benchmark::State& state) {
    const std::string text =
        "{\"gameData\": {\"coins\": \"5\", " + many_members(int(state.range(0))) + "}}";
    for (auto _ : state)
        benchmark::DoNotOptimize(read_save_text(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SaveReadWithUnknownMembers)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
