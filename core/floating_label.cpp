/*
 * Moves its object from a remembered offset by rise over lifetime, then deactivates it; enabling
 * it again restarts the move.
 */
#include "core/floating_label.h"

void FloatingLabel::on_enable() {
    t0_ = engine().time().time;
    if (auto* r = object().get<gh::UiRect>()) {
        // Stored once only: at a later enable the offset is still where the last run left it.
        if (!based_) base_ = r->offset;
        based_ = true;
        r->offset = base_;
    }
}

void FloatingLabel::update() {
    const double t = engine().time().time - t0_;
    if (auto* r = object().get<gh::UiRect>())
        r->offset = base_ + gh::Vec2(0, rise * float(t / lifetime));
    if (t >= lifetime) object().set_active(false);
}
