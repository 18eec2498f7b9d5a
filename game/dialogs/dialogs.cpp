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

constexpr const char* kLeavingPrefix = "Leaving_";

// What `from` draws, copied under `parent`: its place and its pictures and texts, and nothing
// that acts or takes input. Of its children only those shown are copied.
gh::SceneObject& copy_drawn(gh::Scene& s, const gh::SceneObject& from, gh::SceneObject* parent,
                            std::vector<std::pair<gh::Graphic*, gh::Image*>>& graphics) {
    gh::SceneObject& to = s.create(kLeavingPrefix + from.name(), parent);
    to.set_local_position(from.local_position());
    to.set_local_rotation(from.local_rotation());
    to.set_local_scale(from.local_scale());
    for (const auto& c : from.components()) {
        if (c->destroyed() || !c->enabled()) continue;
        if (auto* r = dynamic_cast<const gh::UiRect*>(c.get())) {
            auto& copy = to.add<gh::UiRect>();
            copy.anchor = r->anchor;
            copy.anchor_max = r->anchor_max;
            copy.pivot = r->pivot;
            copy.offset = r->offset;
            copy.size = r->size;
            copy.stretch = r->stretch;
        } else if (auto* img = dynamic_cast<const gh::Image*>(c.get())) {
            auto& copy = to.add<gh::Image>();
            copy.sprite = img->sprite;
            copy.color = img->color;
            copy.fill = img->fill;
            copy.fill_amount = img->fill_amount;
            copy.preserve_aspect = img->preserve_aspect;
            copy.backdrop = img->backdrop;
            copy.raycast_target = false;
            // The second pointer is set for an `Image` alone, whose backdrop has an alpha of its
            // own to fade. The other kinds pass null, and `start_leave` then records 0 for it.
            graphics.emplace_back(&copy, &copy);
        } else if (auto* raw = dynamic_cast<const gh::RawImage*>(c.get())) {
            auto& copy = to.add<gh::RawImage>();
            copy.texture = raw->texture;
            copy.color = raw->color;
            copy.raycast_target = false;
            graphics.emplace_back(&copy, nullptr);
        } else if (auto* l = dynamic_cast<const gh::Label*>(c.get())) {
            auto& copy = to.add<gh::Label>();
            copy.text = l->text;
            copy.font_size = l->font_size;
            copy.alignment = l->alignment;
            copy.color = l->color;
            copy.raycast_target = false;
            graphics.emplace_back(&copy, nullptr);
        }
    }
    for (const auto& child : from.children())
        if (child->active_self() && !child->destroyed()) copy_drawn(s, *child, &to, graphics);
    return to;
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
    // Direct shows and hides are taken in first, so the choices below rest on the dialog that is
    // on top now.
    settle();
    if (!current_) {
        make_current(dialog);
        return;
    }
    if (same(dialog, current_)) return;
    // When both dialogs let play go on, neither covers the other: the new one waits in the queue.
    if (plays_under(current_) && !plays_under(dialog)) {
        put_over(dialog);
        return;
    }
    // It stays hidden while it waits, since `settle` takes an active child of the layer for a
    // dialog shown directly. Asking again for one already queued keeps its place.
    set_shown(dialog, false);
    if (!listed(queue_, dialog)) queue_.push_back(dialog);
}

void Dialogs::put_over(const ObjRef& dialog) {
    // `dialog` may have been waiting already; left in the queue, it would show a second time after
    // closing.
    std::erase_if(queue_, [&](const ObjRef& q) { return !q || same(q, dialog); });
    ObjRef under = current_;
    // This has to come before `current_` changes: it restores the scale and alpha of the old
    // dialog, and `make_current` overwrites the alpha saved for it.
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
    const bool on_top = same(dialog, current_);
    // Marks where the leaves begun by this call start, so that older ones keep the dim they were
    // given.
    const size_t first_leave = leaves_.size();
    const gh::Image* dim = layer_image();
    // Read before `finish_entrance` moves the dim to its target, so a dialog closed halfway
    // through its entrance fades from the dim on screen.
    const float dim_now = dim ? dim->color.a : 0;
    if (on_top) {
        // The copy is made from the dialog at full scale and alpha, not from a half-grown one.
        finish_entrance();
        start_leave();
    }
    set_shown(dialog, false);
    std::erase_if(queue_, [&](const ObjRef& q) { return !q || same(q, dialog); });
    if (on_top) {
        current_ = {};
        show_next();
    }
    // When another dialog took over, the layer still shows its own dim, and the copy's shade stays
    // at 0 so the game is not dimmed twice.
    if (!shown(layer)) dim_leaves_from(first_leave, dim_now);
}

Dialogs::ObjRef Dialogs::top() {
    settle();
    return current_;
}

bool Dialogs::back() {
    ObjRef dialog = top();
    if (!dialog) return false;
    // The key counts as used though nothing closes, so the caller does not act on it as if no
    // dialog were open.
    if (listed(held_on_back_, dialog)) return true;
    gh::SceneObject* closer = dialog->find_child("Close_" + dialog->name());
    auto* button = closer ? closer->get<gh::Button>() : nullptr;
    if (!button || !button->click()) close(dialog);
    // The button's own handler may have hidden the dialog directly; this takes it in at once
    // instead of at the next frame.
    settle();
    return true;
}

void Dialogs::make_current(const ObjRef& dialog) {
    // Has to be read before the layer is shown below, or the dim could not tell a fresh start from
    // a change of dialogs.
    const bool layer_was_hidden = !shown(layer);
    current_ = dialog;
    set_shown(layer, true);
    set_shown(dialog, true);
    entered_at_ = engine().time().unscaled_time;
    entering_ = true;
    // The alpha found here is taken as the full one, which is why an entrance is finished before
    // its dialog is hidden.
    if (auto* img = dialog->get<gh::Image>()) panel_alpha_ = img->color.a;
    // The dim fades from what shows now to what this dialog wants: none under one that lets play
    // go on, which lets presses through as well.
    if (gh::Image* dim = layer_image(); dim && layer_alpha_ >= 0) {
        const bool play_under = plays_under(dialog);
        // With a layer built at 0.6, the first dialog dims from 0 to 0.6, a following one stays at
        // 0.6, and one that lets play go on fades from 0.6 to 0.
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
    // Only dialogs that give way are left, so the first of them shows. A queue of notice, A, B
    // thus shows A, B and then the notice.
    if (next == queue_.end()) next = queue_.begin();
    // Copied out first, because erasing the entry invalidates `next`.
    ObjRef dialog = *next;
    queue_.erase(next);
    make_current(dialog);
}

void Dialogs::settle() {
    if (layer_alpha_ < 0)
        if (gh::Image* dim = layer_image()) {
            // Taken once, before an entrance has changed the dim; a later reading could catch a
            // faded value and keep it as the full one.
            layer_alpha_ = dim->color.a;
            layer_takes_presses_ = dim->raycast_target;
        }
    // Closed directly: the dialog hidden, or the layer under it.
    const size_t first_leave = leaves_.size();
    const gh::Image* dim = layer_image();
    const float dim_now = dim ? dim->color.a : 0;
    // Either one hidden counts as closed. If only the layer was hidden, the dialog is hidden too,
    // so it does not reappear when the layer next shows.
    if (current_ && (!shown(current_) || !shown(layer))) {
        finish_entrance();
        start_leave();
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
            // Checked again because handling an earlier entry may have hidden this one or made it
            // the top.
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
    // Also hides the layer when the queue is empty, so no dim stays over the game without a
    // dialog.
    if (!current_) show_next();
    if (!shown(layer)) dim_leaves_from(first_leave, dim_now);
}

bool Dialogs::reduced_motion() const {
    const gh::DisplaySetup* setup = gh::DisplaySetup::find(engine());
    return setup && setup->reduced_motion;
}

void Dialogs::start_leave() {
    if (!current_ || !layer || !layer->parent() || reduced_motion()) return;
    gh::Scene& s = scene();
    Leave leave;
    leave.name = current_->name();
    leave.started = engine().time().unscaled_time;
    // The holder goes beside the layer, not in it: there it would vanish with the layer, and
    // `settle` would take it for a newly shown dialog.
    gh::SceneObject& holder = s.create(kLeavingPrefix + leave.name + "_Dim", layer->parent());
    holder.add<gh::UiRect>().fill_parent();
    gh::Image& shade = holder.add<gh::Image>();
    if (const gh::Image* dim = layer_image()) {
        shade.sprite = dim->sprite;
        shade.color = dim->color;
    }
    // No dim of its own until `dim_leaves_from` finds the layer gone and sets one.
    shade.color.a = 0;
    shade.raycast_target = false;
    std::vector<std::pair<gh::Graphic*, gh::Image*>> graphics;
    leave.copy = copy_drawn(s, *current_, &holder, graphics).ref();
    leave.copy->set_active(true);
    leave.holder = holder.ref();
    // The starting alphas are kept because `step_leaves` works out every frame from them; scaling
    // the previous frame's value would make the fade depend on the frame rate.
    for (auto [g, img] : graphics)
        leave.faded.push_back({g, g->color.a, img ? img->backdrop.a : 0});
    leaves_.push_back(std::move(leave));
}

void Dialogs::dim_leaves_from(size_t first, float dim) {
    // The layer went with the dialog: its dim fades with the copy instead of vanishing.
    for (size_t i = first; i < leaves_.size(); ++i)
        leaves_[i].dim = dim;
}

void Dialogs::step_leaves() {
    const double now = engine().time().unscaled_time;
    for (auto it = leaves_.begin(); it != leaves_.end();) {
        const double t = (now - it->started) / kLeaveSeconds;
        // Tested before anything is drawn, since the pointers in `faded` belong to the copy and
        // must not be used once it is gone.
        if (t >= 1 || !it->holder || !it->copy) {
            if (gh::SceneObject* h = it->holder.get(); h && !h->destroyed()) engine().destroy(*h);
            it = leaves_.erase(it);
            continue;
        }
        // Ease in: it lets go gently, then is quickly gone.
        const float u = float(std::max(0.0, t));
        const float fade = 1 - u;
        // Halfway, at 0.07 seconds, `u` is 0.5: the alpha is down to half while the scale is still
        // 1 - 0.1 * 0.25 = 0.975.
        const float k = 1 - (1 - kLeaveScale) * u * u;
        it->copy->set_local_scale(gh::Vec3(k, k, 1));
        for (const Faded& f : it->faded) {
            f.graphic->color.a = f.alpha * fade;
            if (auto* img = dynamic_cast<gh::Image*>(f.graphic))
                img->backdrop.a = f.backdrop_alpha * fade;
        }
        if (auto* shade = it->holder->get<gh::Image>()) shade->color.a = it->dim * fade;
        ++it;
    }
}

gh::SceneObject* Dialogs::leaving(const std::string& name) const {
    for (const Leave& l : leaves_)
        if (l.name == name) return l.copy.get();
    return nullptr;
}

float Dialogs::leave_progress(const std::string& name) const {
    const double now = engine().time().unscaled_time;
    // Leaves are kept in the order they began, so if one name is leaving twice, the older leave
    // answers until it is removed.
    for (const Leave& l : leaves_)
        if (l.name == name) return float(std::clamp((now - l.started) / kLeaveSeconds, 0.0, 1.0));
    return -1;
}

void Dialogs::finish_entrance() {
    // Outside an entrance nothing is touched, so a colour changed after the dialog settled is not
    // overwritten.
    if (!entering_) return;
    entering_ = false;
    if (current_) {
        current_->set_local_scale(gh::Vec3(1));
        if (auto* img = current_->get<gh::Image>()) img->color.a = panel_alpha_;
    }
    if (gh::Image* dim = layer_image(); dim && layer_alpha_ >= 0) dim->color.a = dim_to_;
}

void Dialogs::late_update() {
    // Runs first, so a dialog shown directly this frame gets its entrance scale and alpha below in
    // the same frame.
    settle();
    step_leaves();
    if (!entering_ || !current_) return;
    if (reduced_motion()) {
        finish_entrance();
        return;
    }
    const double t = (engine().time().unscaled_time - entered_at_) / kEnterSeconds;
    if (t >= 1) {
        // Sets the exact end values, which the last eased step need not have reached.
        finish_entrance();
        return;
    }
    // Ease out: quick at first, settling gently.
    const float u = 1 - float(t < 0 ? 0 : t);
    // Halfway, at 0.09 seconds, `u` is 0.5 and `e` is 1 - 0.125 = 0.875, so the scale is 0.86 +
    // 0.14 * 0.875 = 0.9825.
    const float e = 1 - u * u * u;
    const float k = kEnterScale + (1 - kEnterScale) * e;
    current_->set_local_scale(gh::Vec3(k, k, 1));
    if (auto* img = current_->get<gh::Image>()) img->color.a = panel_alpha_ * e;
    // Skipped until `settle` has seen the layer's own dim, as `dim_from_` and `dim_to_` are not
    // set before that.
    if (gh::Image* dim = layer_image(); dim && layer_alpha_ >= 0)
        dim->color.a = dim_from_ + (dim_to_ - dim_from_) * e;
}
