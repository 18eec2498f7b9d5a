#pragma once
// The look of a crush at the machine: every cut throws sparks where the piece broke off, and the
// first cut of each dropped object gives the picture a short shake. Nothing here is game state:
// the shake moves only the picture (the camera's mappings for the pointer stay where they are)
// and is off while the player has asked for reduced motion.
#include <vector>

#include "platform/engine/engine.h"

class CrushEffects : public gh::Behaviour<CrushEffects> {
  public:
    gh::Ref<gh::SceneObject> sparks;  // template copied where a piece breaks off
    double sparks_life = 0.6;         // game seconds before a copy is destroyed
    double shake_seconds = 0.28;
    float shake_strength = 0.07;  // world units at its start; it dies away over its time

    // A dropped object: its first cut will shake the picture.
    void object_dropped(gh::SceneObject& o);
    // A cut of `o` finished with a piece broken off.
    void piece_cut(gh::SceneObject& o);
    // Starts a shake unless motion is reduced.
    void shake();

    bool shaking() const { return shaking_; }
    int shakes() const { return shakes_; }  // shakes started
    gh::Vec3 shake_offset() const { return offset_; }

    void update() override;
    void on_disable() override { stop_shake(); }
    void on_destroy() override { stop_shake(); }

  private:
    void stop_shake();
    void apply(const gh::Vec3& offset);
    std::vector<gh::Ref<gh::SceneObject>> uncut_;  // dropped, not cut yet
    double shake_started_ = 0;
    bool shaking_ = false;
    int shakes_ = 0;
    gh::Vec3 offset_{0};
};
