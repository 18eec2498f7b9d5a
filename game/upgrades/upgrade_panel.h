#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class Record;
class Slots;

// The upgrade panel: add object, merge and income, each with a level, a growing price and a
// face that grays while it cannot be afforded. Levels and values live in the preference store.
class UpgradePanel : public gh::Behaviour<UpgradePanel> {
  public:
    std::array<gh::Ref<gh::Label>, 3> UPG_Price_TXT;
    std::array<gh::Ref<gh::Label>, 3> UPG_LVL_TXT;
    std::array<int32_t, 3> Base_UPG_Price{0, 0, 0};
    int32_t Increase_Val = 50;
    std::array<int32_t, 3> prices{0, 0, 0};  // what each upgrade costs now
    int32_t MAX_Upgrade = 15;
    std::vector<gh::Ref<gh::SceneObject>> UPG_Prticle_obj;
    gh::Ref<gh::Button> BTN_Add_Object, BTN_Merge_Object;
    std::array<gh::Ref<gh::RawImage>, 3> UPG_All_Button_RawImg;
    std::array<std::string, 3> UPG_original_Img, UPG_Gray_Img;
    int32_t MAX_Upgrade_Income = 120;

    UpgradePanel() = default;
    UpgradePanel(const UpgradePanel&) = default;
    void awake() override;
    void start() override;

    gh::Seq Wait_For_Check_TXT();
    void BT_UPG_Add_Object();
    void BT_UPG_MERGE_Object();
    void BT_UPGRADE_Income();
    void Check_UPG_Progress_And_Price_TXT();
    void BT_Upgrade_Sound();

    void remap(const gh::CloneMap& m) override;

  private:
    void purchase(int k);
    Record* record();
    Slots* slots();
    gh::Ref<Record> record_;
    gh::Ref<Slots> slots_;
};
