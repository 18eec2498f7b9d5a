// The crush payout.
#include "game/machine/payout.h"

#include <cmath>

#include "game/machine/wire.h"
#include "game/record/coins.h"
#include "game/record/game_data.h"
#include "game/record/record.h"
#include "platform/storage/prefs.h"

float crush_income(gh::Engine& e) {
    return prefs_of(e).get_float(machine_wire::kIncomeKey);
}

float crush_payout(const GameData& data, float income, int32_t item) {
    int32_t c = 0;
    if (item >= 0 && size_t(item) < data.objectSpec.size()) c = data.objectSpec[item].crushCoins;
    // The gold bonus counts only once gold has been bought, unrounded.
    const float bonus = data.gold == 2.0f ? 0.0f : std::abs(data.gold * float(c) / 100.0f);
    return float(truncate_amount(income * ((bonus + float(c)) * 2.0f + 200.0f)));
}
