#pragma once
// The command line and the options of a run.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/net/http.h"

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
