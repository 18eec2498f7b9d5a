// The shop and its entries.
#include "game/shop/shop.h"

#include "game/ads/ad_requests.h"
#include "game/base/find.h"
#include "game/dialogs/dialogs.h"
#include "game/machine/machine.h"
#include "game/machine/payout.h"
#include "game/record/abbreviation.h"
#include "game/record/coins.h"
#include "game/record/record.h"
#include "game/shop/shop_entries.h"
#include "game/shop/wire.h"
#include "game/slots/slots.h"
#include "game/sound/sound_manager.h"
#include "game/unlocks/unlocks.h"

namespace {

// A price the balance cannot pay reads so: its text and its button.
template <class Entry>
void show_affordable(Entry& e, int32_t balance) {
    // A balance equal to the price counts as enough: 500 coins cover a price of 500. buy_object()
    // and buy_machine() refuse only a balance below the price, so the colours and the purchase
    // agree.
    const bool can_pay = balance >= e.item_price;
    if (e.price) e.price->color = can_pay ? Shop::kAffordable : Shop::kUnaffordable;
    if (e.buy_button)
        if (auto* img = e.buy_button->target_graphic.get())
            img->color = can_pay ? Shop::kAffordable : Shop::kUnaffordableButton;
}

template <class Entry>
void show_in_use(Entry& e, bool in_use) {
    // Called for each entry in each frame, so the mark is touched only when its state really
    // changes.
    if (e.in_use_mark && e.in_use_mark->active_self() != in_use) e.in_use_mark->set_active(in_use);
}

template <class Entry>
void show_lock_state_of(Entry& e) {
    // The buy button disappears once the item is bought, while the select button stays visible and
    // merely stops responding until then.
    if (e.buy_button) e.buy_button->object().set_active(!e.isPurchase);
    if (e.select_button) e.select_button->interactable = e.isPurchase;
}

// Three bought out of twenty reads "(3/20)".
std::string header(int bought, size_t total) {
    return "(" + std::to_string(bought) + "/" + std::to_string(total) + ")";
}

}  // namespace

// ---- the entries ------------------------------------------------------------------------------

void ObjectEntry::buy() {
    // Nothing is spent here. offer_object() only opens a dialog, and the coins go when
    // Shop::buy_object() runs.
    Shop* shop = game::find(scene(), shop_);
    if (shop) shop->offer_object(item_price, item);
    if (shop) shop->click_sound();
}

void ObjectEntry::select() {
    // Works from the entry's own copy of the flag, which show_objects() and show_lock_states()
    // refresh from the record. A purchase made elsewhere has to be followed by one of them before
    // this button does anything.
    if (!isPurchase) return;
    Shop* shop = game::find(scene(), shop_);
    if (!shop) return;
    shop->select_object(item);
    shop->click_sound();
}

void ObjectEntry::show_lock_state() {
    show_lock_state_of(*this);
}

// Every reference to one of the entry's own parts needs a line here, so that a cloned entry drives
// its own labels and buttons and not those of the entry it was cloned from. The same goes for
// MachineEntry.
void ObjectEntry::remap(const gh::CloneMap& m) {
    m.fix(name_label);
    m.fix(price);
    m.fix(crushCoins);
    m.fix(pays);
    m.fix(in_use_mark);
    m.fix(buy_button);
    m.fix(select_button);
}

void MachineEntry::awake() {
    engine().log().write(shop_wire::kMachineEntryAwakeLog);
}

void MachineEntry::buy() {
    Shop* shop = game::find(scene(), shop_);
    if (shop) shop->offer_machine(item_price, item);
    if (shop) shop->click_sound();
}

void MachineEntry::select() {
    if (!isPurchase) return;
    Shop* shop = game::find(scene(), shop_);
    if (!shop) return;
    shop->select_machine(item);
    shop->click_sound();
}

void MachineEntry::show_lock_state() {
    show_lock_state_of(*this);
}

void MachineEntry::remap(const gh::CloneMap& m) {
    m.fix(name_label);
    m.fix(price);
    m.fix(in_use_mark);
    m.fix(buy_button);
    m.fix(select_button);
}

// ---- the shop ---------------------------------------------------------------------------------

Record* Shop::record() {
    // Looked up again on each call and may come back null, so each caller checks it before
    // touching the data.
    return game::find(scene(), record_);
}

void Shop::click_sound() {
    if (auto* s = game::find(scene(), sound_)) s->play_other(0);
}

void Shop::select_object(int item) {
    Record* r = record();
    if (!r) return;
    r->data.currentObject = item;
    if (auto* s = game::find(scene(), slots_)) s->refresh_placeable();
    // The contents were made for the object chosen before, so they go when the choice changes.
    if (auto* m = game::find(scene(), machine_)) m->clear_contents();
}

void Shop::select_machine(int item) {
    if (Record* r = record()) r->data.currentShredMachine = item;
}

void Shop::show_objects() {
    Record* r = record();
    if (!r) return;
    const GameData& data = r->data;
    int bought = 0;
    // Stops at the shorter of the two lists. Entries beyond the catalogue keep what they last
    // showed, and objects without an entry are not drawn.
    for (size_t i = 0; i < object_entries.size() && i < data.objectSpec.size(); ++i) {
        if (!object_entries[i]) continue;
        auto* e = object_entries[i]->get<ObjectEntry>();
        if (!e) continue;
        const auto& item = data.objectSpec[i];
        object_entries[i]->set_name(item.objName);
        if (e->name_label) e->name_label->text = item.objName;
        if (e->price) e->price->text = AbbreviationUtility::AbbreviateNumber(float(item.price));
        e->isPurchase = item.isPurchase;
        // The index travels with the entry: buy() hands it to offer_object(), which keeps it as
        // chosen_object, and buy_object() uses it to index objectSpec again. Entry order and
        // record order must therefore match.
        e->item = int32_t(i);
        e->item_price = item.price;
        e->show_lock_state();
        if (item.isPurchase) ++bought;
    }
    // The total is the whole catalogue, whereas the bought number counts only objects that have an
    // entry.
    if (bought_count_label) bought_count_label->text = header(bought, data.objectSpec.size());
}

// Works as show_objects() does, but leaves the names alone and has no bought count.
void Shop::show_machines() {
    Record* r = record();
    if (!r) return;
    const GameData& data = r->data;
    for (size_t i = 0; i < machine_entries.size() && i < data.shredSpec.size(); ++i) {
        if (!machine_entries[i]) continue;
        auto* e = machine_entries[i]->get<MachineEntry>();
        if (!e) continue;
        const auto& machine = data.shredSpec[i];
        if (e->price) e->price->text = AbbreviationUtility::AbbreviateNumber(float(machine.price));
        e->isPurchase = machine.isPurchase;
        e->item = int32_t(i);
        e->item_price = machine.price;
        e->show_lock_state();
    }
}

// The light refresh after a purchase or an unlock: only the bought flags, the buttons and the
// count are redone. Names and prices stay as show_objects() and show_machines() left them.
void Shop::show_lock_states() {
    Record* r = record();
    if (!r) return;
    const GameData& data = r->data;
    int bought = 0;
    for (size_t i = 0; i < object_entries.size() && i < data.objectSpec.size(); ++i) {
        if (!object_entries[i]) continue;
        if (auto* e = object_entries[i]->get<ObjectEntry>()) {
            e->isPurchase = data.objectSpec[i].isPurchase;
            e->show_lock_state();
            if (e->isPurchase) ++bought;
        }
    }
    for (size_t i = 0; i < machine_entries.size() && i < data.shredSpec.size(); ++i) {
        if (!machine_entries[i]) continue;
        if (auto* e = machine_entries[i]->get<MachineEntry>()) {
            e->isPurchase = data.shredSpec[i].isPurchase;
            e->show_lock_state();
        }
    }
    if (bought_count_label) bought_count_label->text = header(bought, data.objectSpec.size());
}

void Shop::offer_object(int price, int item) {
    Record* r = record();
    Dialogs* dialogs = game::find(scene(), dialogs_);
    if (!r || !dialogs) return;
    // The layer is shown first because either outcome below puts a dialog on it.
    set_shown(dialogs->layer, true);
    if (r->coin_balance() < price) {
        set_shown(dialogs->not_enough_coins, true);
        return;
    }
    set_shown(buy_object_dialog, true);
    if (object_price_label)
        object_price_label->text = AbbreviationUtility::AbbreviateNumber(float(price));
    // Set only when the confirmation is really offered, so a refused offer leaves the earlier
    // choice in place.
    chosen_object = item;
}

void Shop::offer_machine(int price, int item) {
    Record* r = record();
    Dialogs* dialogs = game::find(scene(), dialogs_);
    if (!r || !dialogs) return;
    set_shown(dialogs->layer, true);
    if (r->coin_balance() < price) {
        set_shown(dialogs->not_enough_coins, true);
        return;
    }
    set_shown(buy_machine_dialog, true);
    if (machine_price_label)
        machine_price_label->text = AbbreviationUtility::AbbreviateNumber(float(price));
    chosen_machine = item;
}

void Shop::buy_object() {
    Record* r = record();
    Dialogs* dialogs = game::find(scene(), dialogs_);
    if (!r || !dialogs) return;
    GameData& data = r->data;
    // chosen_object is a public field that other code can set, so its range is checked before it
    // indexes the record.
    if (chosen_object < 0 || size_t(chosen_object) >= data.objectSpec.size()) return;
    auto& item = data.objectSpec[chosen_object];
    // The balance may have dropped since the dialog opened; it never goes below zero for a buy.
    if (r->coin_balance() < item.price) {
        set_shown(buy_object_dialog, false);
        dialogs->show_not_enough_coins();
        return;
    }
    // The dialog goes with its layer, or it would come back with the next dialog shown.
    set_shown(buy_object_dialog, false);
    set_shown(dialogs->layer, false);
    // Coins, current object and bought flag all change before the one save() below, so the stored
    // record never holds the payment without the item. With 1200 coins and a price of 500, 700 is
    // written back. The price comes from the record, not from the dialog's label.
    data.coins = format_coins(subtract_coins(r->coin_balance(), float(item.price)));
    data.currentObject = chosen_object;
    item.isPurchase = true;
    r->save();
    // Must come after isPurchase is set, since it copies that flag into the entries.
    show_lock_states();
    if (auto* s = game::find(scene(), slots_)) s->refresh_placeable();
    if (auto* u = game::find(scene(), unlocks_)) u->show_new_object(0);
    // The bought object is now the current one, so the machine is emptied just as select_object()
    // does.
    if (auto* m = game::find(scene(), machine_)) m->clear_contents();
    if (auto* a = game::find(scene(), ads_)) a->show_interstitial_later();
}

void Shop::buy_machine() {
    Record* r = record();
    Dialogs* dialogs = game::find(scene(), dialogs_);
    if (!r || !dialogs) return;
    GameData& data = r->data;
    // The same steps as buy_object(), with the same single save. A machine changes neither the
    // objects that can be placed nor the unlock display, so those refreshes are absent here.
    if (chosen_machine < 0 || size_t(chosen_machine) >= data.shredSpec.size()) return;
    auto& machine = data.shredSpec[chosen_machine];
    // The balance may have dropped since the dialog opened; it never goes below zero for a buy.
    if (r->coin_balance() < machine.price) {
        set_shown(buy_machine_dialog, false);
        dialogs->show_not_enough_coins();
        return;
    }
    // The dialog goes with its layer, or it would come back with the next dialog shown.
    set_shown(buy_machine_dialog, false);
    set_shown(dialogs->layer, false);
    data.coins = format_coins(subtract_coins(r->coin_balance(), float(machine.price)));
    data.currentShredMachine = chosen_machine;
    machine.isPurchase = true;
    r->save();
    show_lock_states();
    if (auto* a = game::find(scene(), ads_)) a->show_interstitial_later();
}

void Shop::update() {
    show_marks();
    show_payouts();
}

void Shop::show_marks() {
    Record* r = record();
    if (!r) return;
    const GameData& data = r->data;
    // Read once per frame and used for all entries, so every price is judged against the same
    // balance.
    const int32_t balance = r->coin_balance();
    for (size_t i = 0; i < object_entries.size(); ++i)
        if (auto* e = object_entries[i] ? object_entries[i]->get<ObjectEntry>() : nullptr) {
            show_affordable(*e, balance);
            // The bought flag is tested too, so an entry still locked carries no mark even if the
            // record names it as current. At most one object entry is marked, because the index
            // has to equal currentObject.
            show_in_use(*e, e->isPurchase && data.currentObject == int32_t(i));
        }
    for (size_t i = 0; i < machine_entries.size(); ++i)
        if (auto* e = machine_entries[i] ? machine_entries[i]->get<MachineEntry>() : nullptr) {
            show_affordable(*e, balance);
            show_in_use(*e, e->isPurchase && data.currentShredMachine == int32_t(i));
        }
}

void Shop::show_payouts() {
    Record* r = record();
    if (!r) return;
    const GameData& data = r->data;
    const float income = crush_income(engine());
    // Formatting every card in each frame would be wasted work, so the texts are rebuilt only when
    // the gold, the income or the catalogue size differs from the last build. Exact float
    // comparison is fine here, as the values are compared with stored copies of themselves. If
    // crush_payout() comes to depend on anything else that changes, that value must join this test
    // or the cards will go stale.
    if (data.gold == payouts_gold_ && income == payouts_income_ &&
        data.objectSpec.size() == payouts_count_)
        return;
    payouts_gold_ = data.gold;
    payouts_income_ = income;
    payouts_count_ = data.objectSpec.size();
    for (size_t i = 0; i < object_entries.size(); ++i)
        if (auto* e = object_entries[i] ? object_entries[i]->get<ObjectEntry>() : nullptr)
            if (e->pays)
                e->pays->text =
                    AbbreviationUtility::AbbreviateNumber(crush_payout(data, income, int32_t(i)));
}
