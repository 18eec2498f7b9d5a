#pragma once
// A headless face with a 1280x720 screen, so a headless game lays its UI out as that window does.
#include "app/headless_face.h"

class ScreenFace : public HeadlessFace {
  public:
    gh::Vec2 screen_size() const override { return {1280, 720}; }
    void attach(gh::Engine& e) override {
        HeadlessFace::attach(e);
        e.set_screen_size({1280, 720});
    }
};
