// The command line: what the player asks of a run, checked before anything starts.
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "app/script.h"

bool display_available() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(var); v && *v) return true;
    return false;
}

namespace {

// One line for the player: what was wrong and where to look.
int usage_error(std::ostream& err, const std::string& why) {
    err << "grindhall: " << printable(why, 200) << " (see grindhall --help)\n";
    return 2;
}

}  // namespace

std::optional<int> parse_command_line(int argc, char** argv, AppOptions& out, std::ostream& msg,
                                      std::ostream& err) {
    CLI::App app{"Grindhall: drag objects into the shredder, collect the coins.", "grindhall"};
    bool version = false, headless = false;
    // Numbers are taken as text and checked here: the parser's own conversions wrap a negative
    // seed, clamp a huge frame count and describe a bad value with a 300-digit range.
    std::string data_dir, script, screenshot, record, replay, frames, seed, time_url;
    app.add_flag("--version", version, "Print the version and exit");
    app.add_flag("--headless", headless, "Run without a window or sound device");
    app.add_flag("--fullscreen", out.fullscreen, "Start in fullscreen (F11 or Alt+Enter toggles)");
    app.add_option("--data-dir", data_dir,
                   "One folder for all the game's files (save, preferences, setup, log)");
    app.add_option("--seed", seed, "Seed of the random source (repeatable runs), 0 and up");
    app.add_option("--frames", frames,
                   "Stop after this many frames, 0 to " + std::to_string(kMaxFrames));
    app.add_option("--script", script, "Play the commands in this file")->check(CLI::ExistingFile);
    app.add_option("--screenshot", screenshot,
                   "Write a PNG of the window after the frames or the script");
    auto* rec = app.add_option("--record", record,
                               "Write every input event and frame time of the session here");
    app.add_option("--replay", replay, "Play a recorded session again (in either face)")
        ->check(CLI::ExistingFile)
        ->excludes(rec);
    app.add_flag("--stats", out.stats, "Print frame-time percentiles at exit");
    app.add_option("--time-url", time_url,
                   "Address of a plain-text time endpoint of your own (http: or https:), asked "
                   "instead of the Date header of date_url")
        ->check([](const std::string& url) {
            return url.starts_with("http://") || url.starts_with("https://")
                       ? std::string()
                       : std::string("not an http: or https: address");
        });
    app.add_flag("--verbose", out.echo_log, "Print the game's log lines to standard error");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        msg << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        return usage_error(err, e.what());
    }
    if (version) {
        msg << "grindhall " << GH_VERSION << "\n";
        return 0;
    }
    uint64_t number = 0;
    if (app.count("--seed")) {
        if (!parse_whole(seed, UINT64_MAX, number))
            return usage_error(err, "--seed needs a whole number from 0 to " +
                                        std::to_string(UINT64_MAX) + ", not \"" + seed + "\"");
        out.seed = number;
    }
    if (app.count("--frames")) {
        if (!parse_whole(frames, kMaxFrames, number))
            return usage_error(err, "--frames needs a whole number from 0 to " +
                                        std::to_string(kMaxFrames) + ", not \"" + frames + "\"");
        out.frames = long(number);
    }
    if (app.count("--data-dir")) {
        if (data_dir.empty()) return usage_error(err, "--data-dir needs a folder, not \"\"");
        out.data_dir = data_dir;
    }
    out.headless = headless;
    if (!headless && !display_available()) {
        err << "grindhall: no display (DISPLAY and WAYLAND_DISPLAY are unset), running headless\n";
        out.headless = true;
    }
    if (!screenshot.empty() && out.headless) {
        err << "grindhall: --screenshot needs the window, and this run is headless\n";
        return 2;
    }
    if (!script.empty()) out.script = script;
    if (!screenshot.empty()) out.screenshot = screenshot;
    if (!record.empty()) out.record = record;
    if (!replay.empty()) out.replay = replay;
    // A person at a window sees the loading scene first; a replay starts where its session did.
    // A recorded session starts in the main scene: how many frames the background load takes
    // depends on the machine, and a replay must not.
    out.loading_scene = !out.headless && !out.replay && !out.record;
    if (!time_url.empty()) out.time_url = time_url;
    return std::nullopt;
}
