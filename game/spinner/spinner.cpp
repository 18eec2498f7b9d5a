#include "game/spinner/spinner.h"

#include <cmath>
#include <string>

#include "game/ads/ad_requests.h"
#include "game/base/find.h"
#include "game/dialogs/dialogs.h"
#include "game/record/coins.h"
#include "game/record/number_text.h"
#include "game/record/record.h"
#include "game/shop/shop.h"
#include "game/slots/slots.h"
#include "game/sound/sound_manager.h"
#include "game/stats/stats.h"
#include "game/unlocks/unlocks.h"

Record* Spinner::record() {
    return game::find(scene(), record_);
}

void Spinner::play_clip(int clip) {
    if (auto* s = game::find(scene(), sound_)) s->play_spinner(clip);
}

std::string spins_left_text(int32_t spins) {
    if (spins <= 0) return "No spins left";
    return spins == 1 ? "1 spin left" : std::to_string(spins) + " spins left";
}

Spinner::Spinner() {
    register_sequence("RewardCoinsNew", &Spinner::prize_after_wait);
}

Spinner::Spinner(const Spinner&) = default;

void Spinner::update() {
    Record* r = record();
    if (spins_label && r) spins_label->text = spins_left_text(r->data.spinnerCount);
    if (turn_button) {
        turn_button->interactable = !turning;
        if (auto* img = turn_button->target_graphic.get())
            img->color = gh::Color(1, 1, 1, turning ? 0.5f : 1.0f);
    }
    if (turning) turn_step();
    place_symbols();
}

void Spinner::turn_step() {
    turn_time += float(engine().time().delta);
    if (turn_time > float(kTurnSeconds)) {
        turn_time = float(kTurnSeconds);
        turning = false;
        // fmod keeps the dividend's sign: minus the sector's angle, and -0 for the sector at 0.
        start_angle = std::fmod(final_angle, 360.0f);
        award_prize();
    }
    const float x = turn_time * 0.25f;
    float e = x * x * x * (x * (6 * x - 15) + 10);  // smootherstep: eases in and out
    e = e < 0 ? 0 : (e > 1 ? 1 : e);
    // In the ending frame e is 1 and the wheel lands on `final_angle` exactly; `start_angle`
    // already holds the reduced angle the next turn starts from, which shows the same position.
    const float angle = start_angle + (final_angle - start_angle) * e;
    if (wheel) wheel->set_local_euler(gh::Vec3(0, 0, angle));
}

void Spinner::place_symbols() {
    gh::SceneObject* w = wheel.get();
    const gh::UiRect* rect = w ? w->get<gh::UiRect>() : nullptr;
    if (!rect) return;
    const float turned = w->local_euler().z;
    for (size_t k = 0; k < kSectors.size(); ++k) {
        gh::SceneObject* symbol = symbols[k].get();
        gh::UiRect* at = symbol ? symbol->get<gh::UiRect>() : nullptr;
        if (!at) continue;
        // The slot's middle, counter-clockwise from the top, turned with the wheel; y is up.
        const float deg = float(wheel_slot(kSectors[k])) * kWheelSlotDegrees + turned;
        const float a = deg * 3.14159265f / 180;
        const float out = kWheelSymbolRadius * rect->size.x;
        at->anchor = at->anchor_max = rect->anchor;
        at->offset = rect->offset + gh::Vec2(-std::sin(a), std::cos(a)) * out;
        at->size = gh::Vec2(kWheelSymbolSize * rect->size.x);
        symbol->set_local_euler(gh::Vec3(0));
    }
}

void Spinner::turn() {
    Record* r = record();
    // A turn under way is not restarted: the button is not pressable then, and a second press
    // from elsewhere must not spend a spin either.
    if (!r || r->data.spinnerCount <= 0 || turning) return;
    play_clip(0);
    --r->data.spinnerCount;
    r->save();
    turn_time = 0;
    for (size_t k = 0; k < kSectors.size(); ++k)
        sector_angles[k] = kSectors[k].angle;
    const int32_t drawn = engine().random().range(0, int32_t(sector_angles.size()));
    final_angle = -(sector_angles[size_t(drawn)] + kFullTurns);
    turning = true;
}

void Spinner::award_prize() {
    play_clip(1);
    // The sector under the pointer; an angle between sectors keeps the last prize.
    for (const Sector& sector : kSectors)
        if (int32_t(start_angle) == -int32_t(sector.angle)) {
            prize = sector.prize;
            if (prize == Prize::ExtraSpin) grant_another_spin();
            break;
        }
    if (prize != Prize::Nothing) start_sequence("RewardCoinsNew");
}

void Spinner::grant_another_spin() {
    if (Record* r = record()) {
        ++r->data.spinnerCount;
        r->save();
    }
}

gh::Seq Spinner::prize_after_wait() {
    co_await gh::wait(1);
    Record* r = record();
    if (!r) co_return;
    GameData& d = r->data;
    Dialogs* dialogs = game::find<Dialogs>(scene());
    // Every prize dialog replaces the spinner panel on the dialog layer.
    auto open_dialog = [this, dialogs](const gh::Ref<gh::SceneObject>& dialog) {
        set_shown(panel, false);
        if (dialogs) set_shown(dialogs->layer, true);
        set_shown(dialog, true);
    };
    switch (prize) {
        case Prize::Key:
            open_dialog(key_dialog);
            if (d.totalKeys <= 2) {
                d.obtainGiftCount = 0;
                ++d.totalKeys;
                r->save();
            }
            break;
        case Prize::ObjectUnlock: {
            // Only the first unbought object is unlocked; the later calls find the unlock
            // pending. With nothing unlocked there is no dialog to show, so the spinner panel
            // stays as it is rather than leaving an empty dialog layer over the game.
            const bool was_pending = unlock_pending;
            for (size_t i = 0; i < d.objectSpec.size(); ++i)
                if (!d.objectSpec[i].isPurchase) unlock_object(int(i));
            if (!was_pending && unlock_pending)
                if (auto* u = game::find<Unlocks>(scene())) open_dialog(u->dialog);
            if (auto* shop = game::find<Shop>(scene())) shop->show_lock_states();
            break;
        }
        case Prize::Coins500:
        case Prize::Coins1000: {
            const int amount = prize == Prize::Coins1000 ? 1000 : 500;
            open_dialog(coin_dialog);
            if (coin_text) coin_text->text = std::to_string(amount);
            add_coins(amount);
            break;
        }
        case Prize::Speed:
            // The dialog shows the level the gift brought, as the upgrade panel does after it.
            d.speed += 0.5f;
            r->save();
            open_dialog(speed_dialog);
            if (speed_text) speed_text->text = "Level " + float_text(d.speed * 2);
            break;
        case Prize::Power:
            d.power += 1.0f;
            r->save();
            open_dialog(power_dialog);
            if (power_text) power_text->text = "Level " + float_text(d.power);
            break;
        case Prize::ExtraSpin:
            // The spin came back as the wheel stopped; the dialog says so over the panel, which
            // stays open for that spin.
            if (dialogs) set_shown(dialogs->layer, true);
            set_shown(extra_spin_dialog, true);
            break;
        case Prize::Nothing:
            break;
    }
    if (auto* stats = game::find<Stats>(scene())) stats->refresh();
    if (auto* ads = game::find<AdRequests>(scene())) ads->show_interstitial();
}

void Spinner::unlock_object(int i) {
    Record* r = record();
    if (unlock_pending || !r || i < 0 || size_t(i) >= r->data.objectSpec.size()) return;
    unlock_pending = true;
    r->data.objectSpec[size_t(i)].isPurchase = true;
    r->save();
    if (auto* u = game::find<Unlocks>(scene())) u->show_unlocked(size_t(i));
    if (auto* slots = game::find<Slots>(scene())) slots->refresh_placeable();
}

void Spinner::add_coins(int value) {
    if (Record* r = record()) {
        r->data.coins = format_coins(::add_coins(r->coin_balance(), float(value)));
        r->save();
    }
}

void Spinner::reset_unlock() {
    unlock_pending = false;
    if (auto* u = game::find<Unlocks>(scene())) u->hide_previews();
}
