// Pieces of pieces: whatever plane meets whatever piece, however often it has been cut, both
// sides come out sealed, keep the volume and stay on their side.

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/mesh.h"
#include "platform/mesh/primitives.h"
#include "platform/slicer/mesh_cut.h"
#include "tests/slicer/shapes.h"

namespace gh {
namespace {

using test::kCap;

const glm::vec4 kBody(0.8f, 0.5f, 0.2f, 1.0f);

struct Shape {
    std::string name;
    ConvexPart part;
};

std::vector<Shape> shapes() {
    const glm::mat4 id(1.0f);
    // Far from the origin and turned, so rounding is coarser than the part's own size suggests.
    glm::mat4 away = glm::translate(id, {3.0f, -2.0f, 5.0f});
    away = glm::rotate(away, 0.7f, glm::normalize(glm::vec3(1.0f, 2.0f, 0.5f)));
    return {
        {"box", make_box({1.0f, 0.6f, 0.8f}, id, kBody)},
        {"cylinder", make_cylinder(1.0f, 1.0f, 64, id, kBody)},
        {"cone", make_cone(1.0f, 1.0f, 160, id, kBody)},
        {"sphere", make_sphere(1.0f, 16, 32, id, kBody)},
        {"wedge", make_wedge({0.8f, 0.5f, 1.0f}, id, kBody)},
        {"box away from the origin", make_box({0.5f, 0.3f, 0.4f}, away, kBody)},
    };
}

// Least and greatest signed distance of the part's corners.
std::pair<float, float> extent_along(const ConvexPart& part, const CutPlane& plane) {
    float lo = INFINITY, hi = -INFINITY;
    for (const MeshVertex& v : part.vertices) {
        const float d = plane.signed_distance(v.position);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return {lo, hi};
}

const std::string kRefused = "a clear cut was refused";

// The least extent of the part across one of its faces: small for a plate or a splinter.
float thickness(const ConvexPart& part) {
    const float size = glm::length(bounds(part).size());
    float least = size;
    for (size_t t = 0; t < part.indices.size(); t += 3) {
        const glm::vec3 a = part.vertices[part.indices[t]].position;
        const glm::vec3 c = glm::cross(part.vertices[part.indices[t + 1]].position - a,
                                       part.vertices[part.indices[t + 2]].position - a);
        if (!(glm::length(c) > size * size * 1e-4f)) continue;  // too small to tell a direction
        const glm::vec3 n = glm::normalize(c);
        float lo = INFINITY, hi = -INFINITY;
        for (const MeshVertex& v : part.vertices) {
            lo = std::min(lo, glm::dot(n, v.position));
            hi = std::max(hi, glm::dot(n, v.position));
        }
        least = std::min(least, hi - lo);
    }
    return least;
}

// Empty when the cut of `parent` is sound, else the first thing wrong with it.
std::string check_cut(const ConvexPart& parent, const CutPlane& plane, const CutResult& r) {
    std::ostringstream why;
    const auto [lo, hi] = extent_along(parent, plane);
    const float depth = hi - lo;
    // Float rounding alone can leave a point this far off the plane, more so far from the origin.
    float reach = std::abs(plane.distance);
    for (const MeshVertex& v : parent.vertices)
        reach = std::max(reach, std::abs(v.position.x) + std::abs(v.position.y) +
                                    std::abs(v.position.z) + std::abs(plane.distance));
    const float tol = depth * 2e-5f + reach * 4e-6f;

    const size_t pieces = r.front.parts.size() + r.back.parts.size();
    if (r.cut != (pieces == 2))
        return why << "cut flag does not match " << pieces << " pieces", why.str();
    if (!r.cut) {
        // Only a sliver, a splinter, or a piece thinner than float resolves here may be left
        // uncut.
        const float clear = std::max(depth * 1e-3f, reach * 1e-5f);
        const bool splinter = thickness(parent) < glm::length(bounds(parent).size()) * 1e-3f;
        if (hi > clear && lo < -clear && !splinter) return kRefused;
        const Mesh& kept = r.front.parts.empty() ? r.back : r.front;
        if (kept.parts.size() != 1 || kept.parts[0].indices != parent.indices)
            return "an uncut part was changed";
        return {};
    }
    for (const bool front : {true, false}) {
        const Mesh& side = front ? r.front : r.back;
        for (size_t i = 0; i < side.parts.size(); ++i) {
            const ConvexPart& p = side.parts[i];
            const char* name = front ? "front" : "back";
            const ::testing::AssertionResult ok = test::sealed(p);
            if (!ok) return why << name << " part " << i << ": " << ok.message(), why.str();
            if (!(signed_volume(p) > 0.0))
                return why << name << " part " << i << " is empty", why.str();
            for (const MeshVertex& v : p.vertices) {
                const float d = plane.signed_distance(v.position);
                if (front ? d < -tol : d > tol)
                    return why << name << " part " << i << " reaches " << d << " across", why.str();
            }
        }
    }
    // Pieces of one surface and one shared cap: the volume is off only by the rounding of the
    // split points, a few steps of float rounding over the part's surface.
    const double v0 = signed_volume(parent);
    const double v1 = signed_volume(r.front) + signed_volume(r.back);
    const double size = glm::length(bounds(parent).size());
    if (!(std::abs(v1 - v0) <= v0 * 1e-6 + 1e-7 * reach * size * size))
        return why << "volume " << v0 << " became " << v1, why.str();
    return {};
}

// A random point of a random face, faces weighted by area.
struct FacePick {
    glm::vec3 point, normal;
};

FacePick random_face(std::mt19937& rng, const ConvexPart& part) {
    std::vector<double> cumulative;
    double total = 0.0;
    for (size_t t = 0; t < part.indices.size(); t += 3) {
        const glm::vec3 a = part.vertices[part.indices[t]].position;
        const glm::vec3 b = part.vertices[part.indices[t + 1]].position;
        const glm::vec3 c = part.vertices[part.indices[t + 2]].position;
        total += glm::length(glm::cross(b - a, c - a));
        cumulative.push_back(total);
    }
    const double at = std::uniform_real_distribution<double>(0.0, total)(rng);
    const size_t t =
        size_t(std::lower_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin()) * 3;
    const glm::vec3 a = part.vertices[part.indices[t]].position;
    const glm::vec3 b = part.vertices[part.indices[t + 1]].position;
    const glm::vec3 c = part.vertices[part.indices[t + 2]].position;
    float u = test::uniform(rng, 0.0f, 1.0f), w = test::uniform(rng, 0.0f, 1.0f);
    if (u + w > 1.0f) u = 1.0f - u, w = 1.0f - w;
    return {a + u * (b - a) + w * (c - a), glm::normalize(glm::cross(b - a, c - a))};
}

// A plane 1e-4 to 1e-2 rad off one of the part's faces, a hair inside it, either way round.
CutPlane near_face_plane(std::mt19937& rng, const ConvexPart& part) {
    const FacePick f = random_face(rng, part);
    const glm::vec3 tangent = glm::normalize(glm::cross(f.normal, test::random_unit(rng)));
    const float angle = std::pow(10.0f, test::uniform(rng, -4.0f, -2.0f));
    const float size = glm::length(bounds(part).size());
    const float inset = size * std::pow(10.0f, test::uniform(rng, -6.0f, -3.0f));
    const glm::vec3 n = std::cos(angle) * f.normal + std::sin(angle) * tangent;
    const CutPlane plane = plane_from_point_normal(f.point - f.normal * inset, n);
    return rng() % 2 ? plane : plane.flipped();
}

TEST(CutChains, TenCutsOfCutsOnRandomAndNearlyFlatPlanes) {
    std::mt19937 rng(20240611u);
    size_t cuts = 0, split = 0, unsound = 0, refused = 0;
    std::string first, first_refused;
    auto where = [](const std::string& shape, int chain, int step, bool near, const CutPlane& plane,
                    const std::string& why) {
        std::ostringstream out;
        out << shape << ", chain " << chain << ", cut " << step + 1
            << (near ? " (near a face)" : "") << ", " << test::describe(plane) << ": " << why;
        return out.str();
    };
    for (const Shape& shape : shapes()) {
        for (int chain = 0; chain < 40; ++chain) {
            ConvexPart piece = shape.part;
            for (int step = 0; step < 10; ++step) {
                const bool near = rng() % 2 == 0;
                const CutPlane plane = near ? near_face_plane(rng, piece)
                                            : test::random_plane_through(rng, bounds(piece));
                const CutResult r = cut_mesh(Mesh{{piece}}, plane, kCap);
                ++cuts;
                split += r.cut;
                const std::string why = check_cut(piece, plane, r);
                if (why == kRefused) {
                    // Kept whole, and still sound: the next stroke cuts it another way.
                    if (refused++ == 0)
                        first_refused = where(shape.name, chain, step, near, plane, why);
                    continue;
                }
                if (!why.empty()) {
                    if (unsound++ == 0) first = where(shape.name, chain, step, near, plane, why);
                    break;  // the rest of this chain would start from a broken piece
                }
                std::vector<ConvexPart> next = r.front.parts;
                next.insert(next.end(), r.back.parts.begin(), r.back.parts.end());
                piece = next[rng() % next.size()];
            }
        }
    }
    EXPECT_EQ(unsound, 0u) << "of " << cuts << " cuts; first: " << first;
    // Where rounding folds a cross-section over itself the part is kept whole rather than
    // closed badly; that stays rare.
    EXPECT_LE(refused, cuts / 200) << "first: " << first_refused;
    // Most planes pass well inside their piece, so most must have split it.
    EXPECT_GT(split, cuts * 3 / 4);
}

TEST(CutChains, NearlyFlatPlanesFoundOpeningPieces) {
    struct Case {
        std::string name;
        ConvexPart part;
        CutPlane plane;
    };
    const Case cases[] = {
        {"cylinder, 6 edges open on the front",
         make_cylinder(1.0f, 1.0f, 64, glm::mat4(1.0f), kBody),
         {{-0x1.a6d648p-14f, 0x1p+0f, 0x1.6a3fa6p-13f}, 0x1.fff53ap-1f}},
        {"cylinder, a sliver hole of 3 edges",
         make_cylinder(1.0f, 1.0f, 64, glm::mat4(1.0f), kBody),
         {{-0x1.8d18ap-12f, 0x1.ffff6ap-1f, 0x1.8611e6p-9f}, 0x1.001ef6p+0f}},
        {"cone, both pieces open",
         make_cone(1.0f, 1.0f, 160, glm::mat4(1.0f), kBody),
         {{0x1.46cbcap-12f, -0x1.fffffp-1f, 0x1.f22cf6p-11f}, 0x1.ffd4f2p-1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CutResult r = cut_mesh(Mesh{{c.part}}, c.plane, kCap);
        EXPECT_TRUE(r.cut);
        EXPECT_EQ(check_cut(c.part, c.plane, r), "");
    }
}

}  // namespace
}  // namespace gh
