#pragma once
// The real game, headless, in-process: a fresh data folder, the main scene, the real input path.
#include <filesystem>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "core/game_manager.h"

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& text) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

  private:
    std::filesystem::path path_;
};

struct Game {
    explicit Game(const std::filesystem::path& dir, uint64_t seed = 1);
    GameApp app;
    GameManager& gm() const;
    gh::Engine& engine() { return app.engine(); }
    gh::Scene& scene() { return *app.engine().scene(); }
    gh::SceneObject& find(const std::string& name);
    void run(double seconds) { app.wait(seconds); }
    void frames(long n) { app.frames(n); }
    // Drags the object on `slot` to `target` and lets go.
    void drag(const std::string& slot, const std::string& target = "DropZone");
    const std::vector<std::string>& log() { return app.engine().log().lines(); }
    size_t log_count(const std::string& line) { return app.engine().log().count(line); }
};
