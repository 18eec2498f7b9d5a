// The controller's levels. Each level asks for a few completed crushes; meeting the target opens
// the level-up dialog, advances the stored level and prepares the next object of the catalogue
// as the level's free unlock. The continue button starts the next level.
#include "core/game_manager.h"
#include "economy/level_up_offer.h"
#include "platform/storage/prefs.h"
#include "services/ads.h"

namespace {
// The offers run through catalogue entries 4 to 24 and start again.
constexpr int32_t kFirstOffer = 4;
constexpr int32_t kLastCursor = 20;
}  // namespace

void GameManager::LVL_Target_SET() {
    const int32_t level = prefs().get_int("CURRENT_DISPLAY_LVL");
    if (level >= 0 && level <= 4 && size_t(level) < LVL_Target.size())
        Curent_LVL_Target = LVL_Target[level];
    else
        Curent_LVL_Target = engine().random().range(4, 7);
    Current_Crush_count = 0;
    IS_LVLUP_Dialog = false;
    if (LVL_TXT) LVL_TXT->text = "Level " + std::to_string(int64_t(level) + 1);
    set_shown(LVL_UP_Dialog_Obj, false);
}

void GameManager::Check_LVL_UP() {
    if (IS_LVLUP_Dialog || Current_Crush_count < Curent_LVL_Target || shown(winKeyPopUp)) return;
    IS_LVLUP_Dialog = true;
    set_shown(LVL_UP_Dialog_Obj, true);
    BT_Show_Banner_ADS();
    auto& p = prefs();
    const int32_t cursor = p.get_int("CURRENT_LVL_NEW_OBJ");
    objectCounter = cursor + kFirstOffer;
    p.set_int("CURRENT_DISPLAY_LVL", p.get_int("CURRENT_DISPLAY_LVL") + 1);
    p.set_int("CURRENT_LVL_NEW_OBJ", cursor >= kLastCursor ? 0 : cursor + 1);
}

void GameManager::BT_LVL_UP() {
    if (!shown(LVL_UP_Dialog_Obj)) return;
    LVL_Target_SET();
    if (ADS_Manager::instance) ADS_Manager::instance->ShowInterstitial();
    BT_HideBanner_ADS();
}

void LevelUpOffer::update() {
    GameManager* gm = GameManager::Instance;
    if (!gm || !offerText) return;
    const int32_t i = gm->objectCounter;
    const auto& objects = gm->data.objectSpec;
    offerText->text =
        i >= 0 && size_t(i) < objects.size() ? "Free object: " + objects[i].objName : std::string();
}

void CheckLevelOnClose::on_disable() {
    if (GameManager::Instance) GameManager::Instance->Check_LVL_UP();
}
