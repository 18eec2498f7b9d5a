/*
 * Builds coloured triangle meshes for convex solids in local space, then moves them with
 * transform_in_place. The box, wedge, cylinder, cone and sphere write their vertices and normals
 * directly and list triangles in loose order; orient_outward then flips those that face a known
 * inner point. The rounded box, bevelled box, capsule, lathe and torus piece only scatter points
 * and hand them to make_hull, where convex_hull finds the outer triangles in double precision and
 * the crease angle decides which share a smoothed normal. Winding is settled before the placement,
 * because the inner point is known only in local space.
 */
#include "platform/mesh/primitives.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>

namespace gh {

namespace {

constexpr float kTau = 6.28318530717958647692f;

// Flat polygon with its own vertices; the normal is chosen to face away from `interior`.
void add_flat_face(ConvexPart& part, std::initializer_list<glm::vec3> corners,
                   const glm::vec3& interior, const glm::vec4& color) {
    const glm::vec3* c = corners.begin();
    const size_t n = corners.size();
    glm::vec3 normal(0.0f), center(0.0f);
    // Summing the cross products of neighbouring corners gives a vector along the plane normal
    // wherever the origin lies, for triangles and quads alike. The corners must follow the outline
    // in order, in either direction; a crossed order would cancel parts of the sum and break the
    // fan below.
    for (size_t i = 0; i < n; ++i) {
        normal += glm::cross(c[i], c[(i + 1) % n]);
        center += c[i];
    }
    center /= float(n);
    normal = glm::normalize(normal);
    // Only the shading normal is flipped here. The index order stays as given until orient_outward
    // runs, so a caller has to run both.
    if (glm::dot(normal, center - interior) < 0.0f) normal = -normal;
    const uint32_t base = uint32_t(part.vertices.size());
    for (size_t i = 0; i < n; ++i)
        part.vertices.push_back({c[i], normal, color});
    // A fan from the first corner: four corners give (0,1,2) and (0,2,3), each offset by base
    // because the part may already hold other faces.
    for (uint32_t i = 1; i + 1 < n; ++i) {
        part.indices.insert(part.indices.end(), {base, base + i, base + i + 1});
    }
}

// Builders emit triangles in whatever order is convenient; for a convex solid every face
// plane has the interior point behind it, so this fixes the winding once.
void orient_outward(ConvexPart& part, const glm::vec3& interior) {
    // Writing the bound as t + 2 < size keeps an empty index list from wrapping below zero, as
    // size - 2 would.
    for (size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const glm::vec3& a = part.vertices[part.indices[t]].position;
        const glm::vec3& b = part.vertices[part.indices[t + 1]].position;
        const glm::vec3& c = part.vertices[part.indices[t + 2]].position;
        const glm::vec3 n = glm::cross(b - a, c - a);
        // The normal implied by the winding should point the same way as the line from the inner
        // point to the triangle's centre. Swapping two indices reverses the triangle and leaves
        // the stored vertex normals alone.
        if (glm::dot(n, (a + b + c) / 3.0f - interior) < 0.0f)
            std::swap(part.indices[t + 1], part.indices[t + 2]);
    }
}

ConvexPart finish(ConvexPart part, const glm::mat4& placement) {
    // Usable only for solids with the origin strictly inside. With the origin on a face, the sign
    // test for that face would come out near zero and decide nothing.
    orient_outward(part, glm::vec3(0.0f));
    transform_in_place(part, placement);
    return part;
}

glm::vec3 ring_point(float radius, float y, int i, int segments) {
    // The wrap makes i == segments give exactly the same floats as i == 0, so a closed ring has no
    // hairline gap. segments must not be zero; the builders clamp it to 3 or more first.
    const float a = kTau * float(i % segments) / float(segments);
    return {radius * std::cos(a), y, radius * std::sin(a)};
}

// Flat disc cap at height y as its own fan.
void add_disc(ConvexPart& part, float radius, float y, int segments, float normal_y,
              const glm::vec4& color) {
    // The cap gets its own rim vertices, since sharing those of the side would blend the flat
    // normal with the sideways one. There is no centre vertex: 8 segments make 6 triangles fanned
    // from the first rim point. Upper and lower caps come out wound alike, and orient_outward
    // turns the wrong one.
    const uint32_t base = uint32_t(part.vertices.size());
    for (int i = 0; i < segments; ++i)
        part.vertices.push_back({ring_point(radius, y, i, segments), {0, normal_y, 0}, color});
    for (int i = 1; i + 1 < segments; ++i)
        part.indices.insert(part.indices.end(), {base, base + uint32_t(i), base + uint32_t(i + 1)});
}

}  // namespace

ConvexPart make_box(const glm::vec3& h, const glm::mat4& placement, const glm::vec4& color) {
    ConvexPart part;
    part.vertices.reserve(24);
    part.indices.reserve(36);
    const glm::vec3 o(0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        // The two axes that span the face, in cyclic order: for axis 1 (y) they are 2 (z) and 0
        // (x).
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (float s : {-1.0f, 1.0f}) {
            glm::vec3 c[4];
            for (int k = 0; k < 4; ++k) {
                c[k][axis] = s * h[axis];
                // k runs round the face as (-,-), (+,-), (+,+), (-,+), the outline order
                // add_flat_face relies on.
                c[k][u] = (k == 1 || k == 2) ? h[u] : -h[u];
                c[k][v] = (k >= 2) ? h[v] : -h[v];
            }
            add_flat_face(part, {c[0], c[1], c[2], c[3]}, o, color);
        }
    }
    return finish(std::move(part), placement);
}

ConvexPart make_wedge(const glm::vec3& h, const glm::mat4& placement, const glm::vec4& color) {
    ConvexPart part;
    const glm::vec3 b0(-h.x, -h.y, -h.z), b1(h.x, -h.y, -h.z), b2(h.x, -h.y, h.z),
        b3(-h.x, -h.y, h.z), t0(-h.x, h.y, -h.z), t1(h.x, h.y, -h.z);
    // The centroid of the triangular cross-section is strictly inside.
    const glm::vec3 in(0.0f, -h.y / 3.0f, -h.z / 3.0f);
    // Each list walks the outline of one face; the direction does not matter, since the normal and
    // later the winding are checked against the inner point.
    add_flat_face(part, {b0, b1, b2, b3}, in, color);
    add_flat_face(part, {b0, b1, t1, t0}, in, color);
    add_flat_face(part, {t0, t1, b2, b3}, in, color);
    add_flat_face(part, {b0, t0, b3}, in, color);
    add_flat_face(part, {b1, t1, b2}, in, color);
    // finish() would not do here: the sloping face runs from the top back edge to the bottom front
    // edge and passes through the origin, so the test needs the centroid instead.
    orient_outward(part, in);
    transform_in_place(part, placement);
    return part;
}

ConvexPart make_cylinder(float radius, float half_height, int segments, const glm::mat4& placement,
                         const glm::vec4& color) {
    // Clamped before the sizes below are computed. Each segment needs two side vertices and one
    // per cap, hence 4; the 12 indices are an upper bound, as 8 segments use 48 for the side and
    // 36 for the caps, 84 of 96.
    segments = std::max(segments, 3);
    ConvexPart part;
    part.vertices.reserve(size_t(segments) * 4);
    part.indices.reserve(size_t(segments) * 12);
    for (int i = 0; i < segments; ++i) {
        const glm::vec3 p = ring_point(radius, 0.0f, i, segments);
        // The ring is taken at y = 0 so that normalising the point yields a purely sideways
        // normal. The radius must not be zero, or there is no direction to normalise.
        const glm::vec3 n = glm::normalize(p);
        part.vertices.push_back({p + glm::vec3(0, -half_height, 0), n, color});
        part.vertices.push_back({p + glm::vec3(0, half_height, 0), n, color});
    }
    for (int i = 0; i < segments; ++i) {
        const uint32_t b0 = uint32_t(2 * i), t0 = b0 + 1;
        // The last segment closes onto the first pair of vertices: with 8 segments, i = 7 joins
        // vertices 14 and 15 to 0 and 1.
        const uint32_t b1 = uint32_t(2 * ((i + 1) % segments)), t1 = b1 + 1;
        part.indices.insert(part.indices.end(), {b0, t0, b1, b1, t0, t1});
    }
    add_disc(part, radius, half_height, segments, 1.0f, color);
    add_disc(part, radius, -half_height, segments, -1.0f, color);
    return finish(std::move(part), placement);
}

ConvexPart make_cone(float radius, float half_height, int segments, const glm::mat4& placement,
                     const glm::vec4& color) {
    segments = std::max(segments, 3);
    ConvexPart part;
    const float height = 2.0f * half_height;
    auto side_normal = [&](float a) {
        // The slant goes inwards by radius while it rises by height, so (height, radius) is
        // perpendicular to it. With radius 1 and half_height 1 the normal at angle 0 is (2, 1, 0)
        // normalised, about (0.89, 0.45, 0).
        return glm::normalize(glm::vec3(height * std::cos(a), radius, height * std::sin(a)));
    };
    // The apex is duplicated per segment: a single apex normal would point straight up.
    for (int i = 0; i < segments; ++i) {
        const float a = kTau * float(i) / float(segments);
        // The apex copy for a segment takes the normal halfway between its two rim vertices, which
        // keeps the shading of that triangle symmetric.
        const float mid = kTau * (float(i) + 0.5f) / float(segments);
        part.vertices.push_back(
            {ring_point(radius, -half_height, i, segments), side_normal(a), color});
        part.vertices.push_back({{0, half_height, 0}, side_normal(mid), color});
    }
    for (int i = 0; i < segments; ++i) {
        const uint32_t b0 = uint32_t(2 * i), apex = b0 + 1;
        const uint32_t b1 = uint32_t(2 * ((i + 1) % segments));
        part.indices.insert(part.indices.end(), {b0, apex, b1});
    }
    add_disc(part, radius, -half_height, segments, -1.0f, color);
    return finish(std::move(part), placement);
}

ConvexPart make_sphere(float radius, int rings, int segments, const glm::mat4& placement,
                       const glm::vec4& color) {
    rings = std::max(rings, 2);
    segments = std::max(segments, 3);
    ConvexPart part;
    // Both sizes are exact. With 4 rings and 8 segments there are 3 inner circles, so 3 * 8 + 2 =
    // 26 vertices, and 48 indices at the poles plus 96 in the two bands make 144.
    part.vertices.reserve(size_t(rings - 1) * size_t(segments) + 2);
    part.indices.reserve(size_t(rings - 1) * size_t(segments) * 6);
    part.vertices.push_back({{0, radius, 0}, {0, 1, 0}, color});
    // The loop leaves out r = 0 and r = rings, where the circle shrinks to a point; each pole is
    // one vertex added separately.
    for (int r = 1; r < rings; ++r) {
        const float polar = kTau * 0.5f * float(r) / float(rings);
        const float y = std::cos(polar), s = std::sin(polar);
        for (int i = 0; i < segments; ++i) {
            const float a = kTau * float(i) / float(segments);
            const glm::vec3 n(s * std::cos(a), y, s * std::sin(a));
            part.vertices.push_back({n * radius, n, color});
        }
    }
    const uint32_t south = uint32_t(part.vertices.size());
    part.vertices.push_back({{0, -radius, 0}, {0, -1, 0}, color});

    // Vertex 0 is the north pole, so the circles start at 1: with 8 segments, ring_vertex(2, 0) is
    // 9. r must lie in 1 to rings - 1, while i may equal segments and wraps to the start.
    auto ring_vertex = [&](int r, int i) {
        return uint32_t(1 + (r - 1) * segments + (i % segments));
    };
    for (int i = 0; i < segments; ++i) {
        part.indices.insert(part.indices.end(), {0u, ring_vertex(1, i), ring_vertex(1, i + 1)});
        part.indices.insert(part.indices.end(),
                            {south, ring_vertex(rings - 1, i), ring_vertex(rings - 1, i + 1)});
    }
    // With rings == 2 this adds nothing, as both pole fans already meet at the single circle.
    for (int r = 1; r + 1 < rings; ++r) {
        for (int i = 0; i < segments; ++i) {
            const uint32_t a = ring_vertex(r, i), b = ring_vertex(r, i + 1);
            const uint32_t c = ring_vertex(r + 1, i), d = ring_vertex(r + 1, i + 1);
            part.indices.insert(part.indices.end(), {a, c, b, b, c, d});
        }
    }
    return finish(std::move(part), placement);
}

namespace {

// A triangle of indices into the point list, wound so that its normal faces out. Replaced faces
// are marked dead rather than erased, because the edge map refers to faces by their position in
// the vector.
struct HullFace {
    int a, b, c;
    glm::dvec3 n;  // unit, outward
    double d;      // plane: dot(n, p) == d
    bool alive = true;
};

// The three points must not lie on one line, since their cross product would then have no length
// to normalise.
HullFace hull_face(const std::vector<glm::dvec3>& p, int a, int b, int c) {
    HullFace f{a, b, c, glm::normalize(glm::cross(p[b] - p[a], p[c] - p[a])), 0};
    f.d = glm::dot(f.n, p[a]);
    return f;
}

// Incremental hull: each point outside the current hull replaces the faces it sees with a fan
// from their horizon. Small inputs (a few hundred points) are all we build.
std::vector<HullFace> convex_hull(const std::vector<glm::dvec3>& p) {
    const int n = int(p.size());
    if (n < 4) return {};
    // The inverted start values let the first point replace both corners. The box diagonal then
    // scales the tolerance: a cube with sides of 1 has a diagonal of 1.73 and so an eps near
    // 1.7e-5, while the small constant keeps eps above zero when all points coincide.
    glm::dvec3 lo(1e300), hi(-1e300);
    for (const auto& q : p)
        lo = glm::min(lo, q), hi = glm::max(hi, q);
    // Float input: points this close to a plane are on it, which keeps rounding from making
    // slivers.
    const double eps = 1e-9 + 1e-5 * glm::length(hi - lo);

    // A first tetrahedron from far-apart points.
    int i0 = 0;
    for (int i = 1; i < n; ++i)
        if (p[i].x < p[i0].x) i0 = i;
    // Returns the point with the largest distance, or -1 when none exceeds eps. Used in turn for
    // the distance to a point, a line and a plane, so -1 means the input is a single spot, a line
    // or flat, and the hull is empty.
    auto farthest = [&](auto&& dist) {
        int best = -1;
        double bd = eps;
        for (int i = 0; i < n; ++i)
            if (double dd = dist(p[i]); dd > bd) bd = dd, best = i;
        return best;
    };
    const int i1 = farthest([&](const glm::dvec3& q) { return glm::length(q - p[i0]); });
    if (i1 < 0) return {};
    const glm::dvec3 axis = glm::normalize(p[i1] - p[i0]);
    // Removing the part of r that runs along the axis leaves the perpendicular offset, whose
    // length is the distance to the line.
    const int i2 = farthest([&](const glm::dvec3& q) {
        const glm::dvec3 r = q - p[i0];
        return glm::length(r - axis * glm::dot(r, axis));
    });
    if (i2 < 0) return {};
    const glm::dvec3 pn = glm::normalize(glm::cross(p[i1] - p[i0], p[i2] - p[i0]));
    const int i3 = farthest([&](const glm::dvec3& q) { return std::abs(glm::dot(q - p[i0], pn)); });
    if (i3 < 0) return {};

    // The centre of the first tetrahedron lies strictly inside it. It is needed only to orient
    // these four faces; later ones inherit their direction from the faces they replace.
    const glm::dvec3 inside = (p[i0] + p[i1] + p[i2] + p[i3]) / 4.0;
    std::vector<HullFace> faces;
    auto add = [&](int a, int b, int c) {
        HullFace f = hull_face(p, a, b, c);
        if (glm::dot(f.n, inside) > f.d) f = hull_face(p, a, c, b);
        faces.push_back(f);
    };
    add(i0, i1, i2);
    add(i0, i1, i3);
    add(i0, i2, i3);
    add(i1, i2, i3);

    std::vector<char> visible;
    std::vector<std::pair<int, int>> horizon;
    // Directed edge -> the live face that has it.
    std::map<std::pair<int, int>, int> owner;
    // On a closed surface with consistent winding, two neighbours run along their shared edge in
    // opposite directions. A directed edge therefore names one face, and the reversed edge finds
    // the face across it.
    auto own = [&](int f) {
        const HullFace& h = faces[size_t(f)];
        owner[{h.a, h.b}] = f;
        owner[{h.b, h.c}] = f;
        owner[{h.c, h.a}] = f;
    };
    for (int f = 0; f < 4; ++f)
        own(f);

    // Points inside the current hull, or within eps of it, see no face and are dropped, which also
    // disposes of duplicates.
    for (int i = 0; i < n; ++i) {
        if (i == i0 || i == i1 || i == i2 || i == i3) continue;
        visible.assign(faces.size(), 0);
        bool any = false;
        for (size_t f = 0; f < faces.size(); ++f)
            if (faces[f].alive && glm::dot(faces[f].n, p[i]) - faces[f].d > eps)
                visible[f] = 1, any = true;
        if (!any) continue;
        horizon.clear();
        // An edge is on the horizon when its own face is visible and the one across it is not.
        // This has to finish before the removal below, which takes the visible faces out of the
        // map. The edge keeps the direction it had in the visible face.
        for (size_t f = 0; f < faces.size(); ++f) {
            if (!visible[f]) continue;
            const HullFace& h = faces[f];
            for (auto [u, v] : {std::pair{h.a, h.b}, std::pair{h.b, h.c}, std::pair{h.c, h.a}}) {
                auto it = owner.find({v, u});
                if (it != owner.end() && !visible[size_t(it->second)]) horizon.push_back({u, v});
            }
        }
        for (size_t f = 0; f < visible.size(); ++f) {
            if (!visible[f]) continue;
            HullFace& h = faces[f];
            h.alive = false;
            for (auto e : {std::pair{h.a, h.b}, std::pair{h.b, h.c}, std::pair{h.c, h.a}}) {
                // The entry goes only if this face still holds it, so that no other face loses its
                // edge.
                auto it = owner.find(e);
                if (it != owner.end() && it->second == int(f)) owner.erase(it);
            }
        }
        for (auto [u, v] : horizon) {
            // Going along (u, v) as the removed face did and then to the new point gives an
            // outward normal without another check. The new face also takes over the map entry for
            // (u, v), which keeps the surface closed for the next point.
            faces.push_back(hull_face(p, u, v, i));
            own(int(faces.size()) - 1);
        }
    }
    std::vector<HullFace> out;
    for (const HullFace& f : faces)
        if (f.alive) out.push_back(f);
    return out;
}

}  // namespace

ConvexPart make_hull(const std::vector<glm::vec3>& points, float crease_degrees,
                     const glm::mat4& placement, const glm::vec4& color) {
    // Worked out in double so that the plane tests have room below eps. The order is kept, so a
    // hull index also selects the original float point when vertices are written.
    std::vector<glm::dvec3> p(points.begin(), points.end());
    const std::vector<HullFace> faces = convex_hull(p);
    ConvexPart part;
    if (faces.empty()) return part;
    // Faces around each point, for the smoothed normals.
    std::vector<std::vector<int>> around(p.size());
    // Points that ended up inside the hull keep an empty list and never reach the output.
    for (size_t f = 0; f < faces.size(); ++f)
        for (int v : {faces[f].a, faces[f].b, faces[f].c})
            around[size_t(v)].push_back(int(f));
    // Comparing cosines saves an acos per pair; a smaller angle has a larger cosine. At 60 degrees
    // the limit is 0.5, so the sides of a plain box, with a dot product of 0, are not blended.
    const double cos_crease = std::cos(double(crease_degrees) * kTau / 360.0);
    // One output vertex per (point, normal): corners whose normals agree share it.
    std::map<std::pair<int, std::array<int, 3>>, uint32_t> made;
    for (const HullFace& f : faces) {
        for (int v : {f.a, f.b, f.c}) {
            glm::dvec3 sum(0.0);
            for (int g : around[size_t(v)]) {
                const HullFace& h = faces[size_t(g)];
                // The comparison is with f itself, so one point can get several normals, one for
                // each group of faces that agree. It covers the faces around the point, not just
                // those sharing an edge with f.
                if (glm::dot(h.n, f.n) < cos_crease) continue;
                // Weight by the face's angle at this corner, so thin slivers count little.
                const int o1 = h.a == v ? h.b : h.b == v ? h.c : h.a;
                // o1 and o2 are the corners of h after and before v.
                const int o2 = h.a == v ? h.c : h.b == v ? h.a : h.b;
                const glm::dvec3 e1 = glm::normalize(p[size_t(o1)] - p[size_t(v)]);
                const glm::dvec3 e2 = glm::normalize(p[size_t(o2)] - p[size_t(v)]);
                // A square side split along its diagonal adds 45 + 45 degrees at a cut corner and
                // 90 at an uncut one, so the split does not tilt the result. The clamp stops
                // rounding from pushing the cosine past 1, where acos gives NaN.
                sum += h.n * std::acos(std::clamp(glm::dot(e1, e2), -1.0, 1.0));
            }
            // The sum can stay empty: with a crease of 0 the limit is 1, and rounding may leave
            // even the face's own dot product just below it. The flat normal then stands in.
            const glm::vec3 normal =
                glm::length(sum) > 1e-12 ? glm::vec3(glm::normalize(sum)) : glm::vec3(f.n);
            // Rounding to steps of 1e-4 hides the last-digit differences that come from summing in
            // another order: 0.70711 becomes 7071. Two close normals that still round apart cost
            // only an extra vertex.
            const std::array<int, 3> key{int(std::lround(normal.x * 1e4)),
                                         int(std::lround(normal.y * 1e4)),
                                         int(std::lround(normal.z * 1e4))};
            // The vertex count is read before the push, so it is the index the new vertex will
            // get; a repeated key returns the earlier index.
            auto [it, fresh] = made.try_emplace({v, key}, uint32_t(part.vertices.size()));
            if (fresh) part.vertices.push_back({points[size_t(v)], normal, color});
            part.indices.push_back(it->second);
        }
    }
    transform_in_place(part, placement);
    return part;
}

ConvexPart make_rounded_box(const glm::vec3& h, float radius, int steps, const glm::mat4& placement,
                            const glm::vec4& color) {
    // With h = (1, 2, 3) a radius of 5 becomes 1, leaving inner = (0, 1, 2). Where inner is 0,
    // corners coincide and the hull drops the repeated points.
    radius = std::clamp(radius, 0.0f, std::min({h.x, h.y, h.z}));
    steps = std::max(steps, 1);
    const glm::vec3 inner = h - glm::vec3(radius);
    std::vector<glm::vec3> pts;
    // Each corner carries one eighth of a sphere; the hull spans the flat faces between them.
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (int sz : {-1, 1}) {
                const glm::vec3 c = inner * glm::vec3(sx, sy, sz);
                // With 4 steps a corner yields 1 pole point and 4 arcs of 5, which is 21, or 168
                // for the box. d covers the positive octant and the signs mirror it into the other
                // corners.
                for (int i = 0; i <= steps; ++i) {
                    const float polar = 0.25f * kTau * float(i) / float(steps);
                    const int around = i == 0 ? 0 : steps;  // the pole is one point
                    for (int j = 0; j <= around; ++j) {
                        const float az = 0.25f * kTau * float(j) / float(steps);
                        const glm::vec3 d(std::sin(polar) * std::cos(az), std::cos(polar),
                                          std::sin(polar) * std::sin(az));
                        pts.push_back(c + radius * d * glm::vec3(sx, sy, sz));
                    }
                }
            }
    // One step already leaves only 45 degrees between a side and its cut edge, so 60 smooths the
    // rounding, while sides that meet at 90 with radius 0 stay sharp.
    return make_hull(pts, 60.0f, placement, color);
}

ConvexPart make_bevel_box(const glm::vec3& h, float bevel, const glm::mat4& placement,
                          const glm::vec4& color) {
    bevel = std::clamp(bevel, 0.0f, std::min({h.x, h.y, h.z}));
    std::vector<glm::vec3> pts;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (int sz : {-1, 1}) {
                const glm::vec3 s(sx, sy, sz);
                // Each corner moves back along two axes at a time: one point per face it touches.
                for (int axis = 0; axis < 3; ++axis) {
                    // For h = (1, 1, 1) and a bevel of 0.1, axis 0 gives (1, 0.9, 0.9), which
                    // still lies on the x side. The box has 24 such points.
                    glm::vec3 q = h;
                    q[(axis + 1) % 3] -= bevel;
                    q[(axis + 2) % 3] -= bevel;
                    pts.push_back(q * s);
                }
            }
    // Cut edges lean 45 degrees from the sides and the corner triangles about 35 from the cut
    // edges, both above 20, so only triangles of one flat face share normals.
    return make_hull(pts, 20.0f, placement, color);
}

ConvexPart make_capsule(float radius, float half_height, int rings, int segments,
                        const glm::mat4& placement, const glm::vec4& color) {
    rings = std::max(rings, 1);
    segments = std::max(segments, 3);
    std::vector<glm::vec3> pts;
    for (float side : {-1.0f, 1.0f}) {
        // The tip is added once, because a ring there would have no radius. half_height covers the
        // straight part alone: radius 0.5 and half_height 1 give a total height of 3.
        pts.push_back({0, side * (half_height + radius), 0});
        for (int r = 0; r < rings; ++r) {
            const float polar = 0.25f * kTau * float(r) / float(rings);  // 0: the rim
            for (int i = 0; i < segments; ++i)
                pts.push_back(ring_point(radius * std::cos(polar),
                                         side * (half_height + radius * std::sin(polar)), i,
                                         segments));
        }
    }
    // The straight wall needs no points of its own, as the hull joins the two rims. With 8
    // segments its facets meet at 45 degrees and are smoothed.
    return make_hull(pts, 60.0f, placement, color);
}

ConvexPart make_lathe(const std::vector<glm::vec2>& profile, int segments,
                      const glm::mat4& placement, const glm::vec4& color) {
    segments = std::max(segments, 3);
    std::vector<glm::vec3> pts;
    for (const glm::vec2& q : profile) {
        // Radii at or below this limit, negative ones included, become one point on the axis
        // instead of a ring of near duplicates.
        if (q.x <= 1e-6f) {
            pts.push_back({0, q.y, 0});
            continue;
        }
        for (int i = 0; i < segments; ++i)
            pts.push_back(ring_point(q.x, q.y, i, segments));
    }
    // Seven segments put the facets of a straight wall 51.4 degrees apart, just over the limit, so
    // they show as flat strips; eight put them 45 apart and look round.
    return make_hull(pts, 50.0f, placement, color);
}

ConvexPart make_torus_segment(float major, float minor, float from, float to, int tube_segments,
                              const glm::mat4& placement, const glm::vec4& color) {
    tube_segments = std::max(tube_segments, 3);
    std::vector<glm::vec3> pts;
    for (float a : {from, to}) {
        const glm::vec3 out(std::cos(a), 0, std::sin(a));
        for (int i = 0; i < tube_segments; ++i) {
            const float t = kTau * float(i) / float(tube_segments);
            // A circle standing upright in the plane of out and Y: major 2 and minor 0.5 reach
            // from 1.5 to 2.5 off the axis. Equal from and to put all points in one plane, and the
            // part comes out empty.
            pts.push_back(out * (major + minor * std::cos(t)) +
                          glm::vec3(0, minor * std::sin(t), 0));
        }
    }
    // The hull runs straight between the two circles, so a wide span cuts the curve: over 60
    // degrees the outer side at mid-span lies at 0.87 of the outer radius.
    return make_hull(pts, 50.0f, placement, color);
}

}  // namespace gh
