// The shop: an entry per catalogue object and per machine. Buying asks for confirmation, spends
// the coins, marks the item bought and makes it current; a bought item is selected again for
// free. Prices live in the save's records, which start from the catalogue.
#include "core/abbreviation.h"
#include "core/coins.h"
#include "core/game_manager.h"
#include "economy/shop_entries.h"
#include "services/sound_manager.h"

namespace {

void click_sound() {
    // The manager may be absent, in which case the click is simply silent.
    if (SoundManager::Instance) SoundManager::Instance->PlaySound(0);
}

template <class Entry>
void show_lock_state(Entry& e) {
    // Serves both entry types, which share these field names. A bought item loses its buy button
    // altogether, while the select button stays visible and is only disabled until the purchase.
    if (e.buyButton) e.buyButton->object().set_active(!e.isPurchase);
    if (e.selectButton) e.selectButton->interactable = e.isPurchase;
}

std::string header(int bought, size_t total) {
    // With 3 of 25 bought this gives "(3/25)".
    return "(" + std::to_string(bought) + "/" + std::to_string(total) + ")";
}

}  // namespace

// ---- the entries ------------------------------------------------------------------------------

void objectDetailManager::onBuy() {
    // Uses the price and index that getDetailsObject() stored in the entry. This only opens a
    // dialog; the coins are spent in ConfirmPurchase().
    if (auto* gm = GameManager::Instance) gm->purchaseCar(itemPrice, itemNumber);
    click_sound();
}

void objectDetailManager::onSelect() {
    // The select button is already disabled for a locked item; this also covers a call that does
    // not come through the button.
    if (!isPurchase) return;
    if (auto* gm = GameManager::Instance) {
        gm->data.currentObject = itemNumber;
        gm->addUnlockObjects();
        gm->deleteCurrentObject();
    }
    click_sound();
}

void objectDetailManager::checkLockUnlock() {
    show_lock_state(*this);
}

void objectDetailManager::remap(const gh::CloneMap& m) {
    // Only the widget references go through the clone map. The lock state, index and price are
    // plain values that getDetailsObject() fills in by position.
    m.fix(nameOfItem);
    m.fix(price);
    m.fix(crushCoins);
    m.fix(buyButton);
    m.fix(selectButton);
}

void ShredderMachineInformation::awake() {
    engine().log().write("Call_Awake... Machine");
}

void ShredderMachineInformation::onBuy() {
    if (auto* gm = GameManager::Instance) gm->purchaseShredder(itemPrice, itemNumber);
    click_sound();
}

void ShredderMachineInformation::onSelect() {
    if (!isPurchase) return;
    // Only the record changes here. GameManager::start() is what copies it into machine_id and
    // shows the matching browser entry.
    if (auto* gm = GameManager::Instance) gm->data.currentShredMachine = itemNumber;
    click_sound();
}

void ShredderMachineInformation::checkLockUnlock() {
    show_lock_state(*this);
}

void ShredderMachineInformation::remap(const gh::CloneMap& m) {
    m.fix(nameOfItem);
    m.fix(price);
    m.fix(buyButton);
    m.fix(selectButton);
}

// ---- the controller's shop operations ---------------------------------------------------------

void GameManager::getDetailsObject() {
    int bought = 0;
    // Entry i belongs to record i, and the shorter list sets the end: 30 entries with 25 records
    // fill the first 25. This has to run after ReadJsonData(), since before it the record may hold
    // no items and nothing would be filled.
    for (size_t i = 0; i < instanceObjects.size() && i < data.objectSpec.size(); ++i) {
        // A skipped entry is not counted as bought either, though its record still counts in the
        // title's total.
        if (!instanceObjects[i]) continue;
        auto* e = instanceObjects[i]->get<objectDetailManager>();
        if (!e) continue;
        const auto& item = data.objectSpec[i];
        instanceObjects[i]->set_name(item.objName);
        if (e->nameOfItem) e->nameOfItem->text = item.objName;
        // The float is for the label only. Above 16777216 it can no longer hold every whole
        // number, so the exact price is kept in itemPrice.
        if (e->price) e->price->text = AbbrevationUtility::AbbreviateNumber(float(item.price));
        // The entry works from its own copy of the flag, so a change in the record shows only
        // after this method or SetUISpecification() runs again.
        e->isPurchase = item.isPurchase;
        e->itemNumber = int32_t(i);
        e->itemPrice = item.price;
        e->checkLockUnlock();
        if (item.isPurchase) ++bought;
    }
    if (shopTitleAllObject) shopTitleAllObject->text = header(bought, data.objectSpec.size());
}

void GameManager::getShrederObject() {
    // Same pairing by index as for the objects, but without a count, because the shop title covers
    // objects only.
    for (size_t i = 0; i < shredderMachine.size() && i < data.shredSpec.size(); ++i) {
        if (!shredderMachine[i]) continue;
        auto* e = shredderMachine[i]->get<ShredderMachineInformation>();
        if (!e) continue;
        const auto& machine = data.shredSpec[i];
        if (e->price) e->price->text = AbbrevationUtility::AbbreviateNumber(float(machine.price));
        e->isPurchase = machine.isPurchase;
        e->itemNumber = int32_t(i);
        e->itemPrice = machine.price;
        e->checkLockUnlock();
    }
}

void GameManager::SetUISpecification() {
    // The light refresh after a purchase: lock states and the title's count are renewed, while
    // names, prices and indexes stay as the first fill left them.
    int bought = 0;
    for (size_t i = 0; i < instanceObjects.size() && i < data.objectSpec.size(); ++i) {
        if (!instanceObjects[i]) continue;
        if (auto* e = instanceObjects[i]->get<objectDetailManager>()) {
            e->isPurchase = data.objectSpec[i].isPurchase;
            e->checkLockUnlock();
            if (e->isPurchase) ++bought;
        }
    }
    for (size_t i = 0; i < shredderMachine.size() && i < data.shredSpec.size(); ++i) {
        if (!shredderMachine[i]) continue;
        if (auto* e = shredderMachine[i]->get<ShredderMachineInformation>()) {
            e->isPurchase = data.shredSpec[i].isPurchase;
            e->checkLockUnlock();
        }
    }
    if (shopTitleAllObject) shopTitleAllObject->text = header(bought, data.objectSpec.size());
}

void GameManager::purchaseCar(int price, int itemNumber) {
    set_shown(popUpRoot, true);
    // A balance equal to the price is enough: 500 coins buy an item for 500 and leave 0.
    if (coin_balance() < price) {
        set_shown(noEnoughCoins, true);
        return;
    }
    set_shown(buyItemPop, true);
    if (popUpCarPrice) popUpCarPrice->text = AbbrevationUtility::AbbreviateNumber(float(price));
    // Remembers the item for ConfirmPurchase(), which takes no argument. Check_LVL_UP() sets the
    // same field to the object it offers, so the last writer decides what a confirmation refers
    // to.
    objectCounter = itemNumber;
}

void GameManager::purchaseShredder(int price, int itemNumber) {
    set_shown(popUpRoot, true);
    if (coin_balance() < price) {
        set_shown(noEnoughCoins, true);
        return;
    }
    set_shown(buyShrederPopUp, true);
    if (popUpShredPrice) popUpShredPrice->text = AbbrevationUtility::AbbreviateNumber(float(price));
    // Machines have their own pending index, so opening this dialog leaves a pending object choice
    // alone.
    shredderCounter = itemNumber;
}

void GameManager::Show_NotEnoughCoin_Dialog() {
    set_shown(popUpRoot, true);
    set_shown(noEnoughCoins, true);
}

void GameManager::ConfirmPurchase() {
    // An index outside the catalogue ends the call before anything is spent or any dialog changes.
    if (objectCounter < 0 || size_t(objectCounter) >= data.objectSpec.size()) return;
    // A reference, so setting the flag below marks the item in the saved record itself. The price
    // is also taken from here again, not from the dialog's text.
    auto& item = data.objectSpec[objectCounter];
    // The balance may have dropped since the dialog opened; it never goes below zero for a buy.
    if (coin_balance() < item.price) {
        set_shown(buyItemPop, false);
        Show_NotEnoughCoin_Dialog();
        return;
    }
    // The dialog goes with its layer, or it would come back with the next dialog shown.
    set_shown(buyItemPop, false);
    set_shown(popUpRoot, false);
    // Coins are stored as text, so the balance is parsed, reduced and formatted again: 1000 coins
    // and a price of 300 leave 700.
    data.coins = format_coins(subtract_coins(coin_balance(), float(item.price)));
    data.currentObject = objectCounter;
    item.isPurchase = true;
    // Coins, selection and bought flag are all set before this call, so one write holds the whole
    // purchase. SetUISpecification() must also come after the flag, because it reads the lock
    // state from the record.
    SaveJsonData();
    SetUISpecification();
    addUnlockObjects();
    ShowNewObjectUnlock(0);
    deleteCurrentObject();
    // Started by name, which works because the GameManager constructor registers the sequence
    // under this same text.
    start_sequence("showInsAds");
}

void GameManager::ConfirmShredderPurchase() {
    if (shredderCounter < 0 || size_t(shredderCounter) >= data.shredSpec.size()) return;
    // Follows the same order as ConfirmPurchase(): check the balance, close the dialog, change the
    // record, save, refresh. The steps for unlocked and placed objects are left out, as a machine
    // purchase changes neither the catalogue's flags nor the current object.
    auto& machine = data.shredSpec[shredderCounter];
    // The balance may have dropped since the dialog opened; it never goes below zero for a buy.
    if (coin_balance() < machine.price) {
        set_shown(buyShrederPopUp, false);
        Show_NotEnoughCoin_Dialog();
        return;
    }
    // The dialog goes with its layer, or it would come back with the next dialog shown.
    set_shown(buyShrederPopUp, false);
    set_shown(popUpRoot, false);
    data.coins = format_coins(subtract_coins(coin_balance(), float(machine.price)));
    data.currentShredMachine = shredderCounter;
    machine.isPurchase = true;
    SaveJsonData();
    SetUISpecification();
    start_sequence("showInsAds");
}
