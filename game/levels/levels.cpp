// The levels.
#include "game/levels/levels.h"

#include "game/ads/ad_requests.h"
#include "game/ads/ads.h"
#include "game/base/find.h"
#include "game/levels/wire.h"
#include "game/machine/machine.h"
#include "game/record/record.h"
#include "game/shop/shop.h"
#include "game/slots/slots.h"
#include "game/unlocks/unlocks.h"
#include "platform/storage/prefs.h"

namespace {
// The offers run through catalogue entries 4 to 24 and start again.
constexpr int32_t kFirstOffer = 4;
constexpr int32_t kLastCursor = 20;
}  // namespace

void Levels::awake() {
    // Every completed crush counts toward the level, and the level is checked right away.
    std::weak_ptr<Levels> weak = std::static_pointer_cast<Levels>(shared_from_this());
    if (auto* m = game::find<Machine>(scene()))
        m->on_crush_done.push_back([weak] {
            if (auto l = weak.lock(); l && !l->destroyed()) {
                ++l->crushes;
                l->check_level_up();
            }
        });
}

int32_t Levels::target_of(int32_t level) {
    if (level >= 0 && level <= 4 && size_t(level) < targets.size()) return targets[size_t(level)];
    return engine().random().range(4, 7);
}

void Levels::set_target() {
    const int32_t level = prefs_of(engine()).get_int(levels_wire::kShownLevelKey);
    if (resume_level_up(level)) return;
    target = target_of(level);
    crushes = 0;
    dialog_open = false;
    if (level_label)
        level_label->text = levels_wire::kLevelPrefix + std::to_string(int64_t(level) + 1);
    set_shown(dialog, false);
}

// The dialog left open at the last stop: shown again with its offer, the label still on the
// level just finished (the stored level was advanced when it opened). A noted offer that is no
// object of the catalogue is dropped, and the stored level starts as usual.
bool Levels::resume_level_up(int32_t level) {
    auto& p = prefs_of(engine());
    if (!p.has(levels_wire::kPendingOfferKey)) return false;
    // The level starts before the record is read, so the catalogue's length is the scene's.
    const int32_t offer = p.get_int(levels_wire::kPendingOfferKey);
    Shop* shop = game::find(scene(), shop_);
    if (!shop || offer < 0 || size_t(offer) >= catalogue_size) {
        p.remove(levels_wire::kPendingOfferKey);
        return false;
    }
    target = target_of(level);
    crushes = target;
    dialog_open = true;
    shop->chosen_object = offer;
    if (level_label)
        level_label->text = levels_wire::kLevelPrefix + std::to_string(level > 0 ? level : 1);
    set_shown(dialog, true);
    return true;
}

void Levels::check_level_up() {
    if (dialog_open || crushes < target || shown(blocking_dialog)) return;
    dialog_open = true;
    set_shown(dialog, true);
    if (auto* a = game::find(scene(), ads_)) a->show_banner();
    auto& p = prefs_of(engine());
    const int32_t cursor = p.get_int(levels_wire::kOfferCursorKey);
    if (auto* s = game::find(scene(), shop_)) s->chosen_object = cursor + kFirstOffer;
    // One change: the level advanced, the cursor moved on and the offer noted together.
    gh::FileGroup::Hold together(p.files());
    p.set_int(levels_wire::kShownLevelKey, p.get_int(levels_wire::kShownLevelKey) + 1);
    p.set_int(levels_wire::kOfferCursorKey, cursor >= kLastCursor ? 0 : cursor + 1);
    p.set_int(levels_wire::kPendingOfferKey, cursor + kFirstOffer);
}

void Levels::next_level() {
    if (!shown(dialog)) return;
    prefs_of(engine()).remove(levels_wire::kPendingOfferKey);
    set_target();
    if (auto* facade = AdFacade::of(engine())) facade->show_interstitial();
    if (auto* a = game::find(scene(), ads_)) a->hide_banner();
}

std::string Levels::progress_text() const {
    const int32_t done = crushes < target ? crushes : target;
    return std::to_string(done) + levels_wire::kProgressSeparator + std::to_string(target);
}

void Levels::update() {
    if (progress_label) progress_label->text = progress_text();
    if (progress_bar)
        progress_bar->set_fill_amount(target > 0 ? float(crushes) / float(target) : 1);
}

void Levels::take_free_object() {
    Shop* shop = game::find(scene(), shop_);
    Record* r = shop ? shop->record() : nullptr;
    if (!r) return;
    const int32_t i = shop->chosen_object;
    if (i < 0 || size_t(i) >= r->data.objectSpec.size()) return;
    r->data.currentObject = i;
    r->data.objectSpec[i].isPurchase = true;
    r->save();
    shop->show_lock_states();
    if (auto* s = game::find<Slots>(scene())) s->refresh_placeable();
    if (auto* u = game::find<Unlocks>(scene())) u->show_new_object(0);
    if (auto* m = game::find<Machine>(scene())) m->clear_contents();
}

void Levels::watch_blocking_dialog() {
    // Whoever builds the key-won dialog, closing it checks the level again.
    if (blocking_dialog && !blocking_dialog->get<CheckLevelOnClose>())
        blocking_dialog->add<CheckLevelOnClose>().levels = object().get_ref<Levels>();
}

void LevelUpOffer::update() {
    Shop* shop = game::find(scene(), shop_);
    Record* r = game::find(scene(), record_);
    if (!shop || !r || !offerText) return;
    const int32_t i = shop->chosen_object;
    const auto& objects = r->data.objectSpec;
    const bool offered = i >= 0 && size_t(i) < objects.size();
    offerText->text = offered ? levels_wire::kOfferPrefix + objects[i].objName : std::string();
    // Once taken (or already bought) the offer has nothing more to give.
    if (unlock_button) unlock_button->interactable = offered && !objects[i].isPurchase;
}

void CheckLevelOnClose::on_disable() {
    if (Levels* l = levels.get(); l && !l->destroyed()) l->check_level_up();
}
