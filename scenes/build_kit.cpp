/*
 * Builds the recurring pieces of a scene, both 3D and UI, from a few arguments each, and keeps no
 * state between calls. A box goes through `single` and `render` to become a drawn mesh, while
 * labels, buttons and panels get their rectangle from `ui` and add components to it. Makers of
 * objects and components return references, so a caller can adjust the result or parent more under
 * it.
 */
#include "scenes/build_kit.h"

#include "platform/mesh/primitives.h"
#include "platform/slicer/hull_points.h"

namespace scene_kit {

using namespace gh;

std::shared_ptr<const Mesh> single(ConvexPart p) {
    auto m = std::make_shared<Mesh>();
    m->parts.push_back(std::move(p));
    return m;
}

MeshRenderer& render(SceneObject& o, std::shared_ptr<const Mesh> mesh,
                     std::vector<MaterialPtr> mats) {
    auto& r = o.add<MeshRenderer>();
    r.mesh = std::move(mesh);
    r.set_shared_materials(std::move(mats));
    return r;
}

MaterialPtr material(const std::string& name, Color c) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->color = c;
    return m;
}

// `half` holds half extents, as `make_box` takes them, while the collider wants the full size: a
// half of (1, 2, 3) gives a collider of (2, 4, 6). Without `mat` only the collider is made.
SceneObject& box(Scene& s, SceneObject* parent, const std::string& name, Vec3 center, Vec3 half,
                 MaterialPtr mat, const std::string& tag, bool trigger) {
    SceneObject& o = s.create(name, parent);
    o.set_local_position(center);
    o.set_tag(tag);
    auto& c = o.add<BoxCollider>();
    c.set_size(half * 2.0f);
    c.set_trigger(trigger);
    if (mat) render(o, single(make_box(half, Mat4(1), Color(1))), {mat});
    return o;
}

// `forward` must not be zero, since it is normalised, nor point straight up or down, where it
// gives no sideways axis against the fixed up vector.
Quat look_rotation(Vec3 forward) {
    return glm::quatLookAtLH(glm::normalize(forward), Vec3(0, 1, 0));
}

ConvexPart gradient_plane(Vec3 corner, Vec3 u, Vec3 v, int nu, int nv,
                          const std::function<Color(Vec3)>& color_at) {
    ConvexPart p;
    // At least one cell each way keeps the divisions below from dividing by zero.
    nu = std::max(1, nu);
    nv = std::max(1, nv);
    const Vec3 n = glm::normalize(glm::cross(u, v));
    for (int j = 0; j <= nv; ++j)
        for (int i = 0; i <= nu; ++i) {
            const Vec3 at = corner + u * (float(i) / float(nu)) + v * (float(j) / float(nv));
            p.vertices.push_back({at, n, color_at(at)});
        }
    // Matches the push order above, row by row with nu + 1 points a row: for nu = 2, corner (1, 1)
    // is vertex 1 * 3 + 1 = 4.
    auto id = [nu](int i, int j) { return uint32_t(j * (nu + 1) + i); };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            for (uint32_t k : {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j), id(i + 1, j + 1),
                               id(i, j + 1)})
                p.indices.push_back(k);
    return p;
}

// One hull per convex part, so a hollow or bent mesh keeps its shape instead of being wrapped in a
// single hull.
MeshCollider::Parts hulls(const Mesh& m) {
    MeshCollider::Parts parts;
    for (const auto& p : m.parts)
        parts.push_back(hull_points(p, 32));
    return parts;
}

SceneObject& ui(Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 offset,
                Vec2 size, Vec2 pivot) {
    SceneObject& o = s.create(name, parent);
    auto& r = o.add<UiRect>();
    r.anchor = anchor;
    r.anchor_max = anchor;
    r.pivot = pivot;
    r.offset = offset;
    r.size = size;
    return o;
}

Image& image(SceneObject& o, const std::string& sprite, Color c) {
    auto& i = o.add<Image>();
    i.sprite = sprite;
    i.color = c;
    return i;
}

Label& label(Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 offset,
             Vec2 size, const std::string& text, float font) {
    SceneObject& o = ui(s, parent, name, anchor, offset, size);
    auto& l = o.add<Label>();
    l.text = text;
    l.font_size = font;
    return l;
}

Button& button(Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 offset,
               Vec2 size, const std::string& sprite, const std::string& caption) {
    SceneObject& o = ui(s, parent, name, anchor, offset, size);
    image(o, sprite);
    auto& b = o.add<Button>();
    // The image has to be on the object before this reference to it is taken.
    b.target_graphic = o.get_ref<Image>();
    if (!caption.empty()) label(s, &o, name + "_Text", Vec2(0.5f), Vec2(0), size, caption, 24);
    return b;
}

SceneObject& panel(Scene& s, SceneObject* parent, const std::string& name, Vec2 size, Color c) {
    SceneObject& o = ui(s, parent, name, Vec2(0.5f), Vec2(0), size);
    image(o, "panel", c);
    o.set_active(false);
    return o;
}

}  // namespace scene_kit
