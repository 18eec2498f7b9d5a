#include "game/machine/machine_parts.h"

#include "game/base/find.h"
#include "game/machine/machine.h"
#include "game/record/record.h"

void RollerSpin::start() {
    angle = object().local_euler();
}

void RollerSpin::fixed_update() {
    const Record* r = game::find(scene(), record_);
    const float step = Value * roller_factor(r ? r->data.speed : 0.5f);
    if (Left)
        angle.x += step;
    else if (right)
        angle.x -= step;
    else
        return;
    object().set_local_euler(angle);
}

void TapSpeedUp::start() {
    start_sequence(reset_after_wait());
}

// The time scale is stepped in single precision, so six taps land just above 1.6 and six steps
// down land on exactly 1.
void TapSpeedUp::tap() {
    tap_time = float(engine().time().time);
    tapping = true;
    const float scale = float(engine().time_scale());
    if (scale < 1.6f) {
        engine().set_time_scale(scale + 0.1f);
        taps = float(engine().time_scale()) - 1.0f;
    }
}

// Once a second, for the life of the component: tapping stopped, so the speed starts to fall.
gh::Seq TapSpeedUp::reset_after_wait() {
    for (;;) {
        co_await gh::wait(1);
        if (float(engine().time().time) > tap_time + 0.8f && tapping) {
            tapping = false;
            start_sequence(slow_down());
        }
    }
}

gh::Seq TapSpeedUp::slow_down() {
    co_await gh::wait(0.5);
    const float scale = float(engine().time_scale());
    if (float(engine().time().time) > tap_time + 0.8f && scale > 1.0f) {
        engine().set_time_scale(scale - 0.1f);
        taps = float(engine().time_scale()) - 1.0f;
        start_sequence(slow_down());
    }
}
