#include "game/record/floating_label.h"

#include <algorithm>

float FloatingLabel::rise_at(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1 - (1 - t) * (1 - t);
}

float FloatingLabel::size_at(float t, float pop_part) {
    if (pop_part <= 0 || t >= pop_part) return 1;
    // From half its size past full and back: an ease out that overshoots a little.
    const float u = std::clamp(t / pop_part, 0.0f, 1.0f) - 1, c = 2.2f;
    return 0.5f + 0.5f * (1 + (c + 1) * u * u * u + c * u * u);
}

void FloatingLabel::on_enable() {
    t0_ = engine().time().time;
    if (auto* l = object().get<gh::Label>()) {
        if (!faded_) {
            alpha_ = l->color.a;
            font_size_ = l->font_size;
        }
        faded_ = true;
        l->color.a = alpha_;
        l->font_size = font_size_ * size_at(0, float(pop_seconds / lifetime));
    }
    if (auto* r = object().get<gh::UiRect>()) {
        if (!based_) base_ = r->offset;
        based_ = true;
        r->offset = base_;
    }
}

void FloatingLabel::update() {
    const double t = engine().time().time - t0_;
    const float u = float(t / lifetime);
    if (auto* r = object().get<gh::UiRect>()) r->offset = base_ + gh::Vec2(0, rise * rise_at(u));
    // Fully there for the first half of its life, then it fades as it rises.
    if (auto* l = object().get<gh::Label>()) {
        l->color.a = alpha_ * float(std::clamp(2 - 2 * t / lifetime, 0.0, 1.0));
        l->font_size = font_size_ * size_at(u, float(pop_seconds / lifetime));
    }
    if (t >= lifetime) {
        if (auto* l = object().get<gh::Label>()) l->font_size = font_size_;
        object().set_active(false);
    }
}
