#pragma once
// The spinner: a wheel of eight prize sectors. A turn spends one saved spin, turns the wheel five
// times round plus a drawn sector's angle over 4 s, easing out, and one second after it stops
// hands out that sector's prize through its dialog.
#include <array>
#include <cstdint>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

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
    // The wheel rests at minus a sector's angle when that sector is under the pointer.
    static constexpr std::array<float, 8> kSectorAngles{45, 95, 145, 185, 225, 270, 310, 0};
    static constexpr double kTurnSeconds = 4.0;
    static constexpr float kFullTurns = 1800;  // five times round

    static SpinnerManager* Instance;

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

    SpinnerManager();
    ~SpinnerManager() override;
    void awake() override;
    void update() override;

    void TurnWheel();
    void GiveAwardByAngle();
    void oneMorechance();
    gh::Seq RewardCoinsNew();
    void SpinnerObjectUnlock(int i);
    void addCoinToDatabase(int value);
    void ResetUnlock();
};

// The text the spin count label shows for `spins` left.
std::string spins_left_text(int32_t spins);
