#include "tools/balance/player.h"

#include <algorithm>
#include <stdexcept>

#include "app/game_app.h"
#include "game/dialogs/dialogs.h"
#include "game/dragging/slot.h"
#include "game/levels/levels.h"
#include "game/machine/machine.h"
#include "game/record/record.h"
#include "game/shop/shop.h"
#include "game/shop/shop_entries.h"
#include "game/slots/slots.h"
#include "game/spinner/spinner.h"
#include "game/upgrades/upgrade_panel.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"

namespace {

int32_t coins(BalancePlayer& p) {
    return p.feature<Record>().coin_balance();
}

// The stat prices, as the shop's stat cards price them.
int64_t speed_price(const GameData& d) {
    return int64_t(d.speed * 2 * 500);
}
int64_t power_price(const GameData& d) {
    return int64_t(d.power * 500);
}
int64_t gold_price(const GameData& d) {
    return int64_t(d.gold * 0.5f * 500);
}

// ---- dialogs ----------------------------------------------------------------------------------

// A level-up: take the free object it offers, close the new-object dialog, go on to the next
// level. The dialog layer lies over the level-up dialog, so it closes first.
bool level_up(BalancePlayer& p) {
    if (!shown(p.feature<Levels>().dialog) || !p.can_click("BT_LVL_UP")) return false;
    p.click("Free_Object_Unlock");
    p.click("Close_newObjectUnlockPopUP");
    p.click("BT_LVL_UP");
    return true;
}

// Any dialog on the dialog layer: its close control.
bool dismiss(BalancePlayer& p) {
    const auto& layer = p.feature<Dialogs>().layer;
    if (!shown(layer)) return false;
    for (gh::Button* b : layer->get_in_children<gh::Button>()) {
        const std::string& name = b->object().name();
        if (name.rfind("Close_", 0) == 0 && b->can_click()) return p.click(b->object().path());
    }
    return false;
}

// ---- rewards ----------------------------------------------------------------------------------

// A saved spin: open the spinner, turn, close it again. The turn and its prize go on without the
// panel, and the prize's dialog is dismissed when it shows. One turn at a time: the next waits
// until the last one's prize has been handed out.
bool spin(BalancePlayer& p) {
    auto* spinner = p.app().driver().feature<Spinner>();
    const double now = p.app().engine().time().time;
    constexpr double kTurnAndPrize = Spinner::kTurnSeconds + 1.5;
    if (!spinner || spinner->turning || p.feature<Record>().data.spinnerCount <= 0 ||
        now < p.last_spin() + kTurnAndPrize || !p.can_click("Open_Spinner"))
        return false;
    p.click("Open_Spinner");
    p.set_last_spin(now);
    p.click("TurnButton");
    p.click("Close_Spinner");
    return true;
}

// Three keys: open the three gift boxes on the keys panel.
bool gifts(BalancePlayer& p) {
    if (p.feature<Record>().data.totalKeys < 3 || p.feature<Record>().data.obtainGiftCount > 0 ||
        !p.can_click("Open_keysPopUp"))
        return false;
    p.click("Open_keysPopUp");
    for (int k = 0; k < 3; ++k)
        p.click("giftBox_" + std::to_string(k));
    p.click("Close_keysPopUp");
    return true;
}

// ---- the upgrade panel ------------------------------------------------------------------------

// The object number of the pair a merge would join now (the first pair along the row, as the
// row picks it); 0 when there is none.
int32_t pair_to_merge(BalancePlayer& p) {
    const auto& slots = p.feature<Slots>().slots;
    for (size_t i = 0; i < slots.size(); ++i)
        for (size_t j = 0; j < slots.size(); ++j) {
            if (i == j || !slots[i] || !slots[j] || slots[i] == slots[j]) continue;
            if (!slots[i]->active_self() || !slots[j]->active_self()) continue;
            auto *a = slots[i]->get<Slot>(), *b = slots[j]->get<Slot>();
            if (a && b && a->object_number > 0 && a->object_number == b->object_number)
                return a->object_number;
        }
    return 0;
}

// Merges the pair on the row when it can pay. Two of the last catalogue object would start the
// catalogue again at its second object, worth far less than either: those are dropped instead.
bool merge(BalancePlayer& p) {
    auto* upg = p.app().driver().feature<UpgradePanel>();
    if (!upg || p.feature<Slots>().merging || !p.can_click("BT_UPG_MERGE_Object")) return false;
    const int32_t pair = pair_to_merge(p);
    if (pair <= 0 || pair >= int32_t(p.feature<Slots>().placeable.size())) return false;
    const int32_t price = upg->prices[1];
    if (coins(p) < price) return false;
    const int32_t before = p.app().prefs().get_int("UPG_MERGE_OBJECT_SLOT");
    p.click("BT_UPG_MERGE_Object");
    if (p.app().prefs().get_int("UPG_MERGE_OBJECT_SLOT") > before) p.paid(price);
    return true;
}

// One thing the player could buy now and how.
struct Offer {
    int64_t price;
    std::function<bool(BalancePlayer&)> buy;  // true when the purchase went through
};

Offer panel_offer(int k, int32_t price) {
    static const char* const buttons[] = {"BT_UPG_Add_Object", "BT_UPG_MERGE_Object",
                                          "BT_UPGRADE_Income"};
    static const char* const keys[] = {"UPG_ADD_OBJECT_SLOT", "UPG_MERGE_OBJECT_SLOT",
                                       "UPG_INCOME_SLOT"};
    return {price, [k](BalancePlayer& p) {
                const int32_t before = p.app().prefs().get_int(keys[k]);
                p.click(buttons[k]);
                return p.app().prefs().get_int(keys[k]) > before;
            }};
}

// Opens the shop on a tab, does `inside`, closes whatever dialog it left and the shop.
bool in_shop(BalancePlayer& p, const std::string& tab, const std::function<void()>& inside) {
    if (!p.click("Open_storePopUp")) return false;
    p.click(tab);
    inside();
    while (dismiss(p)) {
    }
    p.click("Close_storePopUp");
    return true;
}

Offer stat_offer(int value, int64_t price) {
    static const char* const cards[] = {"Upgrade_Speed", "Upgrade_Power", "Upgrade_Gold"};
    return {price, [value](BalancePlayer& p) {
                const GameData before = p.feature<Record>().data;
                in_shop(p, "Tab_Stats", [&] { p.click(cards[value - 1]); });
                const GameData& after = p.feature<Record>().data;
                return after.speed != before.speed || after.power != before.power ||
                       after.gold != before.gold;
            }};
}

// A catalogue object from the shop's object pages: turn to its page, buy, confirm.
Offer object_offer(size_t i, int64_t price) {
    return {price, [i](BalancePlayer& p) {
                gh::SceneObject* entry = p.feature<Shop>().object_entries[i].get();
                in_shop(p, "Tab_Objects", [&] {
                    for (size_t turns = 0; turns < p.feature<Shop>().object_entries.size();
                         ++turns) {
                        if (entry->parent() && entry->parent()->active_self()) break;
                        p.click("BT_Shop_NXT");
                    }
                    p.click(entry->path() + "/onBuy");
                    p.click("ConfirmPurchase");
                });
                return p.feature<Record>().data.objectSpec[i].isPurchase;
            }};
}

// A machine from the machine page: browse to its entry, buy, confirm.
Offer machine_offer(size_t m, int64_t price) {
    return {price, [m](BalancePlayer& p) {
                gh::SceneObject* entry = p.feature<Shop>().machine_entries[m].get();
                in_shop(p, "Tab_Machines", [&] {
                    for (size_t turns = 0; turns < p.feature<Shop>().machine_entries.size();
                         ++turns) {
                        if (entry->active_self()) break;
                        p.click("BT_Machine_NXT");
                    }
                    p.click(entry->path() + "/onBuy");
                    p.click("ConfirmShredderPurchase");
                });
                return p.feature<Record>().data.shredSpec[m].isPurchase;
            }};
}

// The cheapest upgrade the balance covers: the panel's income, the three stats, and shop objects
// and machines that cost at most a quarter of the balance. Each leaves the price of the next
// added object in hand: with no object to drop and too few coins to add one, nothing would ever
// pay again. Income stops at its last level, where buying more raises nothing.
bool upgrade(BalancePlayer& p) {
    auto* upg = p.app().driver().feature<UpgradePanel>();
    if (!upg) return false;
    const int64_t have = coins(p);
    std::vector<Offer> offers;
    if (p.can_click("BT_UPGRADE_Income") &&
        p.app().prefs().get_int("UPG_INCOME_SLOT") < upg->max_income_level)
        offers.push_back(panel_offer(2, upg->prices[2]));
    // The shop opens only while the machine is idle.
    if (p.can_click("Open_storePopUp")) {
        offers.push_back(stat_offer(1, speed_price(p.feature<Record>().data)));
        offers.push_back(stat_offer(2, power_price(p.feature<Record>().data)));
        offers.push_back(stat_offer(3, gold_price(p.feature<Record>().data)));
        for (size_t i = 0; i < p.feature<Shop>().object_entries.size() &&
                           i < p.feature<Record>().data.objectSpec.size();
             ++i)
            if (p.feature<Shop>().object_entries[i] &&
                !p.feature<Record>().data.objectSpec[i].isPurchase &&
                p.feature<Record>().data.objectSpec[i].price * 4 <= have)
                offers.push_back(object_offer(i, p.feature<Record>().data.objectSpec[i].price));
        for (size_t m = 0; m < p.feature<Shop>().machine_entries.size() &&
                           m < p.feature<Record>().data.shredSpec.size();
             ++m)
            if (p.feature<Shop>().machine_entries[m] &&
                !p.feature<Record>().data.shredSpec[m].isPurchase &&
                p.feature<Record>().data.shredSpec[m].price * 4 <= have)
                offers.push_back(machine_offer(m, p.feature<Record>().data.shredSpec[m].price));
    }
    const int64_t reserve = upg->prices[0];
    const Offer* best = nullptr;
    for (const Offer& o : offers)
        if (o.price + reserve <= have && (!best || o.price < best->price)) best = &o;
    if (!best) return false;
    if (best->buy(p)) p.paid(best->price);
    return true;
}

// One more object on the row, while it has room.
bool add(BalancePlayer& p) {
    auto* upg = p.app().driver().feature<UpgradePanel>();
    if (!upg || !p.can_click("BT_UPG_Add_Object") || coins(p) < upg->prices[0]) return false;
    const int32_t price = upg->prices[0];
    if (panel_offer(0, price).buy(p)) p.paid(price);
    return true;
}

// ---- the slots --------------------------------------------------------------------------------

// The first object on a slot goes into the machine.
bool drop(BalancePlayer& p) {
    if (p.feature<Slots>().merging) return false;  // a merge is under way on the row
    for (auto& s : p.feature<Slots>().slots) {
        auto* slot = s ? s->get<Slot>() : nullptr;
        if (!slot || !s->active_in_hierarchy() || !slot->held) continue;
        p.app().driver().press(s->path());
        p.app().driver().move("DropZone");
        p.app().driver().release();
        return true;
    }
    return false;
}

// The machine stands idle: feed it before shopping, as a person keeps it busy. It takes the first
// object with no twin on the row (a pair waits for its merge), else the first; a lone object
// stays while one more can be added, which may pair with it.
bool feed(BalancePlayer& p) {
    const Machine& m = p.feature<Machine>();
    if (m.running || m.has_contents() || p.feature<Slots>().merging) return false;
    std::vector<std::pair<gh::SceneObject*, int32_t>> row;
    for (auto& s : p.feature<Slots>().slots)
        if (auto* slot = s ? s->get<Slot>() : nullptr;
            slot && s->active_in_hierarchy() && slot->held && slot->object_number > 0)
            row.emplace_back(s.get(), slot->object_number);
    if (row.empty()) return false;
    auto* upg = p.app().driver().feature<UpgradePanel>();
    if (row.size() == 1 && upg && p.can_click("BT_UPG_Add_Object") && coins(p) >= upg->prices[0])
        return false;
    gh::SceneObject* pick = row.front().first;
    for (const auto& [slot, number] : row)
        if (std::count_if(row.begin(), row.end(),
                          [n = number](const auto& e) { return e.second == n; }) == 1) {
            pick = slot;
            break;
        }
    p.app().driver().press(pick->path());
    p.app().driver().move("DropZone");
    p.app().driver().release();
    return true;
}

}  // namespace

std::vector<BalancePlayer::Action> default_policy() {
    return {
        {"level_up", level_up}, {"dismiss", dismiss}, {"spin", spin},
        {"gifts", gifts},       {"merge", merge},     {"feed", feed},
        {"upgrade", upgrade},   {"add", add},         {"drop", drop},
    };
}

BalancePlayer::BalancePlayer(GameApp& app) : app_(app), table_(default_policy()) {}

void BalancePlayer::no_feature(const char* what) {
    throw std::runtime_error(std::string("the main scene has no ") + what);
}

bool BalancePlayer::turn() {
    for (const Action& a : table_)
        if (a.act(*this)) {
            ++counts_[a.name];
            return true;
        }
    return false;
}

void BalancePlayer::note_turn(bool acted, double game_time) {
    if (!acted) {
        if (idle_since_ < 0) idle_since_ = game_time;
        return;
    }
    if (idle_since_ < 0) return;
    waited_ += game_time - idle_since_;
    longest_ = std::max(longest_, game_time - idle_since_);
    idle_since_ = -1;
}

double BalancePlayer::waiting(double game_time) const {
    return waited_ + (idle_since_ < 0 ? 0 : game_time - idle_since_);
}

double BalancePlayer::longest_wait(double game_time) const {
    return std::max(longest_, idle_since_ < 0 ? 0 : game_time - idle_since_);
}

long BalancePlayer::count(const std::string& action) const {
    const auto it = counts_.find(action);
    return it == counts_.end() ? 0 : it->second;
}

bool BalancePlayer::can_click(const std::string& control) const {
    gh::Scene* s = app_.engine().scene();
    if (!s) return false;
    const auto all = s->find_all(control);
    if (all.size() != 1) return false;
    auto* b = all.front()->get<gh::Selectable>();
    if (!b || !b->can_click() || !all.front()->active_in_hierarchy()) return false;
    // Like a hand, the player reaches only what is on top: a control under another dialog waits
    // until that dialog is closed.
    const gh::UiSystem* ui = s->find_system<gh::UiSystem>();
    return !ui || ui->control_at(gh::screen_rect_of(*all.front()).center()) == b;
}

bool BalancePlayer::click(const std::string& control) {
    if (!can_click(control)) return false;
    app_.driver().click(control);
    return true;
}
