#pragma once
#include <cstdint>
#include <random>

namespace gh {

// The one random source of a run; a seed makes a run repeatable.
class Random {
  public:
    explicit Random(uint64_t seed = 1) : rng_(seed) {}
    void seed(uint64_t s) { rng_.seed(s); }
    // Uniform integer from lo up to, not including, hi; lo when hi <= lo.
    int32_t range(int32_t lo, int32_t hi);
    // Uniform float in [lo, hi).
    float range(float lo, float hi);
    std::mt19937_64& engine() { return rng_; }

  private:
    std::mt19937_64 rng_;
};

}  // namespace gh
