#pragma once
// The shop's entries: one per catalogue object and one per machine, each with its price, a buy
// button shown until the item is bought and a select button that works once it is.
#include <cstdint>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

struct GameData;

class objectDetailManager : public gh::Behaviour<objectDetailManager> {
  public:
    gh::Ref<gh::Label> nameOfItem, price, crushCoins;
    bool isPurchase = false;
    int32_t itemNumber = 0;
    gh::Ref<gh::Button> buyButton, selectButton;
    int32_t itemPrice = 0;

    void onBuy();
    void onSelect();
    void checkLockUnlock();
    void remap(const gh::CloneMap& m) override;
};

class ShredderMachineInformation : public gh::Behaviour<ShredderMachineInformation> {
  public:
    gh::Ref<gh::Label> nameOfItem, price;
    bool isPurchase = false;
    int32_t itemNumber = 0;
    gh::Ref<gh::Button> buyButton, selectButton;
    int32_t itemPrice = 0;

    void awake() override;
    // A bought machine becomes the current one whenever its entry comes into view.
    void on_enable() override { onSelect(); }
    void onBuy();
    void onSelect();
    void checkLockUnlock();
    void remap(const gh::CloneMap& m) override;
};

// The gold stat's share of an object's crush coins, as the shop shows it: none at the starting
// gold, else gold percent of the coins rounded to the nearest whole, halves to even.
int32_t gold_bonus(const GameData& d, int32_t crushCoins);
