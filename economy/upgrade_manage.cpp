/*
 * Sells three upgrades for coins, numbered 0 to 2 for add, merge and income. Their values and
 * levels live in the preferences under keys built from each upgrade's name, while the price fields
 * are only worked out from those levels. The three button handlers lead to one purchase routine,
 * which charges, raises the level, runs the upgrade's action and then refreshes the display. That
 * refresh is also what sets the prices, so it has to run after any change of level and before the
 * next purchase.
 */
#include "economy/upgrade_manage.h"

#include <algorithm>
#include <limits>

#include "core/abbreviation.h"
#include "core/game_manager.h"
#include "core/number_text.h"
#include "platform/render/render.h"
#include "platform/storage/prefs.h"
#include "services/sound_manager.h"

Upgrade_Manage* Upgrade_Manage::instance = nullptr;

Upgrade_Manage::~Upgrade_Manage() {
    // A newer instance may have taken the pointer in awake, and it must not be cleared by an older
    // one going away.
    if (instance == this) instance = nullptr;
}

void Upgrade_Manage::awake() {
    instance = this;
}

const std::string& Upgrade_Manage::name(int k) const {
    return k == 0 ? Pref_Str1 : k == 1 ? Pref_Str2 : Pref_Str3;
}

// Returns a reference because the refresh stores new prices through it. Any index other than 0 or
// 1 means the third upgrade, as in name().
int32_t& Upgrade_Manage::price(int k) {
    return k == 0 ? Currnet_UPG_Price_1 : k == 1 ? Currnet_UPG_Price_2 : Currnet_UPG_Price_3;
}

void Upgrade_Manage::start() {
    auto& prefs = prefs_of(engine());
    // Zero marks preferences that were not filled yet. The 100 stored below keeps later starts
    // from resetting the levels bought.
    if (prefs.get_int("UPG_DEFAULT_VALUE") == 0) {
        const float max[3] = {60.0f, 3.0f, 60.0f};
        for (int k = 0; k < 3; ++k) {
            const std::string key = "UPG_" + name(k);
            prefs.set_float(key, 1.0f);
            prefs.set_float(key + "_MIN", 1.0f);
            prefs.set_float(key + "_MAX", max[k]);
            prefs.set_int(key + "_SLOT", 0);
        }
        prefs.set_int("UPG_DEFAULT_VALUE", 100);
    }
    start_sequence(Wait_For_Check_TXT());
    if (GameManager::Instance) GameManager::Instance->_Check_Merge_or_not();
}

gh::Seq Upgrade_Manage::Wait_For_Check_TXT() {
    co_await gh::wait(0.1);
    Check_UPG_Progress_And_Price_TXT();
}

void Upgrade_Manage::BT_UPG_Add_Object() {
    purchase(0);
}
void Upgrade_Manage::BT_UPG_MERGE_Object() {
    purchase(1);
}
void Upgrade_Manage::BT_UPGRADE_Income() {
    purchase(2);
}

void Upgrade_Manage::purchase(int k) {
    static const char* const prefixes[3] = {
        "Current add : ", "Current Merge : ", "Current Income : "};
    GameManager* gm = GameManager::Instance;
    auto& prefs = prefs_of(engine());
    const int32_t coins = gm ? gm->coin_balance() : 0;
    // The price comes from the last refresh, not from the preferences. Without a game manager the
    // coins count as 0, so any positive price is refused.
    const int32_t cost = price(k);
    if (coins < cost) {
        if (gm) gm->Show_NotEnoughCoin_Dialog();
        Check_UPG_Progress_And_Price_TXT();
        return;
    }
    // The coins paid and the level bought are written as one change of the save and the prefs.
    gh::FileGroup::Hold one_change(prefs.files());
    if (gm) gm->DecreaseCurrency(float(cost));
    const std::string key = "UPG_" + name(k);
    const int32_t cap = k == 2 ? MAX_Upgrade_Income : MAX_Upgrade;
    const int32_t slot = prefs.get_int(key + "_SLOT");
    if (slot < cap) {
        const float value = prefs.get_float(key);
        // The range is split evenly over the cap, so that many purchases lead from the minimum to
        // the maximum. A range of 1 to 3 with a cap of 10 would give steps of 0.2. Beyond the cap
        // the value stays put while the level still counts up.
        const float step =
            (prefs.get_float(key + "_MAX") - prefs.get_float(key + "_MIN")) / float(cap);
        prefs.set_float(key, value + step);
    }
    // Levels come from the preferences, which a player can edit: stop at the 32-bit limit.
    prefs.set_int(key + "_SLOT", slot < std::numeric_limits<int32_t>::max() ? slot + 1 : slot);
    engine().log().write(prefixes[k] + float_text(prefs.get_float(key)));
    BT_Upgrade_Sound();
    if (SoundManager::Instance) SoundManager::Instance->PlaySounds_UpgradeButton(k + 1);
    if (gm) {
        // Income has no action here; its purchase only changes the stored value and level.
        if (k == 0) gm->BT_Add_New_Object();
        if (k == 1) gm->BT_Merge_Same_Object();
    }
    if (UPG_Prticle_obj.size() > size_t(k) && UPG_Prticle_obj[k])
        if (auto* fx = UPG_Prticle_obj[k]->get<gh::ParticleEffect>()) fx->play();
    Check_UPG_Progress_And_Price_TXT();
}

void Upgrade_Manage::Check_UPG_Progress_And_Price_TXT() {
    auto& prefs = prefs_of(engine());
    GameManager* gm = GameManager::Instance;
    int32_t slots[3];
    for (int k = 0; k < 3; ++k) {
        slots[k] = prefs.get_int("UPG_" + name(k) + "_SLOT");
        // Held at the 32-bit bounds: an edited level must not wrap into a cheap price.
        const int64_t p = int64_t{Base_UPG_Price[k]} + int64_t{Increase_Val} * slots[k];
        price(k) = int32_t(std::clamp<int64_t>(p, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
    }
    for (int k = 0; k < 3; ++k)
        if (UPG_Price_TXT[k])
            UPG_Price_TXT[k]->text = "$" + AbbrevationUtility::AbbreviateNumber(float(price(k)));
    // Slots count from 0 but levels are shown from 1. The sum is 64-bit because a slot may already
    // be at the 32-bit limit.
    for (int k = 0; k < 3; ++k)
        if (UPG_LVL_TXT[k]) UPG_LVL_TXT[k]->text = "LVL " + std::to_string(int64_t{slots[k]} + 1);
    if (gm) {
        gm->_Check_Merge_or_not();
        gm->_Check_Object_Count();
    }
    const int32_t coins = gm ? gm->coin_balance() : 0;
    // Uses the same comparison as purchase(), so a button turns gray exactly when a press would be
    // refused for lack of coins.
    for (int k = 0; k < 3; ++k)
        if (UPG_All_Button_RawImg[k])
            UPG_All_Button_RawImg[k]->texture =
                coins < price(k) ? UPG_Gray_Img[k] : UPG_original_Img[k];
}

void Upgrade_Manage::BT_Upgrade_Sound() {
    if (GameManager::Instance) GameManager::Instance->DoVibrate();
}

void Upgrade_Manage::remap(const gh::CloneMap& m) {
    for (auto& l : UPG_Price_TXT)
        m.fix(l);
    for (auto& l : UPG_LVL_TXT)
        m.fix(l);
    for (auto& o : UPG_Prticle_obj)
        m.fix(o);
    m.fix(BTN_Add_Object);
    m.fix(BTN_Merge_Object);
    for (auto& r : UPG_All_Button_RawImg)
        m.fix(r);
}
