// The coin labels and the timed payout.
#include "game/record/coin_display.h"

#include "game/base/find.h"
#include "game/record/abbreviation.h"
#include "game/record/coin_particle.h"
#include "game/record/coins.h"
#include "game/record/record.h"

void CoinDisplay::pay_later(float amount, double share) {
    start_sequence(payout(amount, share));
}

gh::Seq CoinDisplay::payout(float amount, double share) {
    co_await gh::wait(2 * share);
    if (crush_done_effect) crush_done_effect->play();
    if (coin_flight) {
        gh::SceneObject& fx =
            engine().instantiate(*coin_flight, coin_flight->position(), coin_flight->rotation());
        fx.set_active(true);
        if (auto* cp = fx.get<CoinParticle>())
            for (auto& p : cp->bursts)
                if (p)
                    if (auto* e = p->get<gh::ParticleEffect>()) e->play();
    }
    if (!payout_labels.empty()) {
        if (next_payout_label >= int32_t(payout_labels.size())) next_payout_label = 0;
        auto& label = payout_labels[next_payout_label];
        if (label) {
            label->text =
                "+" + AbbreviationUtility::AbbreviateNumber(float(truncate_amount(amount)));
            label->object().set_active(true);
        }
        ++next_payout_label;
    }
    co_await gh::wait(1 * share);
    if (auto* r = game::find(scene(), record_)) r->add_coins(amount);
}

void CoinDisplay::show_balance() {
    auto* r = game::find(scene(), record_);
    if (!r) return;
    const std::string text = "$" + AbbreviationUtility::AbbreviateNumber(float(r->coin_balance()));
    for (auto& l : balance_labels)
        if (l) l->text = text;
}
