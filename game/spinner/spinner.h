#pragma once
// The spinner: a wheel of eight prize sectors. A turn spends one saved spin, turns the wheel five
// times round plus a drawn sector's angle over 4 s, easing out, and one second after it stops
// hands out that sector's prize through its dialog.
#include <array>
#include <cstdint>
#include <string>

#include "game/spinner/sectors/wheel_sectors.h"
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
    // The wheel's sectors, shared with the wheel's picture (sectors/wheel_sectors.h).
    using Prize = WheelPrize;
    using Sector = WheelSector;
    static constexpr const std::array<Sector, 8>& kSectors = kWheelSectors;
    static constexpr double kTurnSeconds = 4.0;
    static constexpr float kFullTurns = 1800;  // five times round

    bool turning = false;
    std::array<float, 8> sector_angles{};
    float final_angle = 0;
    float start_angle = 0;
    float turn_time = 0;
    gh::Ref<gh::Button> turn_button;
    gh::Ref<gh::SceneObject> wheel;  // the wheel; turned about z only
    // Each sector's symbol, in the order of kSectors: a sibling of the wheel, not a child, kept
    // over its sector as the wheel turns and never turned itself, so it always reads upright.
    std::array<gh::Ref<gh::SceneObject>, 8> symbols;
    bool unlock_pending = false;  // an unlock was granted and its dialog not yet dealt with
    Prize prize = Prize::ExtraSpin;
    gh::Ref<gh::Label> spins_label;  // the spins left, kept up to date every frame

    // The spinner panel, and the prize dialogs with the lines they fill in.
    gh::Ref<gh::SceneObject> panel;
    gh::Ref<gh::SceneObject> coin_dialog, key_dialog, speed_dialog, power_dialog;
    gh::Ref<gh::SceneObject> extra_spin_dialog;  // over the panel, which stays open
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
    // Puts every symbol over its sector of the wheel as it is turned now.
    void place_symbols();

  private:
    void turn_step();
    Record* record();
    void play_clip(int clip);
    gh::Ref<Record> record_;
    gh::Ref<Sounds> sound_;
};

// The text the spin count label shows for `spins` left.
std::string spins_left_text(int32_t spins);
