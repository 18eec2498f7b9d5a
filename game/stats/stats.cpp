// The stats.
#include "game/stats/stats.h"

#include <cmath>

#include "game/ads/ad_requests.h"
#include "game/base/find.h"
#include "game/dialogs/dialogs.h"
#include "game/record/abbreviation.h"
#include "game/record/coins.h"
#include "game/record/number_text.h"
#include "game/record/record.h"
#include "game/shop/shop.h"
#include "game/shop/shop_entries.h"
#include "game/sound/sound_manager.h"
#include "game/stats/wire.h"

namespace {

// Speed goes up 0.5 per purchase, so doubling it makes each purchase add 500: speed 0.5 costs 500,
// 1.0 costs 1000, 1.5 costs 1500. A change to the step in confirm has to be matched here.
float speed_price(const GameData& d) {
    return d.speed * 2 * 500;
}
float power_price(const GameData& d) {
    return d.power * 500;
}
// Gold rises in steps of 2, and halving it gives the same 500 per purchase: gold 2 costs 500, gold
// 4 costs 1000.
float gold_price(const GameData& d) {
    return d.gold * 0.5f * 500;
}

// A label list that is too short, or an empty entry, skips the text, so the panel can lack some
// labels.
void set_text(std::vector<gh::Ref<gh::Label>>& labels, size_t i, const std::string& text) {
    if (i < labels.size() && labels[i]) labels[i]->text = text;
}

}  // namespace

// At gold 6 an object of 25 crush coins gives 1.5, which becomes 2; at gold 10 it gives 2.5, which
// also becomes 2.
int32_t gold_bonus(const GameData& d, int32_t crushCoins) {
    if (d.gold == 2.0f) return 0;
    // Halves go to the even neighbour, as the shop has always shown them.
    return int32_t(std::nearbyint(d.gold * float(crushCoins) / 100.0f));
}

Record* Stats::record() {
    return game::find(scene(), record_);
}

// The stat has to be chosen before buy runs, because confirm works out the price and the raise
// from it. Another value buys nothing but still plays the sound and writes the log line.
void Stats::choose(int value) {
    Record* r = record();
    if (!r) return;
    if (value == 3) {
        chosen = Stat::Gold;
        buy(gold_price(r->data));
    } else if (value == 2) {
        chosen = Stat::Power;
        buy(power_price(r->data));
    } else if (value == 1) {
        chosen = Stat::Speed;
        buy(speed_price(r->data));
    }
    if (auto* s = game::find<Sounds>(scene())) s->play_other(0);
    engine().log().write(stats_wire::kChooseLog);
}

// The price passed in only decides whether the purchase goes ahead; the amount paid is worked out
// again in confirm, so it must be the price of the chosen stat.
void Stats::buy(float price) {
    Record* r = record();
    if (!r) return;
    engine().log().write(stats_wire::kBuyLog + float_text(price));
    if (r->coin_balance() < truncate_amount(price)) {
        if (auto* d = game::find<Dialogs>(scene())) d->show_not_enough_coins();
    } else {
        confirm();
    }
    engine().log().write(stats_wire::kBoughtLog);
}

// The balance is not compared with the price here, so a caller checks it first, as buy does. The
// price is read before the stat is raised, or the player would pay for the next level.
void Stats::confirm() {
    Record* r = record();
    if (!r) return;
    GameData& data = r->data;
    const float price = chosen == Stat::Gold    ? gold_price(data)
                        : chosen == Stat::Power ? power_price(data)
                        : chosen == Stat::Speed ? speed_price(data)
                                                : 0.0f;
    if (auto* d = game::find<Dialogs>(scene())) set_shown(d->layer, false);
    // Truncated just as in the check in buy, so the amount compared and the amount paid agree.
    data.coins = format_coins(subtract_coins(r->coin_balance(), float(truncate_amount(price))));
    if (chosen == Stat::Gold) data.gold += 2.0f;
    if (chosen == Stat::Power) data.power += 1.0f;
    if (chosen == Stat::Speed) data.speed += 0.5f;
    r->save();
    refresh();
    if (auto* a = game::find<AdRequests>(scene())) a->show_interstitial_later();
}

void Stats::refresh() {
    Record* r = record();
    if (!r) return;
    const GameData& data = r->data;
    show_speed();
    show_power();
    show_gold();
    Shop* shop = game::find(scene(), shop_);
    if (!shop) return;
    const auto& entries = shop->object_entries;
    // Stops at the shorter of the two lists, since entry i is paired with the object spec at i.
    for (size_t i = 0; i < entries.size() && i < data.objectSpec.size(); ++i) {
        if (!entries[i]) continue;
        auto* entry = entries[i]->get<ObjectEntry>();
        if (!entry || !entry->crushCoins) continue;
        const int32_t base = data.objectSpec[i].crushCoins;
        // Added in 64 bits, so a large base plus its bonus cannot overflow a 32-bit sum.
        entry->crushCoins->text = std::to_string(int64_t(base) + gold_bonus(data, base));
    }
}

void Stats::show_speed() {
    Record* r = record();
    if (!r) return;
    set_text(labels, 0, stats_wire::kLevelPrefix + float_text(r->data.speed * 2));
    set_text(labels, 1, AbbreviationUtility::AbbreviateNumber(speed_price(r->data)));
}

void Stats::show_power() {
    Record* r = record();
    if (!r) return;
    set_text(labels, 2, stats_wire::kLevelPrefix + float_text(r->data.power));
    set_text(labels, 3, AbbreviationUtility::AbbreviateNumber(power_price(r->data)));
}

// Here x carries the halved gold, so the level is gold itself and the price is 500 times its half:
// gold 4 shows 4 and 1000.
void Stats::show_gold() {
    Record* r = record();
    if (!r) return;
    const float x = r->data.gold * 0.5f;
    set_text(labels, 4, stats_wire::kLevelPrefix + float_text(x + x));
    set_text(labels, 5, AbbreviationUtility::AbbreviateNumber(x * 500));
}
