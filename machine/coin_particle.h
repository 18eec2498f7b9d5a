#pragma once
#include <vector>

#include "platform/engine/engine.h"

// The coin-flight effect: the particle effects it plays when a payout shows.
class CoinParticle : public gh::Behaviour<CoinParticle> {
  public:
    std::vector<gh::Ref<gh::SceneObject>> coinParticle;
    // The effect removes itself once its flight is over, so copies do not pile up.
    double lifetime = 2.0;
    void start() override;
    void DestoyObject() { engine().destroy(object()); }
    void remap(const gh::CloneMap& m) override {
        for (auto& p : coinParticle)
            m.fix(p);
    }
};

// A trigger under the machine that logs what falls into it.
class BottomCollider : public gh::Behaviour<BottomCollider> {
  public:
    void on_trigger_enter(const gh::Contact& c) override { engine().log().write(c.other->name()); }
};
