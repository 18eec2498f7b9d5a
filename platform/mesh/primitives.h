#pragma once

#include <glm/glm.hpp>

#include "platform/mesh/mesh.h"

namespace gh {

// Builders for the convex parts objects are made of. Each is built around the origin (Y up)
// and then placed inside its object by `placement`.

// Flat-shaded box: 24 vertices, 12 triangles.
ConvexPart make_box(const glm::vec3& half_extents, const glm::mat4& placement,
                    const glm::vec4& color);

// Y-axis cylinder; smooth side, flat caps. `segments` is clamped to at least 3.
ConvexPart make_cylinder(float radius, float half_height, int segments, const glm::mat4& placement,
                         const glm::vec4& color);

// UV sphere with shared smooth vertices. `rings` (latitude bands) >= 2, `segments` >= 3.
ConvexPart make_sphere(float radius, int rings, int segments, const glm::mat4& placement,
                       const glm::vec4& color);

// Apex at +half_height, base of `radius` at -half_height; smooth side, flat base.
ConvexPart make_cone(float radius, float half_height, int segments, const glm::mat4& placement,
                     const glm::vec4& color);

// A box whose top front edge (+z) is collapsed onto the top back edge: a ramp rising towards -z.
ConvexPart make_wedge(const glm::vec3& half_extents, const glm::mat4& placement,
                      const glm::vec4& color);

}  // namespace gh
