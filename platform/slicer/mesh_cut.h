#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/mesh/mesh.h"
#include "platform/slicer/cut_plane.h"

namespace gh {

struct CutResult {
    Mesh front;  // parts on the side the plane normal points to
    Mesh back;
    bool cut = false;  // true when at least one part was split
    // Per part of each side: the index of the mesh part it came from, and for a split part the
    // points of its cap (on the plane, the same on both sides); empty for a whole part.
    std::vector<uint32_t> front_source, back_source;
    std::vector<std::vector<glm::vec3>> front_cap, back_cap;
};

// Splits every convex part of `mesh` by `plane` (in the mesh's local space). Parts wholly on one
// side are copied to it unchanged; straddling parts become two closed convex parts whose new
// faces are capped with `cap_color` and a normal facing out of each piece. Both pieces are
// closed with their corners joined exactly (each edge used once each way between equal
// positions), have no flat triangles, and together keep the part's volume. A part that would
// only lose a sliver stays whole, as does one whose cross-section float rounding folds over
// itself (a splinter cut along its length). A zero or non-finite plane cuts nothing and leaves
// the whole mesh in `front`. The output is valid input for another cut.
CutResult cut_mesh(const Mesh& mesh, const CutPlane& plane, const glm::vec4& cap_color);

struct SideVolumes {
    double front = 0, back = 0;
};
// The same cut, also giving the volume of each side (float sums over short runs, about seven
// digits), taken while the cut reads the triangles anyway.
CutResult cut_mesh(const Mesh& mesh, const CutPlane& plane, const glm::vec4& cap_color,
                   SideVolumes& volumes);

}  // namespace gh
