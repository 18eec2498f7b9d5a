#include "app/game_app.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/game_data.h"
#include "core/game_manager.h"
#include "core/save_file.h"
#include "objects/blank_pos_manager.h"
#include "platform/audio/audio.h"
#include "platform/device/bridge.h"
#include "platform/device/haptics.h"
#include "platform/device/toast.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/slicer/slicing.h"
#include "platform/storage/prefs.h"
#include "platform/storage/settings.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "scenes/loading_scene.h"
#include "scenes/main_scene.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
    g_stop = 1;
}

}  // namespace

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
    app.add_option("--data-dir", data_dir, "Folder for the save file and preferences");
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
    app.add_option("--time-url", time_url, "Address of the web time endpoint (http: or https:)")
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

GameApp::GameApp(const AppOptions& options, std::unique_ptr<Face> face)
    : options_(options), face_(face ? std::move(face) : std::make_unique<HeadlessFace>()) {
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
    if (replay_) prepare_replay_dir();
    const std::filesystem::path dir =
        options_.data_dir ? *options_.data_dir : gh::default_data_dir();
    storage_ = std::make_shared<gh::Storage>(dir);
    std::string error;
    if (!storage_->ensure_dir(&error)) throw std::runtime_error(error);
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
    engine_->set_service(storage_);
    engine_->set_service(prefs_);
    engine_->set_service(std::make_shared<gh::Haptics>(*engine_));
    auto toast = std::make_shared<gh::Toast>(*engine_);
    if (face_->headless())  // no screen to show it on
        toast->set_echo(
            [](const std::string& text) { std::cerr << "grindhall: " << text << "\n"; });
    engine_->set_service(toast);
    face_->attach(*engine_);
    // Headless runs, recordings and replays apply each cut in the frame after its request, so
    // a replay is exact; an interactive window never waits for the slicer.
    const bool lockstep = face_->headless() || options_.record || replay_;
    engine_->set_service(std::make_shared<gh::SlicerSettings>(gh::SlicerSettings{lockstep, 0}));

    auto content = std::make_shared<const Content>(load_content(assets_dir() / "content.json"));
    // Read once: the player's settings file over the content's defaults, the command line over
    // both. The game gets this one object.
    std::string problems;
    auto settings =
        std::make_shared<gh::Settings>(gh::read_settings(*storage_, content->settings, &problems));
    if (!problems.empty()) {
        engine_->log().write(problems);
        std::cerr << "grindhall: " << problems << "\n";
    }
    if (options.time_url) settings->time_url = *options.time_url;
    engine_->set_service(settings);
    engine_->set_service(std::make_shared<gh::HttpClient>(options.http));
    register_scenes(*engine_, content);
    register_loading_scene(*engine_);
    const std::string first =
        replay_ ? replay_->scene : (options_.loading_scene ? kLoadingScene : kMainScene);
    if (!engine_->has_scene(first))
        throw std::runtime_error("the replay starts in a scene the game does not have: " + first);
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
        for (const char* name : {SaveFile::kFileName, gh::Prefs::kFileName})
            if (std::filesystem::exists(*options_.data_dir / name))
                throw std::runtime_error("a replay starts from its own save, and " +
                                         options_.data_dir->string() +
                                         " already holds one; give an empty --data-dir");
        return;
    }
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "grindhall-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder for the replay");
    temp_dir_ = tmpl;
    options_.data_dir = *temp_dir_;
}

// ---- frames -----------------------------------------------------------------------------------

void GameApp::push(const gh::InputEvent& e) {
    if (recorder_) recorder_->event(e);
    engine_->input().push(e);
}

void GameApp::set_paused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (recorder_) recorder_->pause(paused);
    engine_->pause(paused);
    // Time away is not a slow frame.
    if (!paused) last_start_ = {};
}

void GameApp::step(double dt) {
    const auto start = std::chrono::steady_clock::now();
    if (last_start_ != std::chrono::steady_clock::time_point{})
        stats_.add(std::chrono::duration<double>(start - last_start_).count());
    last_start_ = start;
    if (recorder_) recorder_->frame(dt);
    engine_->frame(dt);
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
    if (GameManager* gm = GameManager::Instance; gm && gm->rootSliceObject)
        f.pieces = int(gm->rootSliceObject->child_count());
    if (gh::Scene* s = engine_->scene())
        if (auto* w = s->find_system<gh::PhysicsWorld>()) f.bodies = w->body_count();
    return f;
}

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
    face_->poll(in);
    if (in.quit) quit_ = true;
    if (replaying()) {
        replay_frame();
        return;
    }
    if (in.pause) set_paused(*in.pause);
    if (paused_) {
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
    const double until = engine_->time().time + game_seconds - 1e-9;
    // A paused game (time scale 0) would never get there: a minute of frames without any game
    // time passing ends the wait, however long it was.
    double last = engine_->time().time;
    for (long still = 0; engine_->time().time < until && !quit_;) {
        frame();
        if (engine_->time().time > last) {
            last = engine_->time().time;
            still = 0;
        } else if (++still >= 3600) {
            return false;
        }
    }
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
        if (gh::Scene* s = engine_->scene(); s && s->name() == kMainScene) return;
        frame();
    }
}

void GameApp::write_screenshot(const std::filesystem::path& file, int line) {
    std::string error;
    if (!face_->screenshot(file, error)) throw ScriptError(line, error);
}

// ---- input through the real path --------------------------------------------------------------

namespace {
// The one scene object that a script's name or "Parent/Child" path names.
gh::SceneObject* named_object(gh::Scene* s, const std::string& name, int line) {
    const auto all = s ? s->find_all(name) : std::vector<gh::SceneObject*>{};
    if (all.size() <= 1) return all.empty() ? nullptr : all.front();
    std::string paths;
    for (size_t i = 0; i < all.size() && i < 3; ++i)
        paths += (i ? ", " : "") + all[i]->path();
    if (all.size() > 3) paths += ", ...";
    throw ScriptError(line, "\"" + name + "\" is ambiguous: " + std::to_string(all.size()) +
                                " scene objects have that name (" + paths +
                                "); give a path such as Parent/Child");
}
}  // namespace

gh::Vec2 GameApp::target_pixel(const std::string& target, int line) {
    if (const size_t comma = target.find(','); comma != std::string::npos) {
        try {
            size_t a = 0, b = 0;
            const float x = std::stof(target.substr(0, comma), &a);
            const float y = std::stof(target.substr(comma + 1), &b);
            if (a == comma && b == target.size() - comma - 1) return {x, y};
        } catch (const std::exception&) {
        }
        throw ScriptError(line, "\"" + target + "\" is not X,Y in pixels");
    }
    gh::Scene* s = engine_->scene();
    gh::SceneObject* o = named_object(s, target, line);
    if (!o) throw ScriptError(line, "no scene object named \"" + target + "\"");
    if (gh::canvas_of(*o)) return gh::screen_rect_of(*o).center();
    // A slot stands for the object on it.
    if (auto* slot = o->get<Blank_POS_Manager>()) {
        if (!slot->Current_Obj) throw ScriptError(line, "slot \"" + target + "\" is empty");
        o = slot->Current_Obj.get();
    }
    gh::Camera* cam = gh::main_camera(*s);
    if (!cam) throw ScriptError(line, "the scene has no main camera");
    const gh::Vec3 p = cam->world_to_screen(o->position());
    if (p.z <= 0) throw ScriptError(line, "\"" + target + "\" is behind the camera");
    return {p.x, p.y};
}

void GameApp::click(const std::string& control, int line) {
    gh::Scene* s = engine_->scene();
    gh::SceneObject* o = named_object(s, control, line);
    if (!o || !gh::canvas_of(*o))
        throw ScriptError(line, "no UI control named \"" + control + "\"");
    if (!o->active_in_hierarchy()) throw ScriptError(line, "\"" + control + "\" is not shown");
    pointer_ = gh::screen_rect_of(*o).center();
    push({gh::InputEvent::Type::PointerDown, pointer_, {}});
    push({gh::InputEvent::Type::PointerUp, pointer_, {}});
    frame();
}

void GameApp::key(const std::string& name) {
    push({gh::InputEvent::Type::KeyDown, pointer_, name});
    push({gh::InputEvent::Type::KeyUp, pointer_, name});
    frame();
}

void GameApp::press(const std::string& target, int line) {
    pointer_ = target_pixel(target, line);
    push({gh::InputEvent::Type::PointerDown, pointer_, {}});
    frame();
}

void GameApp::move(const std::string& target, int line) {
    // A hand glides: a fifth of a second of frames, then a frame held still at the end.
    const gh::Vec2 from = pointer_, to = target_pixel(target, line);
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        pointer_ = from + (to - from) * (float(i) / kSteps);
        push({gh::InputEvent::Type::PointerMove, pointer_, {}});
        frame();
    }
    frame();
}

void GameApp::release() {
    push({gh::InputEvent::Type::PointerUp, pointer_, {}});
    frame();
}

// ---- running ----------------------------------------------------------------------------------

bool GameApp::run_script(const std::vector<ScriptCommand>& commands, std::ostream& out) {
    using K = ScriptCommand::Kind;
    for (const auto& c : commands) {
        switch (c.kind) {
            case K::Wait:
                if (!wait(c.number))
                    throw ScriptError(c.line,
                                      "the game is paused (no game time passes), so the wait "
                                      "cannot end");
                break;
            case K::Frames:
                frames(long(c.number));
                break;
            case K::Click:
                click(c.arg, c.line);
                break;
            case K::Key:
                key(c.arg);
                break;
            case K::Press:
                press(c.arg, c.line);
                break;
            case K::Move:
                move(c.arg, c.line);
                break;
            case K::Release:
                release();
                break;
            case K::Dump: {
                const std::string text = dump().dump(2) + "\n";
                if (c.arg == "-") {
                    out << text << std::flush;
                } else {
                    std::ofstream f(c.arg, std::ios::binary);
                    if (!(f << text)) throw ScriptError(c.line, "cannot write \"" + c.arg + "\"");
                }
                break;
            }
            case K::Screenshot:
                write_screenshot(c.arg, c.line);
                break;
            case K::Quit:
                return false;
        }
        if (quit_) return false;
    }
    return true;
}

int GameApp::run(std::ostream& out, std::ostream& err) {
    const int code = run_body(out, err);
    if (options_.stats) out << stats_.summary() << "\n" << std::flush;
    return code;
}

int GameApp::run_body(std::ostream& out, std::ostream& err) {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    if (replay_ && !run_replay()) return 0;
    bool scripted = false;
    if (options_.script) {
        scripted = true;
        std::vector<ScriptCommand> commands;
        try {
            commands = parse_script(read_script_file(*options_.script));
            wait_for_main_scene();
            if (!run_script(commands, out)) return 0;
        } catch (const ScriptError& e) {
            err << "grindhall: " << printable(options_.script->string(), 200) << ": "
                << describe(e, commands) << "\n";
            return 2;
        }
    }
    if (options_.frames) {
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
    if (auto* h = dynamic_cast<HeadlessFace*>(face_.get())) {
        err << "grindhall: playing headless in real time; Ctrl+C stops. Saves go to "
            << storage_->dir().string() << "\n";
        h->set_real_time(true);
    }
    while (!g_stop && !quit_)
        frame();
    return 0;
}

nlohmann::ordered_json GameApp::dump() const {
    nlohmann::ordered_json j;
    GameManager* gm = GameManager::Instance;
    j["record"] =
        gm ? nlohmann::ordered_json::parse(write_save_text(gm->data)) : nlohmann::ordered_json();
    j["prefs"] = prefs_->all();
    j["scene"] = engine_->scene() ? engine_->scene()->name() : "";
    j["time_scale"] = engine_->time_scale();
    j["time"] = engine_->time().time;
    j["frame"] = engine_->time().frame;
    auto shown = nlohmann::ordered_json::array();
    auto labels = nlohmann::ordered_json::object();
    auto slots = nlohmann::ordered_json::array();
    int pieces = 0;
    if (gh::Scene* s = engine_->scene()) {
        if (auto* ui = s->find_system<gh::UiSystem>())
            for (auto* o : ui->shown_ui())
                shown.push_back(o->name());
        for (auto* l : s->all<gh::Label>())
            labels[l->object().name()] = l->text;
        if (gm) {
            for (auto& slot : gm->BOX_OBJ_POS)
                if (auto* b = slot ? slot->get<Blank_POS_Manager>() : nullptr)
                    slots.push_back(b->Box_Cur_Obj_ID);
            if (gm->rootSliceObject) pieces = int(gm->rootSliceObject->child_count());
        }
    }
    j["shown"] = shown;
    j["labels"] = labels;
    j["slots"] = slots;
    j["pieces"] = pieces;
    j["log"] = engine_->log().lines();
    return j;
}
