#pragma once
// The face without a window.
#include <chrono>

#include "app/face.h"

// Fixed 1/60 s frames. In real time it waits out each frame's remainder (play without a
// window); otherwise it runs as fast as it can (tests, scripts, benchmarks).
class HeadlessFace : public Face {
  public:
    static constexpr double kFrame = 1.0 / 60.0;
    explicit HeadlessFace(bool real_time = false) : real_time_(real_time) {}

    bool headless() const override { return true; }
    void attach(gh::Engine& engine) override;
    void poll(FaceInput&) override {}
    double clock() override;
    void present(const gh::Scene* scene, const FrameFacts*) override;
    gh::Vec2 screen_size() const override { return {1280, 720}; }
    bool screenshot(const std::filesystem::path&, std::string& error) override;

    void set_real_time(bool on) { real_time_ = on; }
    bool pace_in_real_time() override {
        real_time_ = true;
        return true;
    }
    size_t last_draw_count() const { return last_draws_; }

  private:
    bool real_time_;
    bool started_ = false;
    std::chrono::steady_clock::time_point next_;
    size_t last_draws_ = 0;
};
