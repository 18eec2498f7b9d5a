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

struct AppOptions {
    bool headless = true;
    bool fullscreen = false;
    std::optional<std::filesystem::path> data_dir;
    uint64_t seed = 1;
    std::optional<long> frames;
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> screenshot;  // written after the frames or the script
    std::optional<std::filesystem::path> record;
    std::optional<std::filesystem::path> replay;
    bool stats = false;  // frame-time percentiles at exit
    bool echo_log = false;
    bool loading_scene = false;           // start in the loading scene rather than the main scene
    std::optional<std::string> time_url;  // over the settings file and the content's default
    gh::HttpOptions http;                 // time-outs, size limit and authorities of web requests
};

// Whether this process can open a window: a display is named in the environment.
bool display_available();

// Parses the command line. Returns the exit code to leave with (0 for --help / --version, 2 for a
// bad command line) or nullopt to go on and run.
std::optional<int> parse_command_line(int argc, char** argv, AppOptions& out, std::ostream& msg,
                                      std::ostream& err);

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
    const std::filesystem::path& data_dir() const;

    // One frame: the face's input (or the replay's next frame), the engine, the drawing.
    void frame();
    void frames(long n);
    // False when the game is paused and the wait could never end.
    bool wait(double game_seconds);

    // Runs the whole program as the options ask; returns the exit code.
    int run(std::ostream& out, std::ostream& err);
    // Runs script commands; throws ScriptError for a command that cannot be carried out.
    bool run_script(const std::vector<ScriptCommand>& commands, std::ostream& out);
    // Runs the rest of the replay; false when the player quit first.
    bool run_replay();
    bool replaying() const { return replay_ && replay_at_ < replay_->steps.size(); }
    bool quit_requested() const { return quit_; }

    // Input through the real path: the events wait in the queue for the next frame.
    void click(const std::string& control, int line = 0);
    void key(const std::string& name);
    void press(const std::string& target, int line = 0);
    void move(const std::string& target, int line = 0);
    void release();

    // An input event as if it came from the face: recorded when recording.
    void push(const gh::InputEvent& e);

    gh::Vec2 target_pixel(const std::string& target, int line = 0);
    nlohmann::ordered_json dump() const;

  private:
    int run_body(std::ostream& out, std::ostream& err);
    void prepare_replay_dir();
    void set_paused(bool paused);
    void step(double dt);
    bool replay_frame();
    FrameFacts facts() const;
    void wait_for_main_scene();
    void write_screenshot(const std::filesystem::path& file, int line);

    AppOptions options_;
    std::unique_ptr<Face> face_;
    std::unique_ptr<gh::Engine> engine_;
    std::shared_ptr<gh::Storage> storage_;
    std::shared_ptr<gh::Prefs> prefs_;
    std::optional<Replay> replay_;
    size_t replay_at_ = 0;
    std::optional<ReplayWriter> recorder_;
    std::optional<std::filesystem::path> temp_dir_;  // a replay's own data folder
    gh::Vec2 pointer_{640, 360};
    gh::Vec2 recorded_size_{0};
    bool paused_ = false;
    bool quit_ = false;
    FrameStats stats_;
    std::chrono::steady_clock::time_point last_start_{};
    double last_work_ = 0;
};
