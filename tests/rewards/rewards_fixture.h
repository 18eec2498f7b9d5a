#pragma once
// A real game headless whose saved record starts as a test needs it: a first run writes the
// record, the test edits the file, and the game under test reads it back.
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "tests/game/harness.h"

struct RewardsGame {
    using Edit = std::function<void(nlohmann::json& record)>;

    explicit RewardsGame(const Edit& edit = {});
    // Ends the running game and starts it again from what it saved.
    void restart();

    Game& g() { return *game_; }
    nlohmann::json saved() const;
    bool shown(const std::string& name) { return game_->find(name).active_in_hierarchy(); }
    std::string text(const std::string& name);

    TempDir dir;

  private:
    std::unique_ptr<Game> game_;
};
