#include "tests/game/harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "game/art/icons.h"
#include "game/daily/daily_reward.h"
#include "platform/device/bridge.h"

namespace {
// Tests that paint an icon before they start a game find the game's art too.
[[maybe_unused]] const bool game_icons_added = (register_game_icons(), true);
}  // namespace

TempDir::TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("grindhall-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void TempDir::write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
}

namespace {
AppOptions options_for(const std::filesystem::path& dir, uint64_t seed) {
    AppOptions o;
    o.data_dir = dir;
    o.seed = seed;
    return o;
}
}  // namespace

Game::Game(const std::filesystem::path& dir, uint64_t seed) : app(options_for(dir, seed)) {
    // On a first run the daily reward opens its popup over everything and asks the web time;
    // the tests of the other parts play with it switched off (tests/daily plays it).
    for (auto* tm : app.engine().scene()->all<DailyReward>())
        tm->set_enabled(false);
    // An address the game opens goes to a program that does nothing with it, never to the
    // desktop's opener (a shell script that hands it on); the link tests set a recording one.
    gh::DeviceBridge::of(app.engine()).set_launcher({"true"});
}

gh::SceneObject& Game::find(const std::string& name) {
    const auto all = scene().find_all(name);
    if (all.empty()) throw std::logic_error("no object " + name);
    if (all.size() > 1)
        throw std::logic_error(name + " names " + std::to_string(all.size()) +
                               " objects; give its path");
    return *all.front();
}

void Game::drag(const std::string& slot, const std::string& target) {
    app.driver().press(slot);
    app.driver().move(target);
    app.driver().release();
}
