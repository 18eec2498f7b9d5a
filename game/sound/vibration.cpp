/*
 * Turns buzz() calls into light haptic impacts; a call past the half-second gate restarts it even
 * when the player's setting then stops the impact.
 */
#include "game/sound/vibration.h"

#include "game/base/find.h"
#include "game/record/record.h"
#include "platform/device/haptics.h"

void Vibration::buzz() {
    const double now = engine().time().time;
    if (now < double(last_time) + 0.5) return;
    last_time = float(now);
    Record* r = game::find(scene(), record_);
    if (!r || !r->data.vibrate) return;
    if (auto* h = engine().service<gh::Haptics>()) h->light_impact(false, true, this, -1);
}
