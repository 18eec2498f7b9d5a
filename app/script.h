#pragma once
// Scripted play: one command a line, '#' starts a comment.
//   wait SECONDS   game seconds       frames N      click NAME      key NAME
//   press TARGET   move TARGET        release       dump PATH|-     quit
//   screenshot FILE   a PNG of the window (a window run only)
// A TARGET is "X,Y" in screen pixels or the name or "Parent/Child" path of one scene object (a UI
// control's centre, a slot's object, any other object's position through the main camera); a
// name that several objects share is an error.
#include <stdexcept>
#include <string>
#include <vector>

struct ScriptCommand {
    enum class Kind { Wait, Frames, Click, Key, Press, Move, Release, Dump, Screenshot, Quit } kind;
    std::string arg;
    double number = 0;
    int line = 0;
};

struct ScriptError : std::runtime_error {
    ScriptError(int line, const std::string& why)
        : std::runtime_error("line " + std::to_string(line) + ": " + why), line(line) {}
    int line;
};

// Throws ScriptError for the first bad line.
std::vector<ScriptCommand> parse_script(const std::string& text);
