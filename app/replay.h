#pragma once
// A session written frame by frame: its seed, the save it started from, every input event with
// the screen size, the pauses and each frame's length. Played again, in either face, it makes
// the same game state.
//
//   grindhall-replay 1
//   seed 7
//   scene Grindhall 1
//   save "{...}"          the save file the session started from, as a JSON string, or -
//   prefs "{...}"         the preferences likewise
//   size 1280 720
//   down 640 360 | move X Y | up X Y | keydown X Y NAME | keyup X Y NAME
//   pause | resume
//   frame 0.016667        runs one frame of that many real seconds
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/input.h"

struct ReplayStep {
    enum class Kind { Event, Size, Pause, Resume, Frame } kind = Kind::Frame;
    gh::InputEvent event{gh::InputEvent::Type::PointerMove, {}, {}};
    gh::Vec2 size{0};
    double dt = 0;
};

struct Replay {
    uint64_t seed = 1;
    std::string scene;
    std::optional<std::string> save, prefs;
    std::vector<ReplayStep> steps;
    size_t frames() const;
};

struct ReplayError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A recording of a few hours of play is some tens of MiB; anything much larger is not one. Lines
// other than the save and the preferences are short.
inline constexpr size_t kMaxReplayBytes = size_t(64) << 20;
inline constexpr size_t kMaxReplayLineBytes = 4096;

// Throws ReplayError ("line N: why") for a file that is not a whole replay; what it quotes from
// the file is escaped and cut short.
Replay parse_replay(const std::string& text);

// The whole file, at most kMaxReplayBytes; throws ReplayError when it cannot be read or is larger.
std::string read_replay_file(const std::filesystem::path& path);

class ReplayWriter {
  public:
    // Throws ReplayError when the file cannot be written.
    ReplayWriter(const std::filesystem::path& file, uint64_t seed, const std::string& scene,
                 const std::optional<std::string>& save, const std::optional<std::string>& prefs);
    void event(const gh::InputEvent& e);
    void size(gh::Vec2 s);
    void pause(bool paused);
    // Ends a frame; the file is flushed, so a session that crashes keeps what led there.
    void frame(double dt);
    bool ok() const { return bool(out_); }

  private:
    std::ofstream out_;
    std::filesystem::path file_;
};
