// The coin labels and the timed payout.
#include "game/record/coin_display.h"

#include <algorithm>
#include <cmath>

#include "game/base/find.h"
#include "game/record/abbreviation.h"
#include "game/record/coin_particle.h"
#include "game/record/coins.h"
#include "game/record/record.h"

// Coins reach the balance labels in two ways. A payout waits, plays its effects and a floating
// label, waits again and adds the amount to the record; the callback registered here then starts a
// count-up that update() advances. show_balance() writes the record's balance directly, and until
// it has run once the callback does nothing, as there is no shown number to count from. The
// callback holds a weak pointer, so the record's list does not keep this component alive.
void CoinDisplay::start() {
    std::weak_ptr<CoinDisplay> weak = std::static_pointer_cast<CoinDisplay>(shared_from_this());
    if (auto* r = game::find(scene(), record_))
        r->on_coins_raised.push_back([weak] {
            if (auto p = weak.lock(); p && !p->destroyed()) p->coins_came_in();
        });
}

void CoinDisplay::pay_later(float amount, double share) {
    start_sequence(payout(amount, share));
}

gh::Seq CoinDisplay::payout(float amount, double share) {
    // Both waits scale alike: a share of 0.5 shows the payout after 1 s and adds the coins at 1.5
    // s.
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
        // Wrapping before use also brings back an index left past the end of a shortened list.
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

// Coins were added: a rise over what is shown counts up from there; anything else shows at once.
void CoinDisplay::coins_came_in() {
    auto* r = game::find(scene(), record_);
    if (!r || !has_shown_) return;
    const int64_t balance = r->coin_balance();
    if (balance <= shown_ || count_up_seconds <= 0) {
        show_balance();
        return;
    }
    // Starting from the shown number lets coins that arrive during a count-up redirect it without
    // a jump.
    from_ = shown_;
    to_ = balance;
    count_started_ = engine().time().time;
    counting_ = true;
}

void CoinDisplay::update() {
    if (!counting_) return;
    const double t =
        std::clamp((engine().time().time - count_started_) / count_up_seconds, 0.0, 1.0);
    // Fast at first, settling on the new balance.
    const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
    // Halfway through, eased is 0.875, so a count from 100 to 200 shows 187; the end takes to_
    // itself, free of rounding.
    const int64_t value = t >= 1 ? to_ : from_ + int64_t(std::floor(double(to_ - from_) * eased));
    // Never back down, even when rounding would.
    shown_ = std::max(shown_, std::min(value, to_));
    if (shown_ >= to_) counting_ = false;
    write_labels(shown_);
}

void CoinDisplay::show_balance() {
    auto* r = game::find(scene(), record_);
    if (!r) return;
    const int64_t balance = r->coin_balance();
    // The count-up goes on while the record still holds what it counts to.
    if (counting_ && balance == to_) return;
    counting_ = false;
    shown_ = balance;
    has_shown_ = true;
    write_labels(shown_);
}

void CoinDisplay::write_labels(int64_t value) {
    const std::string text = "$" + AbbreviationUtility::AbbreviateNumber(float(value));
    for (auto& l : balance_labels)
        if (l) l->text = text;
}
