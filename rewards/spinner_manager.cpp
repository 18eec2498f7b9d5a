#include "rewards/spinner_manager.h"

#include <cmath>
#include <string>

#include "core/coins.h"
#include "core/game_manager.h"
#include "core/number_text.h"
#include "services/ads.h"
#include "services/sound_manager.h"

SpinnerManager* SpinnerManager::Instance = nullptr;

namespace {

void play_spinner_clip(int clip) {
    if (SoundManager::Instance) SoundManager::Instance->PlaySpinnerSound(clip);
}

}  // namespace

std::string spins_left_text(int32_t spins) {
    if (spins <= 0) return "No spins left";
    return spins == 1 ? "1 spin left" : std::to_string(spins) + " spins left";
}

SpinnerManager::SpinnerManager() {
    register_sequence("RewardCoinsNew", &SpinnerManager::RewardCoinsNew);
}

SpinnerManager::~SpinnerManager() {
    if (Instance == this) Instance = nullptr;
}

void SpinnerManager::awake() {
    if (!Instance || Instance->destroyed()) Instance = this;
}

void SpinnerManager::update() {
    GameManager* gm = GameManager::Instance;
    if (spinCountText && gm) spinCountText->text = spins_left_text(gm->data.spinnerCount);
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
    GameManager* gm = GameManager::Instance;
    // A turn under way is not restarted: the button is not pressable then, and a second press
    // from elsewhere must not spend a spin either.
    if (!gm || gm->data.spinnerCount <= 0 || _isStarted) return;
    play_spinner_clip(0);
    --gm->data.spinnerCount;
    gm->SaveJsonData();
    _currentLerpRotationTime = 0;
    _sectorsAngles = kSectorAngles;
    const int32_t drawn = engine().random().range(0, int32_t(_sectorsAngles.size()));
    _finalAngle = -(_sectorsAngles[size_t(drawn)] + kFullTurns);
    _isStarted = true;
}

void SpinnerManager::GiveAwardByAngle() {
    play_spinner_clip(1);
    switch (int32_t(_startAngle)) {
        case 0:
            gifts = Gifts::Energy;
            break;
        case -45:
            gifts = Gifts::oneMoreChance;
            oneMorechance();
            break;
        case -95:
            gifts = Gifts::ThousandCoins;
            break;
        case -145:
            gifts = Gifts::newKey;
            break;
        case -185:
            gifts = Gifts::newObjectUnlock;
            break;
        case -225:
            gifts = Gifts::Speed;
            break;
        case -270:
            gifts = Gifts::lostChance;
            break;
        case -310:
            gifts = Gifts::FiveHundredCoins;
            break;
        default:
            break;
    }
    if (gifts != Gifts::lostChance) start_sequence("RewardCoinsNew");
}

void SpinnerManager::oneMorechance() {
    if (GameManager* gm = GameManager::Instance) {
        ++gm->data.spinnerCount;
        gm->SaveJsonData();
    }
}

gh::Seq SpinnerManager::RewardCoinsNew() {
    co_await gh::wait(1);
    GameManager* gm = GameManager::Instance;
    if (!gm) co_return;
    GameData& d = gm->data;
    // Every prize dialog replaces the spinner panel on the dialog layer.
    auto open_dialog = [gm](const gh::Ref<gh::SceneObject>& dialog) {
        set_shown(gm->Spinner, false);
        set_shown(gm->popUpRoot, true);
        set_shown(dialog, true);
    };
    switch (gifts) {
        case Gifts::newKey:
            open_dialog(gm->winKeyPopUp);
            if (d.totalKeys <= 2) {
                d.obtainGiftCount = 0;
                ++d.totalKeys;
                gm->SaveJsonData();
            }
            break;
        case Gifts::newObjectUnlock: {
            // Only the first unbought object is unlocked; the later calls find the unlock
            // pending. With nothing unlocked there is no dialog to show, so the spinner panel
            // stays as it is rather than leaving an empty dialog layer over the game.
            const bool was_pending = newObjectUnlock;
            for (size_t i = 0; i < d.objectSpec.size(); ++i)
                if (!d.objectSpec[i].isPurchase) SpinnerObjectUnlock(int(i));
            if (!was_pending && newObjectUnlock) open_dialog(gm->newObjectUnlockPopUP);
            gm->SetUISpecification();
            break;
        }
        case Gifts::FiveHundredCoins:
        case Gifts::ThousandCoins: {
            const int amount = gifts == Gifts::ThousandCoins ? 1000 : 500;
            open_dialog(gm->spinCoinWinPopUp);
            if (gm->spinCoinWinTxt) gm->spinCoinWinTxt->text = std::to_string(amount);
            addCoinToDatabase(amount);
            break;
        }
        case Gifts::Speed:
            // The dialog shows the level before the gift.
            open_dialog(gm->speedPopUp);
            if (gm->speedPopTxt) gm->speedPopTxt->text = "Level " + float_text(d.speed * 2);
            d.speed += 0.5f;
            gm->SaveJsonData();
            break;
        case Gifts::Energy:
            open_dialog(gm->energeyPopUp);
            if (gm->energypopTxt) gm->energypopTxt->text = "Level " + float_text(d.power);
            d.power += 1.0f;
            gm->SaveJsonData();
            break;
        case Gifts::oneMoreChance:
        case Gifts::lostChance:
            break;
    }
    gm->getUpgradeSpPwGl();
    if (Call_FB_ADS::Instance && Call_FB_ADS::Instance->isInternetAvailable())
        Call_FB_ADS::Instance->BT_Show_Int_ADS();
}

void SpinnerManager::SpinnerObjectUnlock(int i) {
    GameManager* gm = GameManager::Instance;
    if (newObjectUnlock || !gm || i < 0 || size_t(i) >= gm->data.objectSpec.size()) return;
    newObjectUnlock = true;
    gm->data.objectSpec[size_t(i)].isPurchase = true;
    gm->SaveJsonData();
    set_shown(gm->newObjectUnlockPopUP, true);
    if (size_t(i) < gm->previewPurchaseModel.size())
        set_shown(gm->previewPurchaseModel[size_t(i)], true);
    if (gm->objectUnlockTitle) gm->objectUnlockTitle->text = gm->data.objectSpec[size_t(i)].objName;
    gm->addUnlockObjects();
}

void SpinnerManager::addCoinToDatabase(int value) {
    if (GameManager* gm = GameManager::Instance) {
        gm->data.coins = format_coins(add_coins(gm->coin_balance(), float(value)));
        gm->SaveJsonData();
    }
}

void SpinnerManager::ResetUnlock() {
    newObjectUnlock = false;
    if (GameManager* gm = GameManager::Instance)
        for (auto& model : gm->previewPurchaseModel)
            set_shown(model, false);
}
