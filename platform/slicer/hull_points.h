#pragma once

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "platform/mesh/mesh.h"

namespace gh {

// The points a convex collider of `part` is built from: its positions welded, and when more
// than `max_points` remain, a spread-out subset that keeps the extremes along a fixed set of
// directions, so the hull shrinks only a little. Every point is one of the part's positions.
std::vector<glm::vec3> hull_points(const ConvexPart& part, size_t max_points = 48);
// The same for a cloud of points (a collider's points with a cut's outline added, say).
std::vector<glm::vec3> hull_points(const std::vector<glm::vec3>& cloud, size_t max_points = 48);

}  // namespace gh
