#pragma once
// The stats: speed, power and gold, bought with coins. Each purchase raises the stat by a fixed
// step and the price is a fixed multiple of the stat, so every stat starts at 500 coins and costs
// 500 more after each purchase. Gold adds a share of each object's crush coins.
#include <vector>

#include "game/record/game_data.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class Record;
class Shop;

class Stats : public gh::Behaviour<Stats> {
  public:
    enum class Stat { Speed = 0, Power = 1, Gold = 2 };

    std::vector<gh::Ref<gh::Label>> labels;  // speed level, price; power ...; gold ...
    Stat chosen = Stat::Speed;

    // The stat's buy button: 1 speed, 2 power, 3 gold.
    void choose(int value);
    void buy(float price);
    void confirm();
    // Levels and prices, and the shop's crush coins with the gold bonus.
    void refresh();
    void show_speed();
    void show_power();
    void show_gold();

  private:
    Record* record();
    gh::Ref<Record> record_;
    gh::Ref<Shop> shop_;
};

// The gold stat's share of an object's crush coins, as the shop shows it: none at the starting
// gold, else gold percent of the coins rounded to the nearest whole, halves to even.
int32_t gold_bonus(const GameData& d, int32_t crushCoins);
