// The controller's gift boxes: with three keys each box on the keys panel opens once and pays
// 500 to 1499 coins; a second after the third, the keys are spent and the boxes close again.
#include "rewards/controller_rewards.h"

#include "core/coins.h"
#include "core/game_manager.h"

namespace {

constexpr int32_t kKeysForGifts = 3;
constexpr int32_t kGiftMin = 500, kGiftEnd = 1500;  // the end is never drawn

// Three boxes opened means the keys are spent. A run that stopped inside the second before the
// boxes closed left them opened and the keys held; settle that as the closing would have.
void settle_spent_gifts(GameManager& gm) {
    if (gm.data.obtainGiftCount < kKeysForGifts) return;
    gm.data.obtainGiftCount = 0;
    gm.data.totalKeys = 0;
    gm.SaveJsonData();
}

}  // namespace

void join_rewards(GameManager& gm) {
    gm.hooks.record_ready.push_back(settle_spent_gifts);
}

void GameManager::OpenGift(int boxNumber) {
    if (data.totalKeys < kKeysForGifts || data.obtainGiftCount > 2) return;
    // A box the scene does not have opens nothing and spends nothing.
    if (boxNumber < 0 || size_t(boxNumber) >= giftCoins.size() ||
        size_t(boxNumber) >= giftBox.size())
        return;
    ++data.obtainGiftCount;
    const int32_t reward = engine().random().range(kGiftMin, kGiftEnd);
    set_shown(giftCoins[boxNumber], true);
    set_shown(giftBox[boxNumber], false);
    if (giftCoins[boxNumber])
        if (gh::SceneObject* amount = giftCoins[boxNumber]->child(1))
            if (auto* l = amount->get<gh::Label>()) l->text = std::to_string(reward);
    data.coins = format_coins(add_coins(coin_balance(), float(reward)));
    if (data.obtainGiftCount > 2) start_sequence(DelayForGift());
    SaveJsonData();
}

gh::Seq GameManager::DelayForGift() {
    co_await gh::wait(1);
    data.obtainGiftCount = 0;
    data.totalKeys = 0;
    for (size_t k = 0; k < giftCoins.size(); ++k) {
        set_shown(giftCoins[k], false);
        if (k < giftBox.size()) set_shown(giftBox[k], true);
    }
    // Saved at once: a run that stops now must not come back with the spent keys.
    SaveJsonData();
}
