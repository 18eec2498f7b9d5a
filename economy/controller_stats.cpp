// The controller's stats: speed, power and gold, bought with coins. Each purchase raises the stat
// by a fixed step and the price is a fixed multiple of the stat, so every stat starts at 500 coins
// and costs 500 more after each purchase. Gold adds a share of each object's crush coins.
#include <cmath>

#include "core/abbreviation.h"
#include "core/coins.h"
#include "core/game_manager.h"
#include "core/number_text.h"
#include "economy/shop_entries.h"
#include "services/sound_manager.h"

namespace {

float speed_price(const GameData& d) {
    return d.speed * 2 * 500;
}
float power_price(const GameData& d) {
    return d.power * 500;
}
float gold_price(const GameData& d) {
    // Gold moves in steps of 2, so half of it counts the levels: 2 costs 500 coins and 4 costs
    // 1000.
    return d.gold * 0.5f * 500;
}

// An index past the end or an empty label is skipped, so the stats still work when a label is not
// set.
void set_text(std::vector<gh::Ref<gh::Label>>& labels, size_t i, const std::string& text) {
    if (i < labels.size() && labels[i]) labels[i]->text = text;
}

}  // namespace

int32_t gold_bonus(const GameData& d, int32_t crushCoins) {
    // The exact comparison holds because gold moves in whole steps of 2, which a float keeps
    // exactly. Gold 4 on 50 coins gives 2.
    if (d.gold == 2.0f) return 0;
    // Halves go to the even neighbour, as the shop has always shown them.
    return int32_t(std::nearbyint(d.gold * float(crushCoins) / 100.0f));
}

// The choice is stored in `upgrade` before UpgradeBuy runs, because ConfirmUpgradePurchase works
// out the price and the stat from it. Any other value buys nothing but still plays the sound.
void GameManager::CurrentUpgrade(int value) {
    if (value == 3) {
        upgrade = Gold;
        UpgradeBuy(gold_price(data));
    } else if (value == 2) {
        upgrade = Power;
        UpgradeBuy(power_price(data));
    } else if (value == 1) {
        upgrade = Speed;
        UpgradeBuy(speed_price(data));
    }
    if (SoundManager::Instance) SoundManager::Instance->PlaySound(0);
    engine().log().write("CALL UPG..");
}

void GameManager::UpgradeBuy(float price) {
    engine().log().write("CALL BUY.." + float_text(price));
    // Truncated just as the charge is, so the check and the payment agree. A balance equal to the
    // price is enough.
    if (coin_balance() < truncate_amount(price)) {
        set_shown(popUpRoot, true);
        set_shown(noEnoughCoins, true);
    } else {
        ConfirmUpgradePurchase();
    }
    engine().log().write("BUY.. done");
}

// Does not check the balance itself, so callers must have done so. The price is taken before the
// stat rises: power 1 pays 500, while reading it afterwards would charge 1000.
void GameManager::ConfirmUpgradePurchase() {
    const float price = upgrade == Gold    ? gold_price(data)
                        : upgrade == Power ? power_price(data)
                        : upgrade == Speed ? speed_price(data)
                                           : 0.0f;
    set_shown(popUpRoot, false);
    data.coins = format_coins(subtract_coins(coin_balance(), float(truncate_amount(price))));
    if (upgrade == Gold) data.gold += 2.0f;
    if (upgrade == Power) data.power += 1.0f;
    if (upgrade == Speed) data.speed += 0.5f;
    // Comes after both the coins and the stat have changed, so that neither is saved without the
    // other.
    SaveJsonData();
    getUpgradeSpPwGl();
    start_sequence("showInsAds");
}

void GameManager::getUpgradeSpPwGl() {
    SpeedCalculate();
    powerCalculate();
    GoldCalculate();
    // Entries and specs are matched by index, up to the end of the shorter list.
    for (size_t i = 0; i < instanceObjects.size() && i < data.objectSpec.size(); ++i) {
        if (!instanceObjects[i]) continue;
        auto* entry = instanceObjects[i]->get<objectDetailManager>();
        if (!entry || !entry->crushCoins) continue;
        const int32_t base = data.objectSpec[i].crushCoins;
        // Added in 64 bits so the sum cannot wrap for a large base.
        entry->crushCoins->text = std::to_string(int64_t(base) + gold_bonus(data, base));
    }
}

// Each stat owns two neighbouring labels, the level and then the price: speed has 0 and 1, power 2
// and 3, gold 4 and 5.
void GameManager::SpeedCalculate() {
    set_text(upgradesText, 0, "Level " + float_text(data.speed * 2));
    set_text(upgradesText, 1, AbbrevationUtility::AbbreviateNumber(speed_price(data)));
}

void GameManager::powerCalculate() {
    set_text(upgradesText, 2, "Level " + float_text(data.power));
    set_text(upgradesText, 3, AbbrevationUtility::AbbreviateNumber(power_price(data)));
}

void GameManager::GoldCalculate() {
    const float x = data.gold * 0.5f;
    set_text(upgradesText, 4, "Level " + float_text(x + x));
    set_text(upgradesText, 5, AbbrevationUtility::AbbreviateNumber(x * 500));
}
