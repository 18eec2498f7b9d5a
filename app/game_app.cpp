#include "app/game_app.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/game_data.h"
#include "core/game_manager.h"
#include "objects/blank_pos_manager.h"
#include "platform/audio/audio.h"
#include "platform/device/haptics.h"
#include "platform/device/toast.h"
#include "platform/render/camera.h"
#include "platform/slicer/slicing.h"
#include "platform/storage/prefs.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_system.h"
#include "scenes/main_scene.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
    g_stop = 1;
}

}  // namespace

std::optional<int> parse_command_line(int argc, char** argv, AppOptions& out, std::ostream& msg,
                                      std::ostream& err) {
    CLI::App app{"Grindhall: drag objects into the shredder, collect the coins.", "grindhall"};
    bool version = false, headless = false;
    std::string data_dir, script;
    long frames = -1;
    uint64_t seed = 1;
    app.add_flag("--version", version, "Print the version and exit");
    app.add_flag("--headless", headless, "Run without a window or sound device");
    app.add_option("--data-dir", data_dir, "Folder for the save file and preferences");
    app.add_option("--seed", seed, "Seed of the random source (repeatable runs)");
    app.add_option("--frames", frames, "Stop after this many frames")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--script", script, "Play the commands in this file")->check(CLI::ExistingFile);
    app.add_flag("--verbose", out.echo_log, "Print the game's log lines to standard error");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        msg << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "grindhall: " << e.what() << "\nTry grindhall --help\n";
        return 2;
    }
    if (version) {
        msg << "grindhall " << GH_VERSION << "\n";
        return 0;
    }
    // There is no window face yet: every run is headless.
    out.headless = true;
    (void)headless;
    if (!data_dir.empty()) out.data_dir = data_dir;
    if (frames >= 0) out.frames = frames;
    if (!script.empty()) out.script = script;
    out.seed = seed;
    return std::nullopt;
}

GameApp::GameApp(const AppOptions& options) : options_(options) {
    engine_ = std::make_unique<gh::Engine>(options.seed);
    engine_->log().set_echo(options.echo_log);
    const std::filesystem::path dir = options.data_dir ? *options.data_dir : gh::default_data_dir();
    storage_ = std::make_shared<gh::Storage>(dir);
    std::string error;
    if (!storage_->ensure_dir(&error)) throw std::runtime_error(error);
    auto sink = [e = engine_.get()](std::string_view line) { e->log().write(line); };
    prefs_ = std::make_shared<gh::Prefs>(*storage_, sink);
    engine_->set_service(storage_);
    engine_->set_service(prefs_);
    engine_->set_service<gh::AudioBackend>(std::make_shared<gh::SilentAudio>());
    engine_->set_service(std::make_shared<gh::Haptics>(*engine_));
    engine_->set_service(std::make_shared<gh::Toast>(*engine_));
    // Headless runs apply each cut in the frame after its request, so a replay is exact.
    engine_->set_service(
        std::make_shared<gh::SlicerSettings>(gh::SlicerSettings{options.headless, 0}));

    auto content = std::make_shared<const Content>(load_content(assets_dir() / "content.json"));
    register_scenes(*engine_, content);
    engine_->load_scene(kMainScene);
}

GameApp::~GameApp() = default;

void GameApp::frame() {
    engine_->frame(kFrame);
}

void GameApp::frames(long n) {
    for (long i = 0; i < n; ++i)
        frame();
}

void GameApp::wait(double game_seconds) {
    const double until = engine_->time().time + game_seconds - 1e-9;
    // A paused game (time scale 0) would never get there; give up after a real minute.
    for (long guard = 0; engine_->time().time < until && guard < 3600 * 60; ++guard)
        frame();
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
    engine_->input().push({gh::InputEvent::Type::PointerDown, pointer_, {}});
    engine_->input().push({gh::InputEvent::Type::PointerUp, pointer_, {}});
    frame();
}

void GameApp::key(const std::string& name) {
    engine_->input().push({gh::InputEvent::Type::KeyDown, pointer_, name});
    engine_->input().push({gh::InputEvent::Type::KeyUp, pointer_, name});
    frame();
}

void GameApp::press(const std::string& target, int line) {
    pointer_ = target_pixel(target, line);
    engine_->input().push({gh::InputEvent::Type::PointerDown, pointer_, {}});
    frame();
}

void GameApp::move(const std::string& target, int line) {
    // A hand glides: a fifth of a second of frames, then a frame held still at the end.
    const gh::Vec2 from = pointer_, to = target_pixel(target, line);
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        pointer_ = from + (to - from) * (float(i) / kSteps);
        engine_->input().push({gh::InputEvent::Type::PointerMove, pointer_, {}});
        frame();
    }
    frame();
}

void GameApp::release() {
    engine_->input().push({gh::InputEvent::Type::PointerUp, pointer_, {}});
    frame();
}

// ---- running ----------------------------------------------------------------------------------

bool GameApp::run_script(const std::vector<ScriptCommand>& commands, std::ostream& out) {
    using K = ScriptCommand::Kind;
    for (const auto& c : commands) {
        switch (c.kind) {
            case K::Wait:
                wait(c.number);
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
            case K::Quit:
                return false;
        }
    }
    return true;
}

int GameApp::run(std::ostream& out, std::ostream& err) {
    if (options_.script) {
        std::ifstream f(*options_.script, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        std::vector<ScriptCommand> commands;
        try {
            commands = parse_script(ss.str());
            if (!run_script(commands, out)) return 0;
        } catch (const ScriptError& e) {
            err << "grindhall: " << options_.script->string() << ": " << e.what() << "\n";
            return 2;
        }
        if (options_.frames) frames(*options_.frames);
        return 0;
    }
    if (options_.frames) {
        frames(*options_.frames);
        return 0;
    }
    // Headless play in real time until interrupted.
    err << "grindhall: playing headless in real time (no window yet); Ctrl+C stops. Saves go to "
        << storage_->dir().string() << "\n";
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    auto next = std::chrono::steady_clock::now();
    while (!g_stop) {
        frame();
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    return 0;
}

nlohmann::ordered_json GameApp::dump() const {
    nlohmann::ordered_json j;
    GameManager* gm = GameManager::Instance;
    j["record"] =
        gm ? nlohmann::ordered_json::parse(write_save_text(gm->data)) : nlohmann::ordered_json();
    j["prefs"] = prefs_->all();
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
