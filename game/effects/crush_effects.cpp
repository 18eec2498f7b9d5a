#include "game/effects/crush_effects.h"

#include <algorithm>
#include <cmath>

#include "platform/render/camera.h"
#include "platform/ui/ui.h"

void CrushEffects::object_dropped(gh::SceneObject& o) {
    std::erase_if(uncut_, [](const gh::Ref<gh::SceneObject>& r) { return !r; });
    uncut_.push_back(o.ref());
}

void CrushEffects::piece_cut(gh::SceneObject& o) {
    if (sparks) {
        const gh::SceneObject& tmpl = *sparks;
        gh::SceneObject& fx = engine().instantiate(tmpl, o.position(), tmpl.rotation());
        fx.set_active(true);
        engine().destroy(fx, sparks_life);
    }
    // The pieces a cut makes are new objects; only the dropped object itself is on the list.
    auto it = std::find_if(uncut_.begin(), uncut_.end(),
                           [&](const gh::Ref<gh::SceneObject>& r) { return r.get() == &o; });
    if (it == uncut_.end()) return;
    uncut_.erase(it);
    shake();
}

void CrushEffects::shake() {
    const auto* setup = gh::DisplaySetup::find(engine());
    if (setup && setup->reduced_motion) return;
    shake_started_ = engine().time().time;
    shaking_ = true;
    ++shakes_;
}

void CrushEffects::update() {
    if (!shaking_) return;
    const auto* setup = gh::DisplaySetup::find(engine());
    const double t = (engine().time().time - shake_started_) / std::max(shake_seconds, 1e-6);
    if (t >= 1 || (setup && setup->reduced_motion)) {
        stop_shake();
        return;
    }
    // Two quick wobbles at unrelated rates, dying away: no random draw, so it is the same in
    // every run.
    const float fade = float((1 - t) * (1 - t));
    const float a = float(t * shake_seconds * 2 * 3.14159265);
    apply(gh::Vec3(std::sin(a * 31.0f), std::sin(a * 23.0f + 1.3f) * 0.8f, 0) * shake_strength *
          fade);
}

// Only a picture that was moved is put back: a scene closing with no shake under way is left
// alone.
void CrushEffects::stop_shake() {
    shaking_ = false;
    if (offset_ != gh::Vec3(0)) apply(gh::Vec3(0));
}

void CrushEffects::apply(const gh::Vec3& offset) {
    offset_ = offset;
    if (!owner() || !object().scene()) return;
    if (gh::Camera* cam = gh::main_camera(scene())) cam->picture_offset = offset;
}
