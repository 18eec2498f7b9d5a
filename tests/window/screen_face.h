#pragma once
// A headless face with a screen of a given size (1280x720 unless told), so a headless game lays
// its UI and camera out as a window of that size does.
#include "app/headless_face.h"

class SizedFace : public HeadlessFace {
  public:
    explicit SizedFace(gh::Vec2 size = {1280, 720}) : size_(size) {}
    gh::Vec2 screen_size() const override { return size_; }
    void attach(gh::Engine& e) override {
        HeadlessFace::attach(e);
        e.set_screen_size(size_);
    }

  private:
    gh::Vec2 size_;
};

// The 1280x720 window the looks tests judge.
class ScreenFace : public SizedFace {};
