#pragma once
// The dialog layer: every dialog opens on it, over the dimmed game, and the "not enough coins"
// dialog that the shop, the stats and the upgrade panel share.
#include "game/base/find.h"
#include "platform/engine/engine.h"

class Dialogs : public gh::Behaviour<Dialogs> {
  public:
    gh::Ref<gh::SceneObject> layer;             // "popUpRoot"
    gh::Ref<gh::SceneObject> not_enough_coins;  // "noEnoughCoins"

    // The layer, then the dialog on it.
    void open(const gh::Ref<gh::SceneObject>& dialog) {
        set_shown(layer, true);
        set_shown(dialog, true);
    }
    void show_not_enough_coins() { open(not_enough_coins); }
};
