#pragma once
// Small scene-side effects: how the floating payout labels rise, fade and hide again.
#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class FloatingLabel : public gh::Behaviour<FloatingLabel> {
  public:
    float rise = 90;        // reference pixels over its life
    double lifetime = 1.2;  // game seconds
    void on_enable() override {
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
    void update() override {
        const double t = engine().time().time - t0_;
        if (auto* r = object().get<gh::UiRect>())
            r->offset = base_ + gh::Vec2(0, rise * float(t / lifetime));
        // Fully there for the first half of its life, then it fades as it rises.
        if (auto* l = object().get<gh::Label>())
            l->color.a = alpha_ * float(std::clamp(2 - 2 * t / lifetime, 0.0, 1.0));
        if (t >= lifetime) object().set_active(false);
    }

  private:
    double t0_ = 0;
    gh::Vec2 base_{0};
    bool based_ = false;
    float alpha_ = 1;
    bool faded_ = false;
};
