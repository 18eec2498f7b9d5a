// The dialog stack.
#include "game/dialogs/dialogs.h"

#include <algorithm>

#include "platform/ui/ui.h"

namespace {
constexpr double kEnterSeconds = 0.18;
constexpr float kEnterScale = 0.86f;

bool same(const gh::Ref<gh::SceneObject>& a, const gh::Ref<gh::SceneObject>& b) {
    return a.get() == b.get();
}
}  // namespace

void Dialogs::open(const ObjRef& dialog) {
    if (!dialog) return;
    settle();
    if (!current_) {
        make_current(dialog);
        return;
    }
    if (same(dialog, current_)) return;
    set_shown(dialog, false);
    if (std::none_of(queue_.begin(), queue_.end(),
                     [&](const ObjRef& q) { return same(q, dialog); }))
        queue_.push_back(dialog);
}

void Dialogs::close(const ObjRef& dialog) {
    if (!dialog) return;
    settle();
    set_shown(dialog, false);
    std::erase_if(queue_, [&](const ObjRef& q) { return !q || same(q, dialog); });
    if (same(dialog, current_)) {
        current_ = {};
        show_next();
    }
}

Dialogs::ObjRef Dialogs::top() {
    settle();
    return current_;
}

bool Dialogs::back() {
    ObjRef dialog = top();
    if (!dialog) return false;
    gh::SceneObject* closer = dialog->find_child("Close_" + dialog->name());
    auto* button = closer ? closer->get<gh::Button>() : nullptr;
    if (!button || !button->click()) close(dialog);
    settle();
    return true;
}

void Dialogs::make_current(const ObjRef& dialog) {
    const bool layer_was_hidden = !shown(layer);
    current_ = dialog;
    set_shown(layer, true);
    set_shown(dialog, true);
    entered_at_ = engine().time().unscaled_time;
    entering_ = true;
    fade_layer_ = layer_was_hidden;
    if (auto* img = dialog->get<gh::Image>()) panel_alpha_ = img->color.a;
}

void Dialogs::show_next() {
    std::erase_if(queue_, [](const ObjRef& q) { return !q; });
    if (queue_.empty()) {
        set_shown(layer, false);
        return;
    }
    ObjRef next = queue_.front();
    queue_.erase(queue_.begin());
    make_current(next);
}

void Dialogs::settle() {
    if (layer_alpha_ < 0 && layer)
        if (auto* img = layer->get<gh::Image>()) layer_alpha_ = img->color.a;
    // Closed directly: the dialog hidden, or the layer under it.
    if (current_ && (!shown(current_) || !shown(layer))) {
        finish_entrance();
        set_shown(current_, false);
        current_ = {};
    }
    // Shown directly: the first becomes the top when none is, the others wait.
    if (layer)
        for (const auto& child : layer->children()) {
            if (!child->active_self()) continue;
            ObjRef ref = child->ref();
            if (same(ref, current_)) continue;
            if (!current_) {
                make_current(ref);
                continue;
            }
            child->set_active(false);
            if (std::none_of(queue_.begin(), queue_.end(),
                             [&](const ObjRef& q) { return same(q, ref); }))
                queue_.push_back(ref);
        }
    if (!current_) show_next();
}

void Dialogs::finish_entrance() {
    if (!entering_) return;
    entering_ = false;
    if (current_) {
        current_->set_local_scale(gh::Vec3(1));
        if (auto* img = current_->get<gh::Image>()) img->color.a = panel_alpha_;
    }
    if (layer && layer_alpha_ >= 0)
        if (auto* img = layer->get<gh::Image>()) img->color.a = layer_alpha_;
}

void Dialogs::late_update() {
    settle();
    if (!entering_ || !current_) return;
    const double t = (engine().time().unscaled_time - entered_at_) / kEnterSeconds;
    if (t >= 1) {
        finish_entrance();
        return;
    }
    // Ease out: quick at first, settling gently.
    const float u = 1 - float(t < 0 ? 0 : t);
    const float e = 1 - u * u * u;
    const float k = kEnterScale + (1 - kEnterScale) * e;
    current_->set_local_scale(gh::Vec3(k, k, 1));
    if (auto* img = current_->get<gh::Image>()) img->color.a = panel_alpha_ * e;
    if (fade_layer_ && layer && layer_alpha_ >= 0)
        if (auto* img = layer->get<gh::Image>()) img->color.a = layer_alpha_ * e;
}
