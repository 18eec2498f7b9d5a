/*
 * Sells three upgrades for coins: adding an object, merging a pair and raising income. The three
 * buy calls share one purchase, which checks the balance against the prices the last refresh left,
 * pays, raises the stored level, acts on the slots and refreshes again. The refresh derives
 * prices, labels and button faces from the levels in the preference store, and hands out a free
 * object when the row has run dry. Events from the record, drops, machine and slots keep the panel
 * current between purchases.
 */
#include "game/upgrades/upgrade_panel.h"

#include <algorithm>
#include <limits>

#include "game/base/find.h"
#include "game/dialogs/dialogs.h"
#include "game/dragging/drops.h"
#include "game/dragging/slot.h"
#include "game/machine/machine.h"
#include "game/record/abbreviation.h"
#include "game/record/number_text.h"
#include "game/record/record.h"
#include "game/slots/slots.h"
#include "game/sound/sound_manager.h"
#include "game/sound/vibration.h"
#include "game/upgrades/wire.h"
#include "platform/render/render.h"
#include "platform/storage/file_group.h"
#include "platform/storage/prefs.h"

namespace {
// The index k means the same in every array here: 0 add, 1 merge, 2 income.
std::string key_of(int k) {
    return std::string(upgrades_wire::kKeyPrefix) + upgrades_wire::kNames[k];
}
}  // namespace

Record* UpgradePanel::record() {
    return game::find(scene(), record_);
}

Slots* UpgradePanel::slots() {
    return game::find(scene(), slots_);
}

Machine* UpgradePanel::machine() {
    return game::find(scene(), machine_);
}

void UpgradePanel::awake() {
    // Coins came in or a slot was freed: the prices are checked again; the slots say whether
    // adding and merging are possible.
    std::weak_ptr<UpgradePanel> weak = std::static_pointer_cast<UpgradePanel>(shared_from_this());
    // The callbacks stay in other objects' lists, so they hold the panel weakly and do nothing
    // once it is gone or marked destroyed.
    auto alive = [weak]() -> UpgradePanel* {
        auto p = weak.lock();
        return p && !p->destroyed() ? p.get() : nullptr;
    };
    auto refresh = [alive] {
        if (auto* p = alive()) p->refresh();
    };
    if (auto* r = record()) r->on_coins_raised.push_back(refresh);
    if (auto* d = game::find<Drops>(scene())) d->on_slot_freed.push_back(refresh);
    if (auto* m = machine()) m->on_crush_done.push_back(refresh);
    if (auto* s = slots()) {
        // This sets whether the button can be pressed, which is separate from the gray face that
        // marks a price out of reach.
        s->on_add_allowed.push_back([alive](bool on) {
            if (auto* p = alive(); p && p->add_button) p->add_button->interactable = on;
        });
        s->on_merge_allowed.push_back([alive](bool on) {
            if (auto* p = alive(); p && p->merge_button) p->merge_button->interactable = on;
        });
    }
}

void UpgradePanel::start() {
    auto& prefs = prefs_of(engine());
    // Defaults are written only while the mark is absent, so later runs keep the levels bought.
    // The mark goes in after all the values.
    if (prefs.get_int(upgrades_wire::kDefaultsKey) == 0) {
        const float max[3] = {60.0f, 3.0f, 60.0f};
        for (int k = 0; k < 3; ++k) {
            const std::string key = key_of(k);
            prefs.set_float(key, 1.0f);
            prefs.set_float(key + upgrades_wire::kMinSuffix, 1.0f);
            prefs.set_float(key + upgrades_wire::kMaxSuffix, max[k]);
            prefs.set_int(key + upgrades_wire::kSlotSuffix, 0);
        }
        prefs.set_int(upgrades_wire::kDefaultsKey, upgrades_wire::kDefaultsMark);
    }
    start_sequence(refresh_after_wait());
    if (auto* s = slots()) s->check_merge();
}

gh::Seq UpgradePanel::refresh_after_wait() {
    co_await gh::wait(0.1);
    refresh();
}

void UpgradePanel::buy_add() {
    purchase(0);
}
void UpgradePanel::buy_merge() {
    purchase(1);
}
void UpgradePanel::buy_income() {
    purchase(2);
}

// Income has its own cap on value steps, while add and merge share one. Too few coins ends the
// call before anything is paid or stored.
void UpgradePanel::purchase(int k) {
    Record* r = record();
    auto& prefs = prefs_of(engine());
    const int32_t coins = r ? r->coin_balance() : 0;
    const int32_t cost = prices[k];
    if (coins < cost) {
        if (r)
            if (auto* d = game::find<Dialogs>(scene())) d->show_not_enough_coins();
        refresh();
        return;
    }
    // The coins paid and the level bought are written as one change of the save and the prefs.
    gh::FileGroup::Hold one_change(prefs.files());
    if (r) r->spend_coins(float(cost));
    const std::string key = key_of(k);
    const std::string slot_key = key + upgrades_wire::kSlotSuffix;
    const int32_t cap = k == 2 ? max_income_level : max_level;
    const int32_t slot = prefs.get_int(slot_key);
    // The value climbs evenly from its minimum to its maximum over the cap: add gains (60 - 1) /
    // 15, about 3.93, per level. Past the cap the value stays put, yet the level and so the price
    // keep growing.
    if (slot < cap) {
        const float value = prefs.get_float(key);
        const float step = (prefs.get_float(key + upgrades_wire::kMaxSuffix) -
                            prefs.get_float(key + upgrades_wire::kMinSuffix)) /
                           float(cap);
        prefs.set_float(key, value + step);
    }
    // Levels come from the preferences, which a player can edit: stop at the 32-bit limit.
    prefs.set_int(slot_key, slot < std::numeric_limits<int32_t>::max() ? slot + 1 : slot);
    engine().log().write(upgrades_wire::kBoughtLogPrefixes[k] + float_text(prefs.get_float(key)));
    buzz();
    if (auto* s = game::find<Sounds>(scene())) s->play_upgrade(k + 1);
    // The slots are acted on only when there is a record; income changes stored numbers alone.
    if (r)
        if (Slots* s = slots()) {
            if (k == 0) s->add_object();
            if (k == 1) s->merge_pair();
        }
    if (effects.size() > size_t(k) && effects[k])
        if (auto* fx = effects[k]->get<gh::ParticleEffect>()) fx->play();
    // Runs last so that the prices reflect the new level and the faces the reduced balance.
    refresh();
}

void UpgradePanel::refresh() {
    auto& prefs = prefs_of(engine());
    Record* r = record();
    int32_t levels[3];
    for (int k = 0; k < 3; ++k) {
        // With the default step of 50, a stored level of 3 costs the base price plus 150.
        levels[k] = prefs.get_int(key_of(k) + upgrades_wire::kSlotSuffix);
        // Held at the 32-bit bounds: an edited level must not wrap into a cheap price.
        const int64_t p = int64_t{base_prices[k]} + int64_t{price_step} * levels[k];
        prices[k] = int32_t(std::clamp<int64_t>(p, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
    }
    for (int k = 0; k < 3; ++k)
        if (price_labels[k])
            price_labels[k]->text = "$" + AbbreviationUtility::AbbreviateNumber(float(prices[k]));
    // Levels are stored from 0 and shown from 1; the sum is 64-bit so that the highest stored
    // level does not wrap.
    for (int k = 0; k < 3; ++k)
        if (level_labels[k])
            level_labels[k]->text = "LVL " + std::to_string(int64_t{levels[k]} + 1);
    if (r)
        if (Slots* s = slots()) {
            s->check_merge();
            s->check_object_count();
        }
    // Needs the prices computed above. When it returns true it has already run a whole refresh, so
    // the faces are up to date and this pass can stop.
    if (r && rescue_empty_row()) return;
    const int32_t coins = r ? r->coin_balance() : 0;
    // A balance equal to the price still counts as enough, matching the check in purchase.
    for (int k = 0; k < 3; ++k)
        if (faces[k]) faces[k]->texture = coins < prices[k] ? gray_textures[k] : face_textures[k];
}

// The cheap state checks come first and the slots are searched last; a single held object is
// enough to refuse.
bool UpgradePanel::rescue_empty_row() {
    Record* r = record();
    Slots* s = slots();
    Machine* m = machine();
    if (!r || !s || !m || !s->row_started || s->merging || m->running || m->has_contents())
        return false;
    // Coins still on their way from a drop may pay for the next Add.
    if (m->payouts_pending()) return false;
    if (r->coin_balance() >= prices[0]) return false;
    for (auto& o : s->slots)
        if (auto* slot = o ? o->get<Slot>() : nullptr; slot && slot->held) return false;
    s->add_object();
    engine().log().write(upgrades_wire::kFreeObjectLog);
    // This refresh calls back into the rescue, and the recursion ends because a slot is now held
    // or another check above fails. The object must therefore be added before it.
    refresh();
    return true;
}

void UpgradePanel::buzz() {
    if (auto* v = game::find<Vibration>(scene())) v->buzz();
}

// Covers the refs to labels, effects, buttons and faces, so that a cloned panel works on its own
// parts. A new ref of that kind has to be added here too.
void UpgradePanel::remap(const gh::CloneMap& m) {
    for (auto& l : price_labels)
        m.fix(l);
    for (auto& l : level_labels)
        m.fix(l);
    for (auto& o : effects)
        m.fix(o);
    m.fix(add_button);
    m.fix(merge_button);
    for (auto& r : faces)
        m.fix(r);
}
