/*
 * Swings an object about its y axis by a sine of game time; whenever it has stopped for a
 * non-kinematic body, it takes a fresh base rotation and start time on resuming.
 */
#include "platform/tween/tween.h"

#include <cmath>

#include "platform/physics/physics.h"

namespace gh {

void TweenAnimation::update() {
    auto* rb = object().get<RigidBody>();
    if (period <= 0 || (rb && !rb->is_kinematic())) {
        running_ = false;
        return;
    }
    if (!running_) {
        base_ = object().local_rotation();
        t0_ = engine().time().time;
        running_ = true;
    }
    const double phase = (engine().time().time - t0_) / period * 2 * M_PI;
    object().set_local_rotation(base_ *
                                angle_axis(sway_degrees * float(std::sin(phase)), Vec3(0, 1, 0)));
}

}  // namespace gh
