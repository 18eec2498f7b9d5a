#pragma once
// The player's record: what is saved, reading and saving it, the first-run values and the coin
// balance. One per scene, on the controller's object.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/record/game_data.h"
#include "platform/engine/engine.h"

namespace gh {
class Prefs;
}  // namespace gh
class SaveFile;

class Record : public gh::Behaviour<Record> {
  public:
    // A catalogue object and a machine as a new player starts with them (from the content).
    struct ObjectDefault {
        std::string name;
        int32_t price = 0;
        int32_t crush_coins = 0;
        bool bought = false;
    };
    struct MachineDefault {
        bool bought = false;
        int32_t price = 0;
    };

    GameData data;
    std::string path;  // the save file
    std::vector<ObjectDefault> object_defaults;
    std::vector<MachineDefault> machine_defaults;
    // Called after coins came in (a payout, a reward): whoever shows prices refreshes them.
    std::vector<std::function<void()>> on_coins_raised;

    Record();
    Record(const Record&);
    ~Record() override;

    // The first-run gate, then the save file: what the first frame does before anything else.
    void load();
    void save();
    void read();
    // Starts over with the first-run values and saves them.
    void start_over();
    // The record as a new player starts with it.
    GameData first_run_record() const;

    int32_t coin_balance() const;  // the coin text as a number (a usable record always has one)
    void add_coins(float amount);  // saved; tells on_coins_raised
    void spend_coins(float amount);

    gh::Prefs& prefs() const;

  private:
    void apply_first_run_values(GameData& d) const;
    SaveFile& save_file();
    std::shared_ptr<SaveFile> save_file_;
    bool first_run_ = false;
};

// The preference store, which the program sets up before any scene.
gh::Prefs& prefs_of(gh::Engine& e);
