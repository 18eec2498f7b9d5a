#pragma once
// A started headless game with a chosen balance, and readers of what it saved.
#include <nlohmann/json.hpp>
#include <string>

#include "tests/game/harness.h"

struct Started {
    TempDir dir;
    Game game{dir.path()};
    explicit Started(int money = 1000) {
        game.run(0.5);
        set_coins(money);
    }
    // The game's features, as the tests reach them.
    Record& record() { return game.record(); }
    Shop& shop() { return game.shop(); }
    Stats& stats() { return game.stats(); }
    Unlocks& unlocks() { return game.unlocks(); }
    Levels& levels() { return game.levels(); }
    Machine& machine() { return game.machine(); }
    Slots& slots() { return game.slots(); }
    Dialogs& dialogs() { return game.dialogs(); }
    void set_coins(int money) {
        game.record().data.coins = std::to_string(money);
        game.record().save();
    }
    int coins() { return std::stoi(*game.record().data.coins); }
    nlohmann::json saved() const {
        return nlohmann::json::parse(dir.read("data.json"))["gameData"];
    }
    bool shown(const std::string& name) { return game.find(name).active_in_hierarchy(); }
};
