#pragma once
#include "platform/engine/engine.h"

inline constexpr const char* kLoadingScene = "Loading";

// A title, a progress bar and its percentage, and the LoadingManager that loads the main scene.
void build_loading_scene(gh::Scene& scene);
void register_loading_scene(gh::Engine& engine);
