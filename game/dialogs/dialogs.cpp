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

bool listed(const std::vector<gh::Ref<gh::SceneObject>>& list, const gh::Ref<gh::SceneObject>& o) {
    return std::any_of(list.begin(), list.end(), [&](const auto& l) { return same(l, o); });
}
}  // namespace

bool Dialogs::plays_under(const ObjRef& dialog) const {
    return dialog && listed(play_under_, dialog);
}

gh::Image* Dialogs::layer_image() const {
    return layer ? layer->get<gh::Image>() : nullptr;
}

void Dialogs::open(const ObjRef& dialog) {
    if (!dialog) return;
    settle();
    if (!current_) {
        make_current(dialog);
        return;
    }
    if (same(dialog, current_)) return;
    if (plays_under(current_) && !plays_under(dialog)) {
        put_over(dialog);
        return;
    }
    set_shown(dialog, false);
    if (!listed(queue_, dialog)) queue_.push_back(dialog);
}

void Dialogs::open_over(const ObjRef& dialog) {
    if (!dialog) return;
    settle();
    if (same(current_, dialog)) return;
    put_over(dialog);
}

void Dialogs::put_over(const ObjRef& dialog) {
    std::erase_if(queue_, [&](const ObjRef& q) { return !q || same(q, dialog); });
    ObjRef under = current_;
    finish_entrance();
    make_current(dialog);
    if (!under) return;
    // The new one is on top before the old one hides: hiding a dialog may ask for another (a
    // key-won dialog's close checks the level), which then waits behind both.
    queue_.insert(queue_.begin(), under);
    set_shown(under, false);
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
    if (listed(held_on_back_, dialog)) return true;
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
    if (auto* img = dialog->get<gh::Image>()) panel_alpha_ = img->color.a;
    // The dim fades from what shows now to what this dialog wants: none under one that lets play
    // go on, which lets presses through as well.
    if (gh::Image* dim = layer_image(); dim && layer_alpha_ >= 0) {
        const bool play_under = plays_under(dialog);
        dim_from_ = layer_was_hidden ? 0 : dim->color.a;
        dim_to_ = play_under ? 0 : layer_alpha_;
        dim->raycast_target = layer_takes_presses_ && !play_under;
    }
}

void Dialogs::show_next() {
    std::erase_if(queue_, [](const ObjRef& q) { return !q; });
    if (queue_.empty()) {
        set_shown(layer, false);
        return;
    }
    // A dialog that gives way to others comes back when no other waits.
    auto next = std::find_if(queue_.begin(), queue_.end(),
                             [&](const ObjRef& q) { return !plays_under(q); });
    if (next == queue_.end()) next = queue_.begin();
    ObjRef dialog = *next;
    queue_.erase(next);
    make_current(dialog);
}

void Dialogs::settle() {
    if (layer_alpha_ < 0)
        if (gh::Image* dim = layer_image()) {
            layer_alpha_ = dim->color.a;
            layer_takes_presses_ = dim->raycast_target;
        }
    // Closed directly: the dialog hidden, or the layer under it.
    if (current_ && (!shown(current_) || !shown(layer))) {
        finish_entrance();
        set_shown(current_, false);
        current_ = {};
    }
    // Shown directly: the first becomes the top when none is, the others wait (or go over one
    // that gives way). A copy: showing and hiding may ask for more dialogs meanwhile.
    if (layer) {
        std::vector<ObjRef> shown_now;
        for (const auto& child : layer->children())
            if (child->active_self() && !same(child->ref(), current_))
                shown_now.push_back(child->ref());
        for (const ObjRef& ref : shown_now) {
            if (!shown(ref) || same(ref, current_)) continue;
            if (!current_) {
                make_current(ref);
            } else if (plays_under(current_) && !plays_under(ref)) {
                put_over(ref);
            } else {
                set_shown(ref, false);
                if (!listed(queue_, ref)) queue_.push_back(ref);
            }
        }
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
    if (gh::Image* dim = layer_image(); dim && layer_alpha_ >= 0) dim->color.a = dim_to_;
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
    if (gh::Image* dim = layer_image(); dim && layer_alpha_ >= 0)
        dim->color.a = dim_from_ + (dim_to_ - dim_from_) * e;
}
