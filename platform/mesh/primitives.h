#pragma once

#include <vector>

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

// The convex hull of `points`. Where neighbouring faces meet at less than `crease_degrees`
// their vertices share a smoothed normal; sharper edges stay crisp. Fewer than four points, or
// points in one plane, give an empty part.
ConvexPart make_hull(const std::vector<glm::vec3>& points, float crease_degrees,
                     const glm::mat4& placement, const glm::vec4& color);

// A box of `half_extents` whose edges and corners are rounded with `radius` (clamped to the
// smallest half extent), each quarter round made of `steps` facets. Smooth-shaded.
ConvexPart make_rounded_box(const glm::vec3& half_extents, float radius, int steps,
                            const glm::mat4& placement, const glm::vec4& color);

// A box of `half_extents` with every edge cut off flat by `bevel` along each face. Flat-shaded.
ConvexPart make_bevel_box(const glm::vec3& half_extents, float bevel, const glm::mat4& placement,
                          const glm::vec4& color);

// A Y-axis cylinder of `half_height` capped by two half spheres; `rings` per half sphere.
ConvexPart make_capsule(float radius, float half_height, int rings, int segments,
                        const glm::mat4& placement, const glm::vec4& color);

// A solid of revolution around Y: `profile` lists (radius, y) points; the part is the convex
// hull of their rings, so a profile that bulges inwards is filled out.
ConvexPart make_lathe(const std::vector<glm::vec2>& profile, int segments,
                      const glm::mat4& placement, const glm::vec4& color);

// One convex piece of a torus around Y (ring radius `major`, tube radius `minor`): the hull of
// the tube's cross-sections at `from` and `to` radians. A ring is several such pieces.
ConvexPart make_torus_segment(float major, float minor, float from, float to, int tube_segments,
                              const glm::mat4& placement, const glm::vec4& color);

}  // namespace gh
