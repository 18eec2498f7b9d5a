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
    GameManager& gm() { return game.gm(); }
    void set_coins(int money) {
        gm().data.coins = std::to_string(money);
        gm().SaveJsonData();
    }
    int coins() { return std::stoi(*gm().data.coins); }
    nlohmann::json saved() const {
        return nlohmann::json::parse(dir.read("data.json"))["gameData"];
    }
    bool shown(const std::string& name) { return game.find(name).active_in_hierarchy(); }
};
