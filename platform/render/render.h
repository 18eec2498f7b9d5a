#pragma once
// What gets drawn, as data: materials, mesh renderers and particle effects. The window face
// draws from these; the headless face only keeps them.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/mesh/mesh.h"

namespace gh {

struct Material {
    std::string name;
    Color color{1, 1, 1, 1};  // the main colour, multiplied with the mesh's vertex colours
};
using MaterialPtr = std::shared_ptr<Material>;

class MeshRenderer : public Behaviour<MeshRenderer> {
  public:
    std::shared_ptr<const Mesh> mesh;
    bool visible = true;

    // Materials as set, possibly shared with other renderers (templates and their copies).
    const std::vector<MaterialPtr>& shared_materials() const { return shared_materials_; }
    void set_shared_materials(std::vector<MaterialPtr> m);
    size_t material_count() const { return shared_materials_.size(); }
    // Material `i` for changing: the first call gives this renderer its own copy, so recolouring
    // one object leaves its template and siblings alone. nullptr when out of range.
    Material* material(size_t i);
    // Sets the main colour of the listed materials (own copies), skipping indices out of range.
    void set_color(const std::vector<size_t>& indices, const Color& c);

    // Shown: visible, enabled and active.
    bool shown() const { return visible && active_and_enabled(); }

  private:
    std::vector<MaterialPtr> shared_materials_;
    // Which materials are this renderer's own copies. A copy owns none: it shares the original's
    // materials until it changes one (see material()).
    Fresh<std::vector<bool>> own_;
};

// How a burst looks when drawn; the motion itself is drawn, never simulated.
enum class ParticleLook { Sparks, Dust, Coins };

// A burst of particles. Only its timing is modelled here: it plays for `duration` seconds of
// game time (forever when looping) and counts its plays.
class ParticleEffect : public Behaviour<ParticleEffect> {
  public:
    double duration = 1;
    bool loop = false;
    bool play_on_awake = false;
    Color color{1, 1, 1, 1};
    int burst = 20;  // particles per play
    ParticleLook look = ParticleLook::Sparks;

    void play();  // restarts when already playing
    void stop();
    bool is_playing() const;
    double elapsed() const;  // game seconds since the last play, 0 when not playing
    int play_count() const { return playback_->plays; }

    void on_enable() override;
    void on_disable() override { stop(); }

  private:
    // A copy has the settings, but is not playing and has no plays counted.
    struct Playback {
        bool playing = false;
        double started = 0;
        int plays = 0;
    };
    Fresh<Playback> playback_;
};

}  // namespace gh
