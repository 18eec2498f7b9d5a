/*
 * Runs the loading screen as one sequence, started by the name the constructor registers. After a
 * second it begins a background load with activation held back, then copies the progress to bar
 * and label frame by frame. At 0.9 it lets the new scene take over.
 */
#include "game/loading/loading_manager.h"

#include <string>

float LoadingManager::LOAD_READY_PERCENTAGE = 0;

LoadingManager::LoadingManager() {
    register_sequence("LoadGame", &LoadingManager::LoadGame);
}

void LoadingManager::awake() {
    start_sequence("LoadGame");
}

void LoadingManager::remap(const gh::CloneMap& m) {
    m.fix(loading);
    m.fix(percent);
}

void LoadingManager::show(float progress) {
    // Float arithmetic, so a load held at 0.9 reads 90 and not 89.
    percentageInt = int32_t(progress * 100.0f);
    if (percent) percent->text = std::to_string(percentageInt) + "%";
    if (loading) loading->set_fill_amount(progress);
}

gh::Seq LoadingManager::LoadGame() {
    co_await gh::wait(1);
    sceneOp = engine().load_scene_async(kNextScene);
    sceneOp->allow_activation = false;
    if (loading) loading->set_fill_amount(sceneOp->progress());
    while (!sceneOp->done()) {
        const float progress = sceneOp->progress();
        if (loading) loading->set_fill_amount(progress);
        // The label shows the percentage of the frame before.
        if (percent) percent->text = std::to_string(percentageInt) + "%";
        percentageInt = int32_t(progress * 100.0f);
        if (progress >= 0.9f) {
            // Brings the label up to date before the switch: if progress goes from 0.5 to 0.9, the
            // lines above still write 50%, and this writes 90%.
            show(progress);
            sceneOp->allow_activation = true;
        }
        co_await gh::next_frame();
    }
}
