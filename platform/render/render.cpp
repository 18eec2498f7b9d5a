/*
 * Gives a mesh renderer its own material copies on first change, and times particle effects by the
 * engine's game clock. Nothing ticks here: whether an effect still plays is worked out from its
 * start time whenever someone asks.
 */
#include "platform/render/render.h"

#include "platform/engine/engine.h"

namespace gh {

void MeshRenderer::set_shared_materials(std::vector<MaterialPtr> m) {
    shared_materials_ = std::move(m);
    own_->assign(shared_materials_.size(), false);
}

Material* MeshRenderer::material(size_t i) {
    if (i >= shared_materials_.size()) return nullptr;
    std::vector<bool>& own = *own_;
    if (own.size() != shared_materials_.size()) own.resize(shared_materials_.size(), false);
    // Copies only once, so later calls return the same material and keep earlier changes. An empty
    // slot gets a default material.
    if (!own[i]) {
        shared_materials_[i] = shared_materials_[i]
                                   ? std::make_shared<Material>(*shared_materials_[i])
                                   : std::make_shared<Material>();
        own[i] = true;
    }
    return shared_materials_[i].get();
}

void MeshRenderer::set_color(const std::vector<size_t>& indices, const Color& c) {
    for (size_t i : indices)
        if (Material* m = material(i)) m->color = c;
}

void ParticleEffect::play() {
    playback_->playing = true;
    playback_->started = owner() ? engine().time().time : 0;
    ++playback_->plays;
}

void ParticleEffect::stop() {
    playback_->playing = false;
}

bool ParticleEffect::is_playing() const {
    if (!playback_->playing || !owner()) return false;
    // A burst started at 10 with duration 1 ends at 11, though the playing flag stays set.
    return loop || engine().time().time - playback_->started < duration;
}

double ParticleEffect::elapsed() const {
    return is_playing() ? engine().time().time - playback_->started : 0;
}

void ParticleEffect::on_enable() {
    if (play_on_awake) play();
}

}  // namespace gh
