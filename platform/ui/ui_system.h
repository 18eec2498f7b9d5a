#pragma once
// Pointer routing for the UI: sees pointer events before the 3D pointer router, so a press on
// a panel never reaches the objects behind it.
#include <vector>

#include "platform/engine/scene.h"
#include "platform/ui/ui.h"

namespace gh {

class UiSystem : public SceneSystem {
  public:
    explicit UiSystem(Scene& scene) : scene_(scene) {}
    int order() const override { return -100; }
    bool pointer(const InputEvent& e) override;

    // Shown UI objects in draw order (first drawn first; the last one is on top): canvases by
    // sort order, then each tree depth first with parents before their children.
    std::vector<SceneObject*> shown_ui() const;
    // The topmost shown object under `p` that takes pointer events, or nullptr.
    SceneObject* hit_test(Vec2 p) const;
    // The control a press at `p` would go to (interactable or not), or nullptr.
    Selectable* control_at(Vec2 p) const;
    // The control held down right now, if any.
    Selectable* pressed() const { return pressed_.get(); }
    // True from a press the UI took until its release.
    bool pointer_captured() const { return captured_; }

  private:
    void release();

    Scene& scene_;
    Ref<Selectable> pressed_;
    bool captured_ = false;
};

// Whether an object takes pointer events by itself (before looking at its parents).
bool is_raycast_target(const SceneObject& o);

}  // namespace gh
