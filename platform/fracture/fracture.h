#pragma once
// The fracture kit's two components the game touches. Pre-fractured objects are not in this
// game's catalogue yet; the chunk's impact pushes its body, the explosion source can be turned off.
#include "platform/engine/engine.h"

namespace gh {

class ExplosionSource : public Behaviour<ExplosionSource> {
  public:
    float force = 1;
    float radius = 1;
};

class FracturedChunk : public Behaviour<FracturedChunk> {
  public:
    // Pushes this chunk (and, with move_free, chunks already broken off) away from `point`.
    void impact(const Vec3& point, float force, float radius, bool move_free);
    int impacts() const { return impacts_; }

  private:
    int impacts_ = 0;
};

}  // namespace gh
