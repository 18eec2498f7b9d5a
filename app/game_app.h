#pragma once
// The program: options, the engine and its backends, the main scene, and the run loop (frames,
// a script, or real time). Tests drive the same class in-process.
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/script.h"
#include "platform/engine/engine.h"

namespace gh {
class Storage;
class Prefs;
}  // namespace gh

struct AppOptions {
    bool headless = true;
    std::optional<std::filesystem::path> data_dir;
    uint64_t seed = 1;
    std::optional<long> frames;
    std::optional<std::filesystem::path> script;
    bool echo_log = false;
};

// Parses the command line. Returns the exit code to leave with (0 for --help / --version, 2 for a
// bad command line) or nullopt to go on and run.
std::optional<int> parse_command_line(int argc, char** argv, AppOptions& out, std::ostream& msg,
                                      std::ostream& err);

class GameApp {
  public:
    static constexpr double kFrame = 1.0 / 60.0;

    // Sets up storage, services and the main scene. Throws std::runtime_error with a message the
    // player can act on (a data folder that cannot be made, broken content).
    explicit GameApp(const AppOptions& options);
    ~GameApp();

    gh::Engine& engine() { return *engine_; }
    gh::Prefs& prefs() { return *prefs_; }

    void frame();
    void frames(long n);
    void wait(double game_seconds);

    // Runs the whole program as the options ask; returns the exit code.
    int run(std::ostream& out, std::ostream& err);
    // Runs script commands; throws ScriptError for a command that cannot be carried out.
    bool run_script(const std::vector<ScriptCommand>& commands, std::ostream& out);

    // Input through the real path: the events wait in the queue for the next frame.
    void click(const std::string& control, int line = 0);
    void key(const std::string& name);
    void press(const std::string& target, int line = 0);
    void move(const std::string& target, int line = 0);
    void release();

    gh::Vec2 target_pixel(const std::string& target, int line = 0);
    nlohmann::ordered_json dump() const;

  private:
    AppOptions options_;
    std::unique_ptr<gh::Engine> engine_;
    std::shared_ptr<gh::Storage> storage_;
    std::shared_ptr<gh::Prefs> prefs_;
    gh::Vec2 pointer_{640, 360};
};
