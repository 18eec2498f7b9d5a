#pragma once
// The convex hull shape of our mesh colliders, and the narrow phase that spares Bullet the exact
// test for pairs of them that plainly do not touch (hull_pairs.cpp). Only platform/physics
// includes this.
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <vector>

#if defined(__SSE2__) && !defined(BT_USE_DOUBLE_PRECISION)
#include <emmintrin.h>
#define GH_HULL_SSE 1
#endif

namespace gh::phys {

// A hull whose support search (the point furthest along a direction, what every contact and
// ray test asks most) runs over four points at a time. Bullet's own search is a plain loop
// over the points, and in a pile of slicer pieces it was the largest single cost. Its type is
// the one Bullet keeps for polyhedra of our own, so Bullet asks us instead of its loop, and
// tests a pair of hulls that both have faces (give_faces) by clipping their faces.
ATTRIBUTE_ALIGNED16(class) HullShape : public btConvexHullShape {
  public:
    HullShape() {
        m_shapeType = CUSTOM_POLYHEDRAL_SHAPE_TYPE;
    }

    // Call once the points are final, before recalcLocalAabb.
    void finish() {
        const int n = getNumPoints();
        const size_t padded = (size_t(n) + 3) / 4 * 4;
        x_.assign(padded, 0);
        y_.assign(padded, 0);
        z_.assign(padded, 0);
        for (size_t i = 0; i < padded; ++i) {
            // Padding repeats the first point, which never beats it.
            const btVector3 v = getScaledPoint(i < size_t(n) ? int(i) : 0);
            x_[i] = v.x();
            y_[i] = v.y();
            z_[i] = v.z();
        }
    }

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& d) const override {
        if (x_.empty()) return btVector3(0, 0, 0);
        const size_t i = furthest(d);
        return btVector3(x_[i], y_[i], z_[i]);
    }
    void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3* dirs, btVector3* out,
                                                           int n) const override {
        for (int k = 0; k < n; ++k) {
            out[k] = localGetSupportingVertexWithoutMargin(dirs[k]);
            out[k][3] = -BT_LARGE_FLOAT;  // as Bullet's own hull leaves it
        }
    }
    void setLocalScaling(const btVector3& scaling) override {
        btConvexHullShape::setLocalScaling(scaling);
        finish();
    }
    const char* getName() const override {
        return "GhHull";
    }
    // Bullet's hull adds the margin to a cached box that already holds it, so its bounds are
    // a margin too wide all round: at our piece sizes that paired many more neighbours.
    void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override {
        btVector3 llo, lhi;
        getCachedLocalAabb(llo, lhi);
        btTransformAabb(llo, lhi, btScalar(0), t, lo, hi);
    }
    // The local box around the points and the margin (valid after recalcLocalAabb).
    void local_box(btVector3 & lo, btVector3 & hi) const {
        getCachedLocalAabb(lo, hi);
    }

  private:
    // Index of the first point with the greatest dot product with d.
    size_t furthest(const btVector3& d) const {
        const size_t n = x_.size();
#ifdef GH_HULL_SSE
        const __m128 dx = _mm_set1_ps(d.x()), dy = _mm_set1_ps(d.y()), dz = _mm_set1_ps(d.z());
        __m128 best = _mm_set1_ps(-FLT_MAX);
        __m128i best_i = _mm_setzero_si128();
        __m128i idx = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i four = _mm_set1_epi32(4);
        for (size_t i = 0; i < n; i += 4) {
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, _mm_loadu_ps(&x_[i])),
                                                     _mm_mul_ps(dy, _mm_loadu_ps(&y_[i]))),
                                          _mm_mul_ps(dz, _mm_loadu_ps(&z_[i])));
            const __m128 gt = _mm_cmpgt_ps(dot, best);
            best = _mm_or_ps(_mm_and_ps(gt, dot), _mm_andnot_ps(gt, best));
            const __m128i gti = _mm_castps_si128(gt);
            best_i = _mm_or_si128(_mm_and_si128(gti, idx), _mm_andnot_si128(gti, best_i));
            idx = _mm_add_epi32(idx, four);
        }
        // The first point of the greatest dot: the lowest index among the lanes that hold the
        // maximum, found without branches (a mispredicted compare here cost more than the loop).
        __m128 top = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
        top = _mm_max_ps(top, _mm_shuffle_ps(top, top, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m128i tie = _mm_castps_si128(_mm_cmpeq_ps(best, top));
        const __m128i cand = _mm_or_si128(_mm_and_si128(tie, best_i),
                                          _mm_andnot_si128(tie, _mm_set1_epi32(INT_MAX)));
        alignas(16) int k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), cand);
        const int at = std::min(std::min(k[0], k[1]), std::min(k[2], k[3]));
        return size_t(at);
#else
        size_t at = 0;
        float top = -FLT_MAX;
        for (size_t i = 0; i < n; ++i) {
            const float dot = float(d.x()) * x_[i] + float(d.y()) * y_[i] + float(d.z()) * z_[i];
            if (dot > top) {
                top = dot;
                at = i;
            }
        }
        return at;
#endif
    }

    std::vector<float> x_, y_, z_;  // the scaled points, padded to a multiple of four
};

// Gives `shape` the faces of the convex hull of `points` (its outer surface, the margin
// included), so that a pair of such shapes finds its whole patch of contact in one test: found a
// point at a time, a small resting piece rocked from one point to the next and never came to
// rest. A flat or degenerate cloud gets no faces, and its pairs keep the point-at-a-time test.
void give_faces(btPolyhedralConvexShape& shape, const btVector3* points, int n);

// Makes the dispatcher test hull pairs (hull against hull or box) through a box check first:
// when the boxes that hold the two shapes are apart by more than the pair's contact distance,
// the shapes cannot touch and the exact test is skipped. A pile of pieces has many such pairs,
// as the pieces' world bounds overlap far more than the pieces do. `config` is the dispatcher's.
class HullPairs {
  public:
    HullPairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config);
    ~HullPairs();
    HullPairs(const HullPairs&) = delete;
    HullPairs& operator=(const HullPairs&) = delete;

  private:
    struct Func;
    std::unique_ptr<Func> func_;
};

}  // namespace gh::phys
