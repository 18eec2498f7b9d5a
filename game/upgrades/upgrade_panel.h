#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class Machine;
class Record;
class Slots;

// The upgrade panel: add object, merge and income, each with a level, a growing price and a
// face that grays while it cannot be afforded. Levels and values live in the preference store.
class UpgradePanel : public gh::Behaviour<UpgradePanel> {
  public:
    std::array<gh::Ref<gh::Label>, 3> price_labels;
    std::array<gh::Ref<gh::Label>, 3> level_labels;
    std::array<int32_t, 3> base_prices{0, 0, 0};
    int32_t price_step = 50;
    std::array<int32_t, 3> prices{0, 0, 0};  // what each upgrade costs now
    int32_t max_level = 15;
    std::vector<gh::Ref<gh::SceneObject>> effects;
    gh::Ref<gh::Button> add_button, merge_button;
    std::array<gh::Ref<gh::RawImage>, 3> faces;
    std::array<std::string, 3> face_textures, gray_textures;
    int32_t max_income_level = 120;

    UpgradePanel() = default;
    UpgradePanel(const UpgradePanel&) = default;
    void awake() override;
    void start() override;

    gh::Seq refresh_after_wait();
    void buy_add();
    void buy_merge();
    void buy_income();
    void refresh();
    void buzz();
    // With the row and the machine empty and too few coins for Add, nothing could ever pay again:
    // one object of the current spawn goes on the first slot free, as at start. True when it did.
    bool rescue_empty_row();

    void remap(const gh::CloneMap& m) override;

  private:
    void purchase(int k);
    Record* record();
    Slots* slots();
    Machine* machine();
    gh::Ref<Record> record_;
    gh::Ref<Slots> slots_;
    gh::Ref<Machine> machine_;
};
