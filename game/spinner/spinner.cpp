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

Record* SpinnerManager::record() {
    return game::find(scene(), record_);
}

void SpinnerManager::play_clip(int clip) {
    if (auto* s = game::find(scene(), sound_)) s->PlaySpinnerSound(clip);
}

std::string spins_left_text(int32_t spins) {
    if (spins <= 0) return "No spins left";
    return spins == 1 ? "1 spin left" : std::to_string(spins) + " spins left";
}

SpinnerManager::SpinnerManager() {
    register_sequence("RewardCoinsNew", &SpinnerManager::RewardCoinsNew);
}

SpinnerManager::SpinnerManager(const SpinnerManager&) = default;

void SpinnerManager::update() {
    Record* r = record();
    if (spinCountText && r) spinCountText->text = spins_left_text(r->data.spinnerCount);
    if (TurnButton) {
        TurnButton->interactable = !_isStarted;
        if (auto* img = TurnButton->target_graphic.get())
            img->color = gh::Color(1, 1, 1, _isStarted ? 0.5f : 1.0f);
    }
    if (!_isStarted) return;
    _currentLerpRotationTime += float(engine().time().delta);
    if (_currentLerpRotationTime > float(kTurnSeconds)) {
        _currentLerpRotationTime = float(kTurnSeconds);
        _isStarted = false;
        // fmod keeps the dividend's sign: minus the sector's angle, and -0 for the sector at 0.
        _startAngle = std::fmod(_finalAngle, 360.0f);
        GiveAwardByAngle();
    }
    const float x = _currentLerpRotationTime * 0.25f;
    float e = x * x * x * (x * (6 * x - 15) + 10);  // smootherstep: eases in and out
    e = e < 0 ? 0 : (e > 1 ? 1 : e);
    // In the ending frame e is 1 and the wheel lands on `_finalAngle` exactly; `_startAngle`
    // already holds the reduced angle the next turn starts from, which shows the same position.
    const float angle = _startAngle + (_finalAngle - _startAngle) * e;
    if (Circle) Circle->set_local_euler(gh::Vec3(0, 0, angle));
}

void SpinnerManager::TurnWheel() {
    Record* r = record();
    // A turn under way is not restarted: the button is not pressable then, and a second press
    // from elsewhere must not spend a spin either.
    if (!r || r->data.spinnerCount <= 0 || _isStarted) return;
    play_clip(0);
    --r->data.spinnerCount;
    r->save();
    _currentLerpRotationTime = 0;
    for (size_t k = 0; k < kSectors.size(); ++k)
        _sectorsAngles[k] = kSectors[k].angle;
    const int32_t drawn = engine().random().range(0, int32_t(_sectorsAngles.size()));
    _finalAngle = -(_sectorsAngles[size_t(drawn)] + kFullTurns);
    _isStarted = true;
}

void SpinnerManager::GiveAwardByAngle() {
    play_clip(1);
    // The sector under the pointer; an angle between sectors keeps the last prize.
    for (const Sector& sector : kSectors)
        if (int32_t(_startAngle) == -int32_t(sector.angle)) {
            gifts = sector.prize;
            if (gifts == Gifts::oneMoreChance) oneMorechance();
            break;
        }
    if (gifts != Gifts::lostChance) start_sequence("RewardCoinsNew");
}

void SpinnerManager::oneMorechance() {
    if (Record* r = record()) {
        ++r->data.spinnerCount;
        r->save();
    }
}

gh::Seq SpinnerManager::RewardCoinsNew() {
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
    switch (gifts) {
        case Gifts::newKey:
            open_dialog(key_dialog);
            if (d.totalKeys <= 2) {
                d.obtainGiftCount = 0;
                ++d.totalKeys;
                r->save();
            }
            break;
        case Gifts::newObjectUnlock: {
            // Only the first unbought object is unlocked; the later calls find the unlock
            // pending. With nothing unlocked there is no dialog to show, so the spinner panel
            // stays as it is rather than leaving an empty dialog layer over the game.
            const bool was_pending = newObjectUnlock;
            for (size_t i = 0; i < d.objectSpec.size(); ++i)
                if (!d.objectSpec[i].isPurchase) SpinnerObjectUnlock(int(i));
            if (!was_pending && newObjectUnlock)
                if (auto* u = game::find<Unlocks>(scene())) open_dialog(u->dialog);
            if (auto* shop = game::find<Shop>(scene())) shop->show_lock_states();
            break;
        }
        case Gifts::FiveHundredCoins:
        case Gifts::ThousandCoins: {
            const int amount = gifts == Gifts::ThousandCoins ? 1000 : 500;
            open_dialog(coin_dialog);
            if (coin_text) coin_text->text = std::to_string(amount);
            addCoinToDatabase(amount);
            break;
        }
        case Gifts::Speed:
            // The dialog shows the level before the gift.
            open_dialog(speed_dialog);
            if (speed_text) speed_text->text = "Level " + float_text(d.speed * 2);
            d.speed += 0.5f;
            r->save();
            break;
        case Gifts::Energy:
            open_dialog(power_dialog);
            if (power_text) power_text->text = "Level " + float_text(d.power);
            d.power += 1.0f;
            r->save();
            break;
        case Gifts::oneMoreChance:
        case Gifts::lostChance:
            break;
    }
    if (auto* stats = game::find<Stats>(scene())) stats->refresh();
    if (auto* ads = game::find<AdRequests>(scene())) ads->show_interstitial();
}

void SpinnerManager::SpinnerObjectUnlock(int i) {
    Record* r = record();
    if (newObjectUnlock || !r || i < 0 || size_t(i) >= r->data.objectSpec.size()) return;
    newObjectUnlock = true;
    r->data.objectSpec[size_t(i)].isPurchase = true;
    r->save();
    if (auto* u = game::find<Unlocks>(scene())) u->show_unlocked(size_t(i));
    if (auto* slots = game::find<Slots>(scene())) slots->refresh_placeable();
}

void SpinnerManager::addCoinToDatabase(int value) {
    if (Record* r = record()) {
        r->data.coins = format_coins(add_coins(r->coin_balance(), float(value)));
        r->save();
    }
}

void SpinnerManager::ResetUnlock() {
    newObjectUnlock = false;
    if (auto* u = game::find<Unlocks>(scene())) u->hide_previews();
}
