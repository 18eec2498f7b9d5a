/*
 * Builds a run and drives it frame by frame. The constructor puts the engine, folders, preferences
 * and services together in an order where later steps use earlier ones, and loads the first scene
 * at the end. From then on frame() moves the game: it polls the face, then takes the next stretch
 * of a replay or passes on live input, and unless the game is paused step() runs the engine and
 * shows the result. run() goes through replay, script, frame count and screenshot in that order,
 * then open-ended play. The shared flag quit_ ends these loops.
 */
#include "app/game_app.h"

#include "app/headless_face.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>

#include "app/desktop_files.h"
#include "game/machine/machine.h"
#include "game/record/save_file.h"
#include "game/record/wire.h"
#include "platform/audio/audio.h"
#include "platform/device/bridge.h"
#include "platform/device/haptics.h"
#include "platform/device/toast.h"
#include "platform/diag/crash_report.h"
#include "platform/physics/physics.h"
#include "platform/slicer/slicing.h"
#include "platform/storage/prefs.h"
#include "platform/storage/settings.h"
#include "platform/storage/storage.h"
#include "platform/ui/texts.h"
#include "platform/ui/ui_system.h"
#include "scenes/loading_scene.h"
#include "scenes/main_scene.h"

namespace {

// A signal handler may do little more than set a flag of this type; the play loop in run_body()
// reads it between frames.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
    g_stop = 1;
}

}  // namespace

GameApp::GameApp(const AppOptions& options, std::unique_ptr<Face> face)
    : options_(options), face_(face ? std::move(face) : std::make_unique<HeadlessFace>()) {
    // Done before the engine exists, because the recording's seed replaces the one in the options
    // and the engine is built with it.
    if (options_.replay) {
        try {
            replay_ = parse_replay(read_replay_file(*options_.replay));
        } catch (const ReplayError& e) {
            throw ReplayError(printable(options_.replay->string(), 200) + ": " + e.what());
        }
        options_.seed = replay_->seed;
    }
    engine_ = std::make_unique<gh::Engine>(options_.seed);
    engine_->log().set_echo(options_.echo_log);
    // Must come before run_folders(), since it may point data_dir at a temporary folder.
    if (replay_) prepare_replay_dir();
    const gh::Folders folders = run_folders(options_.data_dir);
    auto desktop_files = std::make_shared<DesktopFiles>(*engine_, folders, options_.echo_log);
    DesktopFiles& desktop = *desktop_files;
    engine_->set_service(std::move(desktop_files));
    storage_ = std::make_shared<gh::Storage>(folders.data);
    std::string error;
    if (!storage_->ensure_dir(&error)) throw std::runtime_error(error);
    // The recorded files have to be in place before Prefs is built over this folder. One that the
    // recording lacks is not written.
    if (replay_) {
        for (auto [name, text] : {std::pair{SaveFile::kFileName, &replay_->save},
                                  std::pair{gh::Prefs::kFileName, &replay_->prefs}})
            if (*text && !storage_->write_atomic(name, **text, &error))
                throw std::runtime_error(error);
    }
    // What a recording starts from, read before the game touches either file.
    const std::optional<std::string> start_save = storage_->read(SaveFile::kFileName);
    const std::optional<std::string> start_prefs = storage_->read(gh::Prefs::kFileName);
    auto sink = [e = engine_.get()](std::string_view line) { e->log().write(line); };
    prefs_ = std::make_shared<gh::Prefs>(*storage_, sink);
    // Preferences that cannot be written are told like a save that cannot.
    prefs_->files().set_on_failure([e = engine_.get()](const std::string&) {
        gh::Toast::of(*e).show(record_wire::kSaveFailedToast);
    });
    engine_->set_service(storage_);
    engine_->set_service(prefs_);
    engine_->set_service(std::make_shared<gh::Haptics>(*engine_));
    auto toast = std::make_shared<gh::Toast>(*engine_);
    if (face_->headless())  // no screen to show it on
        toast->set_echo(
            [](const std::string& text) { std::cerr << "grindhall: " << text << "\n"; });
    engine_->set_service(toast);
    // Needs the preferences, to move keys out of them, and the toast service, for the word about a
    // crash. It must run before read_settings() below, which is given the storage chosen here.
    desktop.settle(*prefs_);
    face_->attach(*engine_);
    // Headless runs, recordings and replays apply each cut in the frame after its request, so
    // a replay is exact; an interactive window never waits for the slicer.
    const bool lockstep = face_->headless() || options_.record || replay_;
    engine_->set_service(std::make_shared<gh::SlicerSettings>(gh::SlicerSettings{lockstep, 0}));

    auto content = std::make_shared<const Content>(load_content(assets_dir() / "content.json"));
    // Read once: the player's settings file over the content's defaults, the command line over
    // both. The game gets this one object.
    std::string problems;
    auto settings = std::make_shared<gh::Settings>(
        gh::read_settings(desktop.settings_storage(), content->settings, &problems));
    if (!problems.empty()) {
        engine_->log().write(gh::LogLevel::Warning, problems);
        std::cerr << "grindhall: " << problems << "\n";
    }
    if (options.time_url) settings->time_url = *options.time_url;
    engine_->set_service(settings);
    engine_->set_service(std::make_shared<gh::HttpClient>(options.http));
    // The texts in every language the game offers; the controller picks the one in use.
    auto texts = std::make_shared<gh::Texts>();
    std::string text_problems;
    texts->load(assets_dir() / "lang", &text_problems);
    if (!text_problems.empty()) {
        engine_->log().write(gh::LogLevel::Warning, text_problems);
        std::cerr << "grindhall: " << text_problems;
    }
    texts->set_on_missing([log = &engine_->log()](const std::string& code, const std::string& key) {
        log->write(gh::LogLevel::Warning, "No " + code + " text for \"" + key + "\"");
    });
    engine_->set_service(texts);
    register_scenes(*engine_, content);
    register_loading_scene(*engine_);
    const std::string first =
        replay_ ? replay_->scene : (options_.loading_scene ? kLoadingScene : kMainScene);
    if (!engine_->has_scene(first))
        throw std::runtime_error("the replay starts in a scene the game does not have: " + first);
    // Set up before the scene loads, so the recorder is there for the first event and the first
    // frame.
    if (options_.record) {
        try {
            recorder_.emplace(*options_.record, options_.seed, first, start_save, start_prefs);
        } catch (const ReplayError& e) {
            throw std::runtime_error(e.what());
        }
    }
    engine_->load_scene(first);
}

GameApp::~GameApp() {
    // The callback holds a bare engine pointer, so it is cleared before the engine goes. The
    // preferences are then let go before the storage they were built on.
    if (prefs_) prefs_->files().set_on_failure({});
    engine_.reset();
    prefs_.reset();
    storage_.reset();
    if (temp_dir_) {
        std::error_code ec;
        std::filesystem::remove_all(*temp_dir_, ec);
    }
}

const std::filesystem::path& GameApp::data_dir() const {
    return storage_->dir();
}

void GameApp::prepare_replay_dir() {
    // A replay starts from the save its session started from. It never writes over a player's
    // save: without --data-dir it plays in a folder of its own, removed afterwards.
    if (options_.data_dir) {
        for (const char* name :
             {SaveFile::kFileName, SaveFile::kBackupName, SaveFile::kCorruptName,
              gh::Prefs::kFileName, gh::Prefs::kBackupName, gh::Prefs::kCorruptName})
            if (std::filesystem::exists(*options_.data_dir / name))
                throw std::runtime_error("a replay starts from its own save, and " +
                                         options_.data_dir->string() +
                                         " already holds one; give an empty --data-dir");
        return;
    }
    // mkdtemp fills in the six X's in place, so tmpl holds the real folder name after the call.
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "grindhall-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder for the replay");
    temp_dir_ = tmpl;
    options_.data_dir = *temp_dir_;
}

// ---- frames -----------------------------------------------------------------------------------

void GameApp::push(const gh::InputEvent& e) {
    // Live input reaches the recorder here; replay_frame() feeds the engine's queue directly
    // instead.
    if (recorder_) recorder_->event(e);
    engine_->input().push(e);
}

void GameApp::set_paused(bool paused) {
    // A repeated state is dropped, so the recording and the engine get only real changes.
    if (paused == paused_) return;
    paused_ = paused;
    if (recorder_) recorder_->pause(paused);
    engine_->pause(paused);
    // Time away is not a slow frame.
    if (!paused) last_start_ = {};
}

void GameApp::step(double dt) {
    const auto start = std::chrono::steady_clock::now();
    // Times run from start to start, so the first frame after launch or a resume only sets the
    // mark, and N unbroken frames give N - 1 times. This is the wall clock, not dt.
    if (last_start_ != std::chrono::steady_clock::time_point{}) {
        const double interval = std::chrono::duration<double>(start - last_start_).count();
        stats_.add(interval);
        const double wait = face_->last_wait();
        waited_ += wait;
        // The wait lies inside this interval, because clock() ran just before this step. With 16
        // ms between starts and 12 ms waited, 4 ms is work.
        work_stats_.add(std::max(0.0, interval - wait));
    }
    last_start_ = start;
    // Recorded after the events that came ahead of this frame, which is the order replay_frame()
    // relies on.
    if (recorder_) recorder_->frame(dt);
    engine_->frame(dt);
    gh::crash::test_hook_frame(long(engine_->time().frame));
    // The game's own quit control ends the run like closing the window does.
    if (auto* bridge = engine_->service<gh::DeviceBridge>(); bridge && bridge->quit_requested())
        quit_ = true;
    if (face_->want_facts()) {
        const FrameFacts f = facts();
        face_->present(engine_->scene(), &f);
    } else {
        face_->present(engine_->scene(), nullptr);
    }
}

FrameFacts GameApp::facts() const {
    FrameFacts f;
    if (stats_.count()) {
        f.frame_ms = stats_.last() * 1e3;
        f.fps = stats_.recent_fps();
    }
    if (Machine* m = driver_.feature<Machine>(); m && m->contents_root)
        f.pieces = int(m->contents_root->child_count());
    if (gh::Scene* s = engine_->scene())
        if (auto* w = s->find_system<gh::PhysicsWorld>()) f.bodies = w->body_count();
    return f;
}

// Applies steps up to and including the next Frame, then stops. For Size, Event, Frame, Event,
// Frame the first call takes three steps and the second two. False means the list ran out before a
// frame.
bool GameApp::replay_frame() {
    using K = ReplayStep::Kind;
    auto& steps = replay_->steps;
    while (replay_at_ < steps.size()) {
        const ReplayStep& s = steps[replay_at_++];
        switch (s.kind) {
            case K::Event:
                engine_->input().push(s.event);
                break;
            case K::Size:
                engine_->set_screen_size(s.size);
                break;
            case K::Pause:
            case K::Resume:
                set_paused(s.kind == K::Pause);
                break;
            case K::Frame:
                (void)face_->clock();  // the face paces; the recording says how long a frame was
                step(s.dt);
                return true;
        }
    }
    return false;
}

void GameApp::frame() {
    FaceInput in;
    // Polled during a replay too, so that closing the window works there; live events and pause
    // changes are then left unused.
    face_->poll(in);
    if (in.quit) quit_ = true;
    if (replaying()) {
        replay_frame();
        return;
    }
    if (in.pause) set_paused(*in.pause);
    if (paused_) {
        // No step is made while paused, so no game time passes, nothing is presented and the
        // events from this poll are dropped.
        face_->idle();
        return;
    }
    for (const auto& e : in.events)
        push(e);
    const gh::Vec2 size = face_->screen_size();
    engine_->set_screen_size(size);
    if (recorder_ && size != recorded_size_) {
        recorder_->size(size);
        recorded_size_ = size;
    }
    step(face_->clock());
}

void GameApp::frames(long n) {
    for (long i = 0; i < n && !quit_; ++i)
        frame();
}

bool GameApp::wait(double game_seconds) {
    // The small slack absorbs rounding: sixty steps of 1/60 s may add up to a hair under 1, which
    // would cost another frame.
    const double until = engine_->time().time + game_seconds - 1e-9;
    // A paused game (time scale 0) would never get there: a minute of frames without any game
    // time passing ends the wait, however long it was.
    double last = engine_->time().time;
    // The counter covers frames in a row without progress and starts over whenever time moves. Its
    // limit of 3600 is a minute at 60 frames a second.
    for (long still = 0; engine_->time().time < until && !quit_;) {
        frame();
        if (engine_->time().time > last) {
            last = engine_->time().time;
            still = 0;
        } else if (++still >= 3600) {
            return false;
        }
    }
    // Also reached when the player quits, which callers have to check for themselves.
    return true;
}

bool GameApp::run_replay() {
    while (replaying() && !quit_)
        frame();
    return !quit_;
}

void GameApp::wait_for_main_scene() {
    // Scripts address the main scene; the loading scene hands over within a few seconds.
    for (long guard = 0; guard < 60 * 60 && !quit_; ++guard) {
        // After 3600 frames the wait gives up without an error, and the script starts in whatever
        // scene is current.
        if (gh::Scene* s = engine_->scene(); s && s->name() == kMainScene) return;
        frame();
    }
}

// ---- running ----------------------------------------------------------------------------------

int GameApp::run(std::ostream& out, std::ostream& err) {
    // The body is a separate method so that the figures are printed whichever return it takes.
    const int code = run_body(out, err);
    if (options_.stats) {
        out << stats_.summary() << "\n";
        // A face that caps its frames waits out the rest of each: the work is what is left.
        if (waited_ > 0) out << work_stats_.summary("work") << "\n";
        out << std::flush;
    }
    return code;
}

int GameApp::run_body(std::ostream& out, std::ostream& err) {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // False means the player quit during the replay, and the rest of the run is skipped.
    if (replay_ && !run_replay()) return 0;
    bool scripted = false;
    if (options_.script) {
        scripted = true;
        std::vector<ScriptCommand> commands;
        try {
            // Parsed before the wait for the main scene, so a script that cannot be parsed costs
            // no frames there. The list lives outside the try because the handler passes it to
            // describe().
            commands = parse_script(read_script_file(*options_.script));
            wait_for_main_scene();
            if (!driver_.run_script(commands, out)) return 0;
        } catch (const ScriptError& e) {
            err << "grindhall: " << printable(options_.script->string(), 200) << ": "
                << describe(e, commands) << "\n";
            return 2;
        }
    }
    if (options_.frames) {
        // Holds for --frames 0 as well: no frame runs, but the run still ends instead of going on
        // to play.
        scripted = true;
        frames(*options_.frames);
    }
    if (options_.screenshot) {
        std::string error;
        if (!face_->screenshot(*options_.screenshot, error)) {
            err << "grindhall: " << error << "\n";
            return 1;
        }
        scripted = true;
    }
    // A replay or a script ends the run headless; a window stays open for play.
    if (scripted || (replay_ && face_->headless())) return 0;
    // Reached when no script, frame count or screenshot was asked for, and by a replay in a window
    // once it has played out.
    if (face_->pace_in_real_time())
        err << "grindhall: playing headless in real time; Ctrl+C stops. Saves go to "
            << storage_->dir().string() << "\n";
    while (!g_stop && !quit_)
        frame();
    return 0;
}
