// Coins: the balance arithmetic, the timed payout and the 0.1 s refresh of what shows the record.
#include "core/abbreviation.h"
#include "core/coin_particle.h"
#include "core/coins.h"
#include "core/game_manager.h"
#include "services/sound_manager.h"

namespace {
void set_text(const gh::Ref<gh::Label>& l, const std::string& text) {
    if (l) l->text = text;
}
}  // namespace

int32_t GameManager::coin_balance() const {
    // Absent or unparsable coins count as 0, so the next reward or purchase stores a number
    // counted from 0 over them.
    return parse_coins(data.coins.value_or("0")).value_or(0);
}

void GameManager::GiveReward(float i) {
    data.coins = format_coins(add_coins(coin_balance(), i));
    SaveJsonData();
    // Runs after the new balance is stored, so steps that read it see the reward included.
    run(hooks.upgrades_stale);
}

// Does not test whether the balance covers the amount: taking 250 from 100 stores -150. Callers
// that need that limit have to check first.
void GameManager::DecreaseCurrency(float i) {
    data.coins = format_coins(subtract_coins(coin_balance(), i));
    SaveJsonData();
}

// The effects and the label come first; the coins reach the record and the save only after the
// second wait. Until then coin_balance() still returns the amount without this reward.
gh::Seq GameManager::Wait_Coin_Inc(float val_rewd) {
    co_await gh::wait(2);
    if (Destroy_Done_Particle) Destroy_Done_Particle->play();
    if (coinMoveParticle) {
        gh::SceneObject& fx = engine().instantiate(*coinMoveParticle, coinMoveParticle->position(),
                                                   coinMoveParticle->rotation());
        fx.set_active(true);
        if (auto* cp = fx.get<CoinParticle>())
            for (auto& p : cp->coinParticle)
                if (p)
                    if (auto* e = p->get<gh::ParticleEffect>()) e->play();
    }
    if (!Anim_TXT_obj.empty()) {
        // Wrapped on use rather than on increment, which also covers a list that has become
        // shorter. With 3 labels the fourth payout reuses label 0.
        if (TMP_Anim_ID >= int32_t(Anim_TXT_obj.size())) TMP_Anim_ID = 0;
        auto& label = Anim_TXT_obj[TMP_Anim_ID];
        if (label) {
            label->text =
                "+" + AbbrevationUtility::AbbreviateNumber(float(truncate_amount(val_rewd)));
            label->object().set_active(true);
        }
        ++TMP_Anim_ID;
    }
    co_await gh::wait(1);
    GiveReward(val_rewd);
}

void GameManager::CoinsUpdate() {
    const float shown_coins = float(coin_balance());
    const std::string text = "$" + AbbrevationUtility::AbbreviateNumber(shown_coins);
    for (auto* l : {&coinsShowUI, &storeCoinShow, &spinnerCoinShow, &giftCoinShow, &LvlUp_coinShow})
        set_text(*l, text);

    const int32_t m = data.currentShredMachine;
    // The machine index comes from the record and the lists can differ in length, so it is tested
    // against each list before that list is indexed.
    auto at = [m](auto& v) { return m >= 0 && size_t(m) < v.size(); };
    if (at(shredderMat)) {
        if (shredderModel)
            if (auto* r = shredderModel->get<gh::MeshRenderer>())
                r->set_color({0, 2}, shredderMat[m]);
        if (controlPanelShredder)
            if (auto* r = controlPanelShredder->get<gh::MeshRenderer>())
                r->set_color({0}, shredderMat[m]);
    }
    if (bladeMat && at(Blade_Color_Mat)) bladeMat->color = Blade_Color_Mat[m];

    // Entered only while the current machine's model is hidden. Once it is shown, later refreshes
    // skip the block and machine_shown does not run again.
    if (at(All_Machine_Obj_Model) && !shown(All_Machine_Obj_Model[m])) {
        for (size_t i = 0; i < All_Machine_Obj_Model.size(); ++i) {
            set_shown(All_Machine_Obj_Model[i], false);
            if (i < All_Blade_Obj_Model.size()) set_shown(All_Blade_Obj_Model[i], false);
        }
        // Must follow the loop, which hides the chosen machine along with the others.
        set_shown(All_Machine_Obj_Model[m], true);
        if (at(All_Blade_Obj_Model)) set_shown(All_Blade_Obj_Model[m], true);
        run(hooks.machine_shown);
    }

    set_text(homeKeyShow, std::to_string(data.totalKeys) + "/3");
    // With totalKeys at 2, icons 0 and 1 get the full sprite and later ones the transparent one.
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i])
            if (auto* img = keys[i]->get<gh::Image>())
                img->sprite = int32_t(i) < data.totalKeys ? fullKey : transKey;

    // Volumes are set afresh on each call, so the machine is heard again at the first refresh
    // after the last of these panels closes.
    if (auto* sm = SoundManager::Instance) {
        const bool panel =
            shown(Spinner) || shown(storePopUp) || shown(keysPopUp) || shown(settingPopUp);
        if (sm->machineSound) sm->machineSound->set_volume(panel ? 0.0f : 1.0f);
        // The music plays under the machine all the time, on a bus of its own that dips under
        // the crushes; only the sound switch silences it.
        if (sm->musicAudio) sm->musicAudio->set_volume(data.Sound ? 1.0f : 0.0f);
        if (sm->spinnerSound)
            sm->spinnerSound->set_volume(shown(Spinner) && data.Sound ? 1.0f : 0.0f);
    }
}
