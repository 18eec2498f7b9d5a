#pragma once
// Pointer presses on scene objects (down, drag, up hooks on the pressed collider): a press picks
// the nearest solid collider under the pointer through the main camera (triggers are see-through,
// so a drop zone never hides what lies below it).
#include "platform/engine/scene.h"

namespace gh {

class PointerRouter : public SceneSystem {
  public:
    explicit PointerRouter(Scene& scene) : scene_(scene) {}

    int order() const override { return 0; }
    // Down on an object: on_pointer_down. Up: on_pointer_up on the object first pressed.
    bool pointer(const InputEvent& e) override;
    // Every frame after the press frame while the pointer stays held: on_pointer_drag. A press
    // whose release never reached us (taken by an earlier system) ends with on_pointer_up.
    void pointer_frame() override;

    SceneObject* pressed() const { return pressed_.get(); }

  private:
    using Hook = void (Component::*)();
    void send(Hook hook);
    void clear();

    Scene& scene_;
    Ref<SceneObject> pressed_;       // the collider's object
    Ref<SceneObject> pressed_body_;  // its rigid body's object, when that is another one
    long press_frame_ = -1;
};

}  // namespace gh
