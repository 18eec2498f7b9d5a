#include "game/effects/motion.h"

#include <algorithm>
#include <cmath>

// ---- PressPop ---------------------------------------------------------------------------------

void PressPop::play() {
    if (!playing_) {
        base_ = object().local_scale();
        captions_.clear();
        if (auto* l = object().get<gh::Label>())
            captions_.emplace_back(object().get_ref<gh::Label>(), l->font_size);
        for (const auto& child : object().children())
            if (auto* l = child->get<gh::Label>())
                captions_.emplace_back(l->object().get_ref<gh::Label>(), l->font_size);
    }
    started_ = engine().time().time;
    playing_ = true;
}

void PressPop::scale_to(float k) {
    object().set_local_scale(gh::Vec3(base_.x * k, base_.y * k, base_.z));
    for (auto& [label, size] : captions_)
        if (label) label->font_size = size * k;
}

void PressPop::update() {
    if (!playing_) return;
    const double t = (engine().time().time - started_) / std::max(seconds, 1e-6);
    if (t >= 1) {
        scale_to(1);
        playing_ = false;
        return;
    }
    // Down quickly, back a little slower.
    const double dip = t < 0.35 ? t / 0.35 : 1 - (t - 0.35) / 0.65;
    const float k = 1 - (1 - depth) * float(std::sin(dip * 1.5707963));
    scale_to(k);
}

void PressPop::on_disable() {
    if (!playing_) return;
    scale_to(1);
    playing_ = false;
}

// ---- PopIn ------------------------------------------------------------------------------------

float PopIn::curve(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // An ease out that passes its end a little and settles back.
    const float c = 1.7f, u = t - 1;
    return 1 + (c + 1) * u * u * u + c * u * u;
}

// The size is taken here and first changed in update: what else starts on the object with it
// (a dragged object remembers its size) reads the full size.
void PopIn::start() {
    size_ = last_ = object().local_scale();
    started_ = engine().time().time;
}

void PopIn::update() {
    // Someone else set the scale (a press that picks the object up): theirs stands.
    if (object().local_scale() != last_) return finish(false);
    const double t = (engine().time().time - started_) / std::max(seconds, 1e-6);
    if (t >= 1) return finish(true);
    last_ = size_ * std::max(curve(float(t)), 0.01f);
    object().set_local_scale(last_);
}

void PopIn::finish(bool restore) {
    if (restore) object().set_local_scale(size_);
    engine().destroy(*this);
}
