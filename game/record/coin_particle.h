#pragma once
#include <vector>

#include "platform/engine/engine.h"

// The coin-flight effect of a payout: the particle effects the payout plays when it shows.
class CoinParticle : public gh::Behaviour<CoinParticle> {
  public:
    std::vector<gh::Ref<gh::SceneObject>> bursts;
    // The effect removes itself once its flight is over, so copies do not pile up.
    double lifetime = 2.0;
    void start() override;
    void remove_self() { engine().destroy(object()); }
    void remap(const gh::CloneMap& m) override {
        for (auto& p : bursts)
            m.fix(p);
    }
};
