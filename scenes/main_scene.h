#pragma once
#include <memory>

#include "platform/engine/engine.h"
#include "scenes/content.h"

inline constexpr const char* kMainScene = "Grindhall 1";

void build_main_scene(gh::Scene& scene, const Content& content);
// Registers the game's scenes with the engine, built from `content`.
void register_scenes(gh::Engine& engine, std::shared_ptr<const Content> content);
