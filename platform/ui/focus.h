#pragma once
// Keyboard focus: Tab and the arrow keys move a visible focus between the controls of the
// topmost panel or dialog, Return presses the focused control. The scope is the topmost shown
// element that holds the game back: an image with a backdrop (a panel) or a full-screen element
// that takes presses (a dialog layer); without one, every shown control. When the scope changes
// the focus starts on its main control, the largest one (ties: the first in the tree). The
// focus shows as a highlight over the control once a focus key has been pressed, and hides
// again at the next pointer press. On a slider, left and right move its value instead.
#include <vector>

#include "platform/engine/scene.h"
#include "platform/ui/ui.h"

namespace gh {

class FocusSystem : public SceneSystem {
  public:
    static constexpr const char* kHighlightName = "FocusHighlight";

    explicit FocusSystem(Scene& scene) : scene_(scene) {}
    int order() const override { return -110; }  // before the UI's pointer routing
    bool pointer(const InputEvent& e) override;
    void late() override;  // a focus whose control or scope went away stops showing

    // The focus scope now (nullptr: the whole UI) and its focusable controls in tree order.
    SceneObject* scope() const;
    std::vector<Selectable*> controls() const;
    // The focused control, once a focus key has been pressed in this scope; else nullptr.
    Selectable* focused() const;

  private:
    void focus(Selectable* s);
    void move(Vec2 direction);
    void next();

    Scene& scene_;
    Ref<Selectable> focused_;
    Ref<SceneObject> scope_;
    bool scope_known_ = false;
    Ref<SceneObject> highlight_;
};

}  // namespace gh
