/*
 * Draws bounded integers and floats from one generator, giving back the low bound when the range
 * is empty.
 */
#include "platform/engine/random.h"

namespace gh {

int32_t Random::range(int32_t lo, int32_t hi) {
    if (hi <= lo) return lo;
    std::uniform_int_distribution<int64_t> d(lo, int64_t(hi) - 1);
    return static_cast<int32_t>(d(rng_));
}

float Random::range(float lo, float hi) {
    if (!(hi > lo)) return lo;
    std::uniform_real_distribution<float> d(lo, hi);
    const float v = d(rng_);
    // Rounding can make the draw equal hi, so that case becomes lo.
    return v < hi ? v : lo;
}

}  // namespace gh
