#pragma once
// The levels. Each level asks for a few completed crushes; meeting the target opens the level-up
// dialog, advances the stored level and offers the next object of the catalogue as the level's
// free unlock. The continue button starts the next level.
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class AdRequests;
class Machine;
class Record;
class Shop;
class Slots;
class Unlocks;

class Levels : public gh::Behaviour<Levels> {
  public:
    using ObjRef = gh::Ref<gh::SceneObject>;

    gh::Ref<gh::Label> level_label;
    // The level's progress: "3/5" and a bar filled as far, kept up to date every frame.
    gh::Ref<gh::Label> progress_label;
    gh::Ref<gh::Image> progress_bar;
    std::vector<int32_t> targets;  // crushes asked for by the first levels
    size_t catalogue_size = 0;     // objects a level-up can offer: indexes below this
    int32_t target = 5;
    int32_t crushes = 0;
    ObjRef dialog;  // "LVL_UP_Dialog_Obj"
    bool dialog_open = false;
    ObjRef blocking_dialog;  // the key-won dialog: no level-up opens while it is shown

    void awake() override;
    void update() override;

    // Starts the stored level; when a level-up dialog was shown at the last stop and not
    // answered, opens it again with the object it offered.
    void set_target();
    void check_level_up();
    void next_level();
    // The level's free unlock: the offered object is bought and made current.
    void take_free_object();
    // Closing the blocking dialog checks the level again.
    void watch_blocking_dialog();

    // What the progress shows: "3/5", the count never past the target.
    std::string progress_text() const;

  private:
    // The first levels' targets come from the content; later ones are drawn, 4 to 6.
    int32_t target_of(int32_t level);
    bool resume_level_up(int32_t level);
    gh::Ref<Shop> shop_;
    gh::Ref<AdRequests> ads_;
};

// The level-up dialog's line about the object it offers, kept in step with the offer while the
// dialog is shown (the offer is chosen just after the dialog opens).
class LevelUpOffer : public gh::Behaviour<LevelUpOffer> {
  public:
    gh::Ref<gh::Label> offerText;
    gh::Ref<gh::Button> unlock_button;  // presses while the offered object is still to take
    void update() override;
    void remap(const gh::CloneMap& m) override {
        m.fix(offerText);
        m.fix(unlock_button);
    }

  private:
    gh::Ref<Shop> shop_;
    gh::Ref<Record> record_;
};

// On the key-won dialog: the level is checked again when it closes, since no level-up opens
// while it is shown.
class CheckLevelOnClose : public gh::Behaviour<CheckLevelOnClose> {
  public:
    gh::Ref<Levels> levels;
    void on_disable() override;
};
