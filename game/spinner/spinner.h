#pragma once
// The spinner: a wheel of eight prize sectors. A turn spends one saved spin, turns the wheel five
// times round plus a drawn sector's angle over 4 s, easing out, and one second after it stops
// hands out that sector's prize through its dialog.
#include <array>
#include <cstdint>
#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class AdRequests;
class Dialogs;
class Record;
class Shop;
class Slots;
class SoundManager;
class Stats;
class Unlocks;

class SpinnerManager : public gh::Behaviour<SpinnerManager> {
  public:
    enum class Gifts : int32_t {
        oneMoreChance = 0,
        lostChance = 1,
        newKey = 2,
        newObjectUnlock = 3,
        FiveHundredCoins = 4,
        ThousandCoins = 5,
        Speed = 6,
        Energy = 7,
    };
    // The wheel's sectors in the order a turn draws them: the wheel rests at minus a sector's
    // angle when that sector is under the pointer. The wheel's picture and the prize of a turn
    // both come from this table.
    struct Sector {
        float angle;
        Gifts prize;
    };
    static constexpr std::array<Sector, 8> kSectors{{
        {45, Gifts::oneMoreChance},
        {95, Gifts::ThousandCoins},
        {145, Gifts::newKey},
        {185, Gifts::newObjectUnlock},
        {225, Gifts::Speed},
        {270, Gifts::lostChance},
        {310, Gifts::FiveHundredCoins},
        {0, Gifts::Energy},
    }};
    static constexpr double kTurnSeconds = 4.0;
    static constexpr float kFullTurns = 1800;  // five times round

    bool _isStarted = false;
    std::array<float, 8> _sectorsAngles{};
    float _finalAngle = 0;
    float _startAngle = 0;
    float _currentLerpRotationTime = 0;
    gh::Ref<gh::Button> TurnButton;
    gh::Ref<gh::SceneObject> Circle;  // the wheel; turned about z only
    bool newObjectUnlock = false;     // an unlock was granted and its dialog not yet dealt with
    Gifts gifts = Gifts::oneMoreChance;
    gh::Ref<gh::Label> spinCountText;  // the spins left, kept up to date every frame

    // The spinner panel, and the prize dialogs with the lines they fill in.
    gh::Ref<gh::SceneObject> panel;
    gh::Ref<gh::SceneObject> coin_dialog, key_dialog, speed_dialog, power_dialog;
    gh::Ref<gh::Label> coin_text, speed_text, power_text;

    SpinnerManager();
    SpinnerManager(const SpinnerManager&);
    void update() override;

    void TurnWheel();
    void GiveAwardByAngle();
    void oneMorechance();
    gh::Seq RewardCoinsNew();
    void SpinnerObjectUnlock(int i);
    void addCoinToDatabase(int value);
    void ResetUnlock();

  private:
    Record* record();
    void play_clip(int clip);
    gh::Ref<Record> record_;
    gh::Ref<SoundManager> sound_;
};

// The text the spin count label shows for `spins` left.
std::string spins_left_text(int32_t spins);
