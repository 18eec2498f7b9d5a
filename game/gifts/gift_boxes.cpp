// The gift boxes and the keys.
#include "game/gifts/gift_boxes.h"

#include "game/base/find.h"
#include "game/record/coins.h"
#include "game/record/record.h"

namespace {
constexpr int32_t kKeysForGifts = 3;
constexpr int32_t kGiftMin = 500, kGiftEnd = 1500;  // the end is never drawn
}  // namespace

GiftBoxes::GiftBoxes() = default;
GiftBoxes::GiftBoxes(const GiftBoxes&) = default;

void GiftBoxes::settle_spent() {
    Record* r = game::find(scene(), record_);
    if (!r || r->data.obtainGiftCount < kKeysForGifts) return;
    r->data.obtainGiftCount = 0;
    r->data.totalKeys = 0;
    r->save();
}

void GiftBoxes::open(int box) {
    Record* r = game::find(scene(), record_);
    if (!r) return;
    GameData& data = r->data;
    if (data.totalKeys < kKeysForGifts || data.obtainGiftCount > 2) return;
    // A box the scene does not have opens nothing and spends nothing.
    if (box < 0 || size_t(box) >= opened.size() || size_t(box) >= closed.size()) return;
    // An open box stays open until the keys are spent: opening it again pays nothing.
    if (shown(opened[box])) return;
    ++data.obtainGiftCount;
    const int32_t reward = engine().random().range(kGiftMin, kGiftEnd);
    set_shown(opened[box], true);
    set_shown(closed[box], false);
    if (opened[box])
        if (gh::SceneObject* amount = opened[box]->child(1))
            if (auto* l = amount->get<gh::Label>()) l->text = std::to_string(reward);
    data.coins = format_coins(add_coins(r->coin_balance(), float(reward)));
    // A tenth crush between openings zeroes the count while boxes stay open, so the last box can
    // leave the count short of three; every box open is as good as three openings.
    bool all_open = true;
    for (const ObjRef& o : opened)
        all_open = all_open && shown(o);
    if (all_open) data.obtainGiftCount = kKeysForGifts;
    if (data.obtainGiftCount > 2) start_sequence(close_after_wait());
    r->save();
}

gh::Seq GiftBoxes::close_after_wait() {
    co_await gh::wait(1);
    Record* r = game::find(scene(), record_);
    if (!r) co_return;
    r->data.obtainGiftCount = 0;
    r->data.totalKeys = 0;
    for (size_t k = 0; k < opened.size(); ++k) {
        set_shown(opened[k], false);
        if (k < closed.size()) set_shown(closed[k], true);
    }
    // Saved at once: a run that stops now must not come back with the spent keys.
    r->save();
}

void GiftBoxes::show_keys() {
    Record* r = game::find(scene(), record_);
    if (!r) return;
    if (key_count_label) key_count_label->text = std::to_string(r->data.totalKeys) + "/3";
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i])
            if (auto* img = keys[i]->get<gh::Image>())
                img->sprite = int32_t(i) < r->data.totalKeys ? full_key : empty_key;
}
