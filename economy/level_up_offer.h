#pragma once
// The level-up dialog's line about the object it offers, kept in step with the offer while the
// dialog is shown (the offer is chosen just after the dialog opens).
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class LevelUpOffer : public gh::Behaviour<LevelUpOffer> {
  public:
    gh::Ref<gh::Label> offerText;
    void update() override;
    void remap(const gh::CloneMap& m) override { m.fix(offerText); }
};

// On the key-won dialog: the level is checked again when it closes, since no level-up opens
// while it is shown.
class CheckLevelOnClose : public gh::Behaviour<CheckLevelOnClose> {
  public:
    void on_disable() override;
};
