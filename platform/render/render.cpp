#include "platform/render/render.h"

#include "platform/engine/engine.h"

namespace gh {

void MeshRenderer::set_shared_materials(std::vector<MaterialPtr> m) {
    shared_materials_ = std::move(m);
    own_.assign(shared_materials_.size(), false);
}

Material* MeshRenderer::material(size_t i) {
    if (i >= shared_materials_.size()) return nullptr;
    if (!own_[i]) {
        shared_materials_[i] = shared_materials_[i]
                                   ? std::make_shared<Material>(*shared_materials_[i])
                                   : std::make_shared<Material>();
        own_[i] = true;
    }
    return shared_materials_[i].get();
}

void MeshRenderer::set_color(const std::vector<size_t>& indices, const Color& c) {
    for (size_t i : indices)
        if (Material* m = material(i)) m->color = c;
}

void ParticleEffect::play() {
    playing_ = true;
    started_ = owner() ? engine().time().time : 0;
    ++plays_;
}

void ParticleEffect::stop() {
    playing_ = false;
}

bool ParticleEffect::is_playing() const {
    if (!playing_ || !owner()) return false;
    return loop || engine().time().time - started_ < duration;
}

double ParticleEffect::elapsed() const {
    return is_playing() ? engine().time().time - started_ : 0;
}

void ParticleEffect::on_enable() {
    if (play_on_awake) play();
}

}  // namespace gh
