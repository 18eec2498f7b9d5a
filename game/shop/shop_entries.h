#pragma once
// The shop's entries: one per catalogue object and one per machine, each with its price, a buy
// button shown until the item is bought and a select button that works once it is.
#include <cstdint>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class Shop;

class ObjectEntry : public gh::Behaviour<ObjectEntry> {
  public:
    gh::Ref<gh::Label> name_label, price, crushCoins;
    gh::Ref<gh::Label> pays;               // what a crush of the object pays now
    gh::Ref<gh::SceneObject> in_use_mark;  // shown while the object is the one in use
    bool isPurchase = false;
    int32_t item = 0;
    gh::Ref<gh::Button> buy_button, select_button;
    int32_t item_price = 0;

    void buy();
    // Paging only shows an entry; its "Use" button makes a bought machine the one in use.
    void select();
    void show_lock_state();
    void remap(const gh::CloneMap& m) override;

  private:
    gh::Ref<Shop> shop_;
};

class MachineEntry : public gh::Behaviour<MachineEntry> {
  public:
    gh::Ref<gh::Label> name_label, price;
    gh::Ref<gh::SceneObject> in_use_mark;  // shown while the machine is the one in use
    bool isPurchase = false;
    int32_t item = 0;
    gh::Ref<gh::Button> buy_button, select_button;
    int32_t item_price = 0;

    void awake() override;
    void buy();
    void select();
    void show_lock_state();
    void remap(const gh::CloneMap& m) override;

  private:
    gh::Ref<Shop> shop_;
};
