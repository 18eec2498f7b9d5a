#pragma once
#include <cstdint>
#include <memory>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

// The loading scene's one component: a second's wait, then the main scene loads in the
// background while the bar and the percentage follow it; the switch is held until the load has
// done its part.
class LoadingManager : public gh::Behaviour<LoadingManager> {
  public:
    static constexpr const char* kNextScene = "Grindhall 1";

    std::shared_ptr<gh::SceneLoad> sceneOp;
    static float LOAD_READY_PERCENTAGE;
    gh::Ref<gh::Image> loading;
    gh::Ref<gh::Label> percent;
    int32_t percentageInt = 0;

    LoadingManager();
    void awake() override;
    gh::Seq LoadGame();
    void remap(const gh::CloneMap& m) override;

  private:
    void show(float progress);
};
