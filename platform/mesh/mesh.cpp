/*
 * Measures, checks and edits meshes made of convex parts. Whole-mesh functions mostly loop over
 * the parts and combine the per-part results. Volume and centroid share one accumulator, which
 * sums signed tetrahedra, so both depend on consistent winding. is_closed first merges nearby
 * positions through Welder and then counts edge directions on the merged ids, since vertices at
 * one position may be stored several times with different normals. The transforms that return a
 * value copy their input and call transform_in_place on the copy.
 */
#include "platform/mesh/mesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace gh {

size_t triangle_count(const ConvexPart& part) {
    return part.indices.size() / 3;
}

size_t triangle_count(const Mesh& mesh) {
    size_t n = 0;
    for (const ConvexPart& part : mesh.parts)
        n += triangle_count(part);
    return n;
}

size_t vertex_count(const Mesh& mesh) {
    size_t n = 0;
    for (const ConvexPart& part : mesh.parts)
        n += part.vertices.size();
    return n;
}

Bounds bounds(const ConvexPart& part) {
    Bounds b;
    for (const MeshVertex& v : part.vertices)
        b.add(v.position);
    return b;
}

Bounds bounds(const Mesh& mesh) {
    Bounds b;
    for (const ConvexPart& part : mesh.parts) {
        Bounds pb = bounds(part);
        // An empty box still holds its inverted start values of 1e30 and -1e30; adding those as
        // points would stretch the result over the whole range.
        if (pb.empty()) continue;
        b.add(pb.min);
        b.add(pb.max);
    }
    return b;
}

namespace {

// Tetrahedra against a reference point inside the part keep the sum well conditioned.
void accumulate_volume(const ConvexPart& part, double& volume, glm::dvec3& moment) {
    if (part.vertices.empty()) return;
    const glm::dvec3 ref(part.vertices[0].position);
    // Rounds down to whole triangles, so one or two leftover indices are ignored.
    const size_t n = part.indices.size() / 3 * 3;
    for (size_t i = 0; i < n; i += 3) {
        const glm::dvec3 a = glm::dvec3(part.vertices[part.indices[i]].position) - ref;
        const glm::dvec3 b = glm::dvec3(part.vertices[part.indices[i + 1]].position) - ref;
        const glm::dvec3 c = glm::dvec3(part.vertices[part.indices[i + 2]].position) - ref;
        // Signed volume of the tetrahedron between ref and the triangle: edges of length 1 along
        // x, y and z give 1/6. Triangles facing the other way count negative, so what lies outside
        // the solid cancels out.
        const double v = glm::dot(a, glm::cross(b, c)) / 6.0;
        volume += v;
        // A tetrahedron's centroid is the mean of its four corners. The corner at ref is zero in
        // these relative coordinates, hence a quarter of a + b + c; adding ref returns to the
        // part's space.
        moment += v * ((a + b + c) * 0.25 + ref);
    }
}

}  // namespace

double signed_volume(const ConvexPart& part) {
    double v = 0.0;
    glm::dvec3 m(0.0);
    accumulate_volume(part, v, m);
    return v;
}

double signed_volume(const Mesh& mesh) {
    double v = 0.0;
    for (const ConvexPart& part : mesh.parts)
        v += signed_volume(part);
    return v;
}

namespace {

// Callers pass either a mesh or a single part and null for the other. The vertex mean is gathered
// in the same pass in case the volume turns out to be nearly zero.
glm::vec3 centroid_of(const Mesh* mesh, const ConvexPart* single) {
    double v = 0.0;
    glm::dvec3 m(0.0);
    glm::dvec3 mean(0.0);
    size_t count = 0;
    auto take = [&](const ConvexPart& part) {
        accumulate_volume(part, v, m);
        for (const MeshVertex& vert : part.vertices)
            mean += glm::dvec3(vert.position);
        count += part.vertices.size();
    };
    if (single) take(*single);
    if (mesh)
        for (const ConvexPart& part : mesh->parts)
            take(part);
    if (count == 0) return glm::vec3(0.0f);
    // For a solid wound inside out, both the moment and the volume are negative, so the quotient
    // is still its centre.
    if (std::abs(v) > 1e-18) return glm::vec3(m / v);
    return glm::vec3(mean / double(count));
}

// Finds an id for a position, reusing one within the tolerance: a hash grid of cells as big
// as the tolerance, so the 27 neighbouring cells hold every candidate.
class Welder {
  public:
    // A zero or negative tolerance becomes a tiny positive one, because id() divides by it.
    explicit Welder(float tolerance) : tol_(tolerance > 0.0f ? tolerance : 1e-12f) {}

    // Returns the first stored point found within the tolerance, not the nearest. Only the point
    // that created an id is stored, so matches don't chain: with tolerance 1, x values 0, 0.8 and
    // 1.6 get ids 0, 0 and 1, as 1.6 is compared with 0 and not with 0.8.
    uint32_t id(const glm::vec3& p) {
        const double inv = 1.0 / double(tol_);
        const int64_t cx = int64_t(std::floor(double(p.x) * inv));
        const int64_t cy = int64_t(std::floor(double(p.y) * inv));
        const int64_t cz = int64_t(std::floor(double(p.z) * inv));
        const float tol2 = tol_ * tol_;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = cells_.find(key(cx + dx, cy + dy, cz + dz));
                    if (it == cells_.end()) continue;
                    for (uint32_t id : it->second) {
                        const glm::vec3 d = points_[id] - p;
                        if (glm::dot(d, d) <= tol2) return id;
                    }
                }
        const uint32_t id = uint32_t(points_.size());
        points_.push_back(p);
        // Stored under its own cell only; the neighbour search above finds it from the cells
        // around.
        cells_[key(cx, cy, cz)].push_back(id);
        return id;
    }

  private:
    static uint64_t key(int64_t x, int64_t y, int64_t z) {
        // Collisions only merge buckets; the distance test above keeps ids exact.
        uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= uint64_t(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return h;
    }

    float tol_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
    std::vector<glm::vec3> points_;
};

}  // namespace

glm::vec3 centroid(const ConvexPart& part) {
    return centroid_of(nullptr, &part);
}
glm::vec3 centroid(const Mesh& mesh) {
    return centroid_of(&mesh, nullptr);
}

bool is_closed(const ConvexPart& part, float weld_tolerance) {
    // Incomplete triangles and out-of-range indices are rejected first, as the lookups below rely
    // on both checks.
    if (part.indices.size() % 3 != 0 || part.indices.empty()) return false;
    for (uint32_t i : part.indices)
        if (i >= part.vertices.size()) return false;

    Welder welder(weld_tolerance);
    std::vector<uint32_t> weld(part.vertices.size());
    for (size_t i = 0; i < part.vertices.size(); ++i)
        weld[i] = welder.id(part.vertices[i].position);

    // Per undirected edge: uses as low->high and as high->low.
    std::unordered_map<uint64_t, std::pair<int, int>> edges;
    edges.reserve(part.indices.size());
    size_t kept = 0;
    for (size_t t = 0; t < part.indices.size(); t += 3) {
        const uint32_t w[3] = {weld[part.indices[t]], weld[part.indices[t + 1]],
                               weld[part.indices[t + 2]]};
        if (w[0] == w[1] || w[1] == w[2] || w[2] == w[0]) continue;
        ++kept;
        for (int e = 0; e < 3; ++e) {
            const uint32_t a = w[e], b = w[(e + 1) % 3];
            // The smaller id goes in the high half, so 2->5 and 5->2 share one key and differ only
            // in which counter they raise.
            const uint64_t k = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
            auto& uses = edges[k];
            (a < b ? uses.first : uses.second) += 1;
        }
    }
    // If every triangle collapsed there are no edges, and the loop below would pass an empty solid
    // as closed.
    if (kept == 0) return false;
    for (const auto& [k, uses] : edges)
        if (uses.first != 1 || uses.second != 1) return false;
    return true;
}

bool is_closed(const Mesh& mesh, float weld_tolerance) {
    if (mesh.parts.empty()) return false;
    for (const ConvexPart& part : mesh.parts)
        if (!is_closed(part, weld_tolerance)) return false;
    return true;
}

void transform_in_place(ConvexPart& part, const glm::mat4& m) {
    const glm::mat3 linear(m);
    // Keeps normals perpendicular under uneven scaling: doubling x turns the direction (1, 1, 0)
    // into (0.5, 1, 0), which is then brought back to length 1. The matrix must be invertible.
    const glm::mat3 normal_m = glm::transpose(glm::inverse(linear));
    for (MeshVertex& v : part.vertices) {
        v.position = glm::vec3(m * glm::vec4(v.position, 1.0f));
        const glm::vec3 n = normal_m * v.normal;
        const float len = glm::length(n);
        // A zero-length normal can't be normalised, so it stays as it was.
        v.normal = len > 0.0f ? n / len : v.normal;
    }
    if (glm::determinant(linear) < 0.0f) {
        // Swapping two corners reverses a triangle: 0, 1, 2 becomes 0, 2, 1.
        for (size_t t = 0; t + 2 < part.indices.size(); t += 3)
            std::swap(part.indices[t + 1], part.indices[t + 2]);
    }
}

ConvexPart transform(const ConvexPart& part, const glm::mat4& m) {
    ConvexPart out = part;
    transform_in_place(out, m);
    return out;
}

Mesh transform(const Mesh& mesh, const glm::mat4& m) {
    Mesh out = mesh;
    for (ConvexPart& part : out.parts)
        transform_in_place(part, m);
    return out;
}

void set_color(ConvexPart& part, const glm::vec4& color) {
    for (MeshVertex& v : part.vertices)
        v.color = color;
}

void append(Mesh& into, const Mesh& from) {
    into.parts.insert(into.parts.end(), from.parts.begin(), from.parts.end());
}

// Takes over each part's vertex and index storage instead of copying it, then clears the source so
// that no hollowed-out parts remain there.
void append(Mesh& into, Mesh&& from) {
    into.parts.reserve(into.parts.size() + from.parts.size());
    for (ConvexPart& part : from.parts)
        into.parts.push_back(std::move(part));
    from.parts.clear();
}

}  // namespace gh
