#include "game/record/floating_label.h"

#include <algorithm>

void FloatingLabel::on_enable() {
    t0_ = engine().time().time;
    if (auto* l = object().get<gh::Label>()) {
        if (!faded_) alpha_ = l->color.a;
        faded_ = true;
        l->color.a = alpha_;
    }
    if (auto* r = object().get<gh::UiRect>()) {
        if (!based_) base_ = r->offset;
        based_ = true;
        r->offset = base_;
    }
}

void FloatingLabel::update() {
    const double t = engine().time().time - t0_;
    if (auto* r = object().get<gh::UiRect>())
        r->offset = base_ + gh::Vec2(0, rise * float(t / lifetime));
    // Fully there for the first half of its life, then it fades as it rises.
    if (auto* l = object().get<gh::Label>())
        l->color.a = alpha_ * float(std::clamp(2 - 2 * t / lifetime, 0.0, 1.0));
    if (t >= lifetime) object().set_active(false);
}
