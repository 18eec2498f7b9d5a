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
class Sounds;
class Stats;
class Unlocks;

class Spinner : public gh::Behaviour<Spinner> {
  public:
    enum class Prize : int32_t {
        ExtraSpin = 0,
        Nothing = 1,
        Key = 2,
        ObjectUnlock = 3,
        Coins500 = 4,
        Coins1000 = 5,
        Speed = 6,
        Power = 7,
    };
    // The wheel's sectors in the order a turn draws them: the wheel rests at minus a sector's
    // angle when that sector is under the pointer. The wheel's picture and the prize of a turn
    // both come from this table.
    struct Sector {
        float angle;
        Prize prize;
    };
    static constexpr std::array<Sector, 8> kSectors{{
        {45, Prize::ExtraSpin},
        {95, Prize::Coins1000},
        {145, Prize::Key},
        {185, Prize::ObjectUnlock},
        {225, Prize::Speed},
        {270, Prize::Nothing},
        {310, Prize::Coins500},
        {0, Prize::Power},
    }};
    static constexpr double kTurnSeconds = 4.0;
    static constexpr float kFullTurns = 1800;  // five times round

    bool turning = false;
    std::array<float, 8> sector_angles{};
    float final_angle = 0;
    float start_angle = 0;
    float turn_time = 0;
    gh::Ref<gh::Button> turn_button;
    gh::Ref<gh::SceneObject> wheel;  // the wheel; turned about z only
    bool unlock_pending = false;     // an unlock was granted and its dialog not yet dealt with
    Prize prize = Prize::ExtraSpin;
    gh::Ref<gh::Label> spins_label;  // the spins left, kept up to date every frame

    // The spinner panel, and the prize dialogs with the lines they fill in.
    gh::Ref<gh::SceneObject> panel;
    gh::Ref<gh::SceneObject> coin_dialog, key_dialog, speed_dialog, power_dialog;
    gh::Ref<gh::Label> coin_text, speed_text, power_text;

    Spinner();
    Spinner(const Spinner&);
    void update() override;

    void turn();
    void award_prize();
    void grant_another_spin();
    gh::Seq prize_after_wait();
    void unlock_object(int i);
    void add_coins(int value);
    void reset_unlock();

  private:
    Record* record();
    void play_clip(int clip);
    gh::Ref<Record> record_;
    gh::Ref<Sounds> sound_;
};

// The text the spin count label shows for `spins` left.
std::string spins_left_text(int32_t spins);
