#pragma once
// Small makers the main scene's builders share: meshes and materials, static boxes, UI rectangles,
// labels, buttons and panels.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/mesh/mesh.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace scene_kit {

using gh::Color;
using gh::SceneObject;
using gh::Vec2;
using gh::Vec3;

std::shared_ptr<const gh::Mesh> single(gh::ConvexPart p);
gh::MeshRenderer& render(SceneObject& o, std::shared_ptr<const gh::Mesh> mesh,
                         std::vector<gh::MaterialPtr> mats);
gh::MaterialPtr material(const std::string& name, Color c);
// A static box: visible when `mat` is given, solid unless `trigger`.
SceneObject& box(gh::Scene& s, SceneObject* parent, const std::string& name, Vec3 center, Vec3 half,
                 gh::MaterialPtr mat, const std::string& tag = "Untagged", bool trigger = false);
gh::Quat look_rotation(Vec3 forward);
// A flat rectangle from `corner` along `u` and `v`, facing u x v, cut into `nu` x `nv` cells
// whose corners take `color_at(corner point)`: for floors and walls with soft gradients. Drawn
// only: it is not closed, so it never becomes a collider.
gh::ConvexPart gradient_plane(Vec3 corner, Vec3 u, Vec3 v, int nu, int nv,
                              const std::function<Color(Vec3)>& color_at);
gh::MeshCollider::Parts hulls(const gh::Mesh& m);

SceneObject& ui(gh::Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor,
                Vec2 offset, Vec2 size, Vec2 pivot = Vec2(0.5f));
gh::Image& image(SceneObject& o, const std::string& sprite, Color c = Color(1));
gh::Label& label(gh::Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor,
                 Vec2 offset, Vec2 size, const std::string& text, float font = 28);
gh::Button& button(gh::Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor,
                   Vec2 offset, Vec2 size, const std::string& sprite,
                   const std::string& caption = {});
// The dimming behind a panel that opens over the game (the dialog layer has its own).
inline const gh::Color kPanelBackdrop{0, 0, 0, 0.45f};

// A hidden panel with its backdrop.
SceneObject& panel(gh::Scene& s, SceneObject* parent, const std::string& name, Vec2 size,
                   Color c = Color(0.12f, 0.14f, 0.2f, 1.0f));

// A click handler that calls `fn` on `target` while it exists.
template <class T>
std::function<void()> call(gh::Ref<T> target, void (T::*fn)()) {
    return [target, fn] {
        if (auto* t = target.get()) (t->*fn)();
    };
}

}  // namespace scene_kit
