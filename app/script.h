#pragma once
// Scripted play: one command a line, '#' starts a comment.
//   wait SECONDS   game seconds       frames N      click NAME      key NAME
//   press TARGET   move TARGET        release       dump PATH|-     quit
//   screenshot FILE   a PNG of the window (a window run only)
// A TARGET is "X,Y" in screen pixels or the name or "Parent/Child" path of one scene object (a UI
// control's centre, a slot's object, any other object's position through the main camera); a
// name that several objects share is an error. SECONDS is a decimal number from 0 to
// kMaxWaitSeconds, N a whole number from 0 to kMaxFrames, written in digits.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/log.h"

// A script is typed by hand or made by a tool; anything larger, or a longer line, is not one.
inline constexpr size_t kMaxScriptBytes = size_t(4) << 20;
inline constexpr size_t kMaxScriptLineBytes = 4096;

// About 190 days of play at 60 frames a second; a longer run is a typing mistake.
inline constexpr int64_t kMaxFrames = 1'000'000'000;
inline constexpr double kMaxWaitSeconds = 10'000'000;

struct ScriptCommand {
    enum class Kind { Wait, Frames, Click, Key, Press, Move, Release, Dump, Screenshot, Quit } kind;
    std::string arg;
    double number = 0;
    int line = 0;
    std::string text;  // the line as written, for error messages
};

// A script fault. `line` is 0 for the script file as a whole (it cannot be read).
struct ScriptError : std::runtime_error {
    ScriptError(int line, const std::string& why)
        : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + why : why),
          line(line) {}
    int line;
};

// Text from outside (a script line, a command-line value) as a message may show it (see
// gh::printable); a script line is shown shorter by default.
inline std::string printable(std::string_view text, size_t max_chars = 60) {
    return gh::printable(text, max_chars);
}

// Throws ScriptError for the first bad line; its message ends with the line as written.
std::vector<ScriptCommand> parse_script(const std::string& text);

// The whole file; throws ScriptError (line 0) when it cannot be read or is larger than
// kMaxScriptBytes.
std::string read_script_file(const std::filesystem::path& path);

// One line for an error of a script: "line N: why, in: <the line as written>".
std::string describe(const ScriptError& e, const std::vector<ScriptCommand>& commands);

// A whole number in digits only ("12", not "+12", "1e3" or "12.0") from 0 to max.
bool parse_whole(std::string_view text, uint64_t max, uint64_t& out);
