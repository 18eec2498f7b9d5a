#pragma once
// The shop: an entry per catalogue object and per machine. Buying asks for confirmation, spends
// the coins, marks the item bought and makes it current; a bought item is selected again for
// free. Prices live in the save's records, which start from the catalogue.
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class AdRequests;
class Dialogs;
class Machine;
class Record;
class Slots;
class Sounds;
class Unlocks;

class Shop : public gh::Behaviour<Shop> {
  public:
    using ObjRef = gh::Ref<gh::SceneObject>;

    std::vector<ObjRef> object_entries;   // entry i for object i
    std::vector<ObjRef> machine_entries;  // entry i for machine i
    gh::Ref<gh::Label> bought_count_label, object_price_label, machine_price_label;
    // The object the buy dialog or the level's free unlock is about, and the machine.
    int32_t chosen_object = 0, chosen_machine = 0;
    ObjRef buy_object_dialog, buy_machine_dialog;

    // The entries take their names, prices and lock states from the record.
    void show_objects();
    void show_machines();
    void show_lock_states();
    // The buy dialog for an item, or "not enough coins".
    void offer_object(int price, int item);
    void offer_machine(int price, int item);
    void buy_object();
    void buy_machine();
    // A bought entry's select button.
    void select_object(int item);
    void select_machine(int item);
    void click_sound();
    // Each frame: prices the balance cannot pay are drawn as such, the items in use carry
    // their mark, and the cards' crush payouts follow the gold and income upgrades.
    void update() override;
    void show_marks();
    void show_payouts();

    Record* record();

    // How a price reads: one the balance covers, one it does not.
    static inline const gh::Color kAffordable{1, 1, 1, 1};
    static inline const gh::Color kUnaffordable{1.0f, 0.45f, 0.42f, 1};
    // The buy button behind a price the balance does not cover is dimmed.
    static inline const gh::Color kUnaffordableButton{0.55f, 0.55f, 0.6f, 1};

  private:
    gh::Ref<Record> record_;
    gh::Ref<Dialogs> dialogs_;
    gh::Ref<Slots> slots_;
    gh::Ref<Unlocks> unlocks_;
    gh::Ref<Machine> machine_;
    gh::Ref<AdRequests> ads_;
    gh::Ref<Sounds> sound_;
    float payouts_gold_ = -1, payouts_income_ = -1;  // what the payouts shown were made from
    size_t payouts_count_ = 0;
};
