#pragma once
// The program: options, the engine and its backends, the scenes, and what a run does (frames, a
// script, a replay, or play). The face it runs on owns the frame clock, the devices and the
// drawing. Tests drive the same class in-process.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_line.h"
#include "app/driver.h"
#include "app/face.h"
#include "app/frame_stats.h"
#include "app/replay.h"
#include "app/script.h"
#include "platform/engine/engine.h"
#include "platform/net/http.h"

namespace gh {
class Storage;
class Prefs;
}  // namespace gh

class GameApp {
  public:
    static constexpr double kFrame = 1.0 / 60.0;

    // Sets up storage, services, the face and the first scene. Throws std::runtime_error with a
    // message the player can act on (a data folder that cannot be made, broken content, a
    // replay that cannot be read, no window). Without a face it runs headless.
    explicit GameApp(const AppOptions& options, std::unique_ptr<Face> face = nullptr);
    ~GameApp();

    gh::Engine& engine() { return *engine_; }
    gh::Prefs& prefs() { return *prefs_; }
    Face& face() { return *face_; }
    const FrameStats& stats() const { return stats_; }
    // The same frames less what the face waited to keep its frame cap: the frame's own work.
    const FrameStats& work_stats() const { return work_stats_; }
    const std::filesystem::path& data_dir() const;

    // One frame: the face's input (or the replay's next frame), the engine, the drawing.
    void frame();
    void frames(long n);
    // False when the game is paused and the wait could never end.
    bool wait(double game_seconds);

    // Runs the whole program as the options ask; returns the exit code.
    int run(std::ostream& out, std::ostream& err);
    // Runs the rest of the replay; false when the player quit first.
    bool run_replay();
    bool replaying() const { return replay_ && replay_at_ < replay_->steps.size(); }
    bool quit_requested() const { return quit_; }
    // An input event as if it came from the face: recorded when recording.
    void push(const gh::InputEvent& e);
    // What scripts, tests and tools do to the game and ask of it.
    Driver& driver() { return driver_; }
    const Driver& driver() const { return driver_; }

  private:
    int run_body(std::ostream& out, std::ostream& err);
    void prepare_replay_dir();
    void set_paused(bool paused);
    void step(double dt);
    bool replay_frame();
    FrameFacts facts() const;
    void wait_for_main_scene();

    AppOptions options_;
    std::unique_ptr<Face> face_;
    std::unique_ptr<gh::Engine> engine_;
    std::shared_ptr<gh::Storage> storage_;
    std::shared_ptr<gh::Prefs> prefs_;
    std::optional<Replay> replay_;
    size_t replay_at_ = 0;
    std::optional<ReplayWriter> recorder_;
    std::optional<std::filesystem::path> temp_dir_;  // a replay's own data folder
    gh::Vec2 recorded_size_{0};
    bool paused_ = false;
    bool quit_ = false;
    FrameStats stats_;
    FrameStats work_stats_;
    double waited_ = 0;  // seconds the face has waited to keep its frame cap
    std::chrono::steady_clock::time_point last_start_{};
    double last_work_ = 0;
    Driver driver_{*this};
};
