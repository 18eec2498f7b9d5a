#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace gh {

struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec4 color;
};

// A closed convex solid; triangles are counter-clockwise seen from outside.
struct ConvexPart {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

// An object's geometry: a few convex parts in the object's local space.
struct Mesh {
    std::vector<ConvexPart> parts;
};

struct Bounds {
    glm::vec3 min{1e30f};
    glm::vec3 max{-1e30f};

    bool empty() const { return min.x > max.x; }
    glm::vec3 size() const { return empty() ? glm::vec3(0.0f) : max - min; }
    glm::vec3 center() const { return (min + max) * 0.5f; }
    void add(const glm::vec3& p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
};

size_t triangle_count(const ConvexPart& part);
size_t triangle_count(const Mesh& mesh);
size_t vertex_count(const Mesh& mesh);

Bounds bounds(const ConvexPart& part);
Bounds bounds(const Mesh& mesh);

// Divergence theorem; positive for outward-facing triangles. Accumulated in double.
double signed_volume(const ConvexPart& part);
double signed_volume(const Mesh& mesh);

// Centre of mass of the solid (uniform density); falls back to the vertex mean when flat.
glm::vec3 centroid(const ConvexPart& part);
glm::vec3 centroid(const Mesh& mesh);

// Every edge, with positions welded within `weld_tolerance`, is used by exactly two triangles
// with opposite orientation. Triangles that collapse under welding are ignored.
bool is_closed(const ConvexPart& part, float weld_tolerance = 1e-6f);
bool is_closed(const Mesh& mesh, float weld_tolerance = 1e-6f);

// Positions by the matrix, normals by its inverse transpose; a mirroring matrix flips the
// winding so triangles stay counter-clockwise from outside.
void transform_in_place(ConvexPart& part, const glm::mat4& m);
ConvexPart transform(const ConvexPart& part, const glm::mat4& m);
Mesh transform(const Mesh& mesh, const glm::mat4& m);

void set_color(ConvexPart& part, const glm::vec4& color);
void append(Mesh& into, const Mesh& from);
void append(Mesh& into, Mesh&& from);

}  // namespace gh
