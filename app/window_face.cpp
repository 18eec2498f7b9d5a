/*
 * Connects SDL and OpenGL to an engine that runs the game. attach() must come first: it opens the
 * display, window, renderer and sound, and the other calls lean on what it made. For a frame,
 * poll() turns SDL events into input, clock() measures the step and may sleep, and present() draws
 * the scene and swaps. Fullscreen and vsync live both in the shared DisplaySetup and in the
 * window, and the key handler and present() keep the two in step. The last draw list is kept so
 * that a screenshot can draw it again.
 */
#include "app/window_face.h"

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <time.h>
#include <map>
#include <thread>

#include "game/art/icons.h"
#include "game/controller/wire.h"
#include "platform/audio/mixer_audio.h"
#include "platform/device/toast.h"
#include "platform/input/sdl_events.h"
#include "platform/render/draw_list.h"
#include "platform/render/gl/renderer.h"
#include "platform/storage/setup_store.h"
#include "platform/ui/focus.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"
#include "scenes/content.h"

namespace {

constexpr const char* kWidthKey = "WINDOW_WIDTH";
constexpr const char* kHeightKey = "WINDOW_HEIGHT";
// About 16.7 ms. clock() also returns it as the step of its first call, when there is no earlier
// frame to measure from.
constexpr double kCap = 1.0 / 60.0;  // frame cap when swaps do not wait for the display

// The application's icon on the window: its title bar, the task switcher.
void set_window_icon(SDL_Window* window) {
    const gh::IconImage icon = gh::make_icon(kAppIcon, 64);
    if (!window || icon.w == 0) return;
    std::vector<uint8_t> px = gh::straight_rgba(icon);
    // The surface borrows the pixels of px instead of copying them, so px has to stay alive until
    // the surface is freed. RGBA32 means the bytes lie in R, G, B, A order on either endianness,
    // and icon.w * 4 is the length of a row in bytes.
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), icon.w, icon.h, 32,
                                                            icon.w * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window, s);
        SDL_FreeSurface(s);
    }
}

// The constructor only stores the options. engine_, window_ and renderer_ are null until attach(),
// and most methods use them unchecked; prefs_ and mixer_ may stay null for good, so their users
// test them.
class WindowFace : public Face {
  public:
    explicit WindowFace(const WindowFaceOptions& o) : options_(o) {}

    ~WindowFace() override {
        for (auto& [id, pad] : pads_)
            SDL_GameControllerClose(pad);
        // The renderer goes before the window, the reverse of how attach() made them, because its
        // OpenGL work belongs to that window.
        renderer_.reset();
        window_.reset();
        SDL_EnableScreenSaver();
    }

    bool headless() const override { return false; }

    void attach(gh::Engine& engine) override {
        engine_ = &engine;
        // We read touches as touches and clicks as clicks; the copies SDL can make of each
        // are also filtered out later, in case a driver makes them anyway.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        // Hints are set before the subsystems start, so that SDL sees them from the beginning.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        // The player's mapping file is read below, where the log can say how it went.
        SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLERCONFIG_FILE, "", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
            throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
        load_pad_mappings(engine);
        gh::WindowSettings ws;
        // May be null when the engine has no SetupStore. The window then opens at its default
        // size, and later changes of size or fullscreen are not stored.
        prefs_ = engine.service<gh::SetupStore>();
        if (prefs_) {
            const int w = prefs_->get_int(kWidthKey), h = prefs_->get_int(kHeightKey);
            // The stored pair is taken or dropped as a whole: 1280 by 100 fails the height test,
            // so both width and height stay at the defaults of WindowSettings.
            if (w >= 320 && h >= 240 && w <= 16384 && h <= 16384) {
                ws.width = w;
                ws.height = h;
            }
        }
        // The player's display setup: stored, with --fullscreen over it. The settings change it
        // while the game runs; present() follows.
        auto& display = gh::DisplaySetup::of(engine);
        read_display_setup(display);
        ws.fullscreen = display.fullscreen;
        ws.vsync = display.vsync;
        window_ = std::make_unique<gh::Window>(ws);
        // What the window got, which can differ from what the setup asked for. clock() goes by the
        // first, follow_display_setup() by the second.
        swap_waits_ = window_->vsync();
        vsync_asked_ = display.vsync;
        set_window_icon(window_->sdl());
        renderer_ = std::make_unique<gh::gl::Renderer>();
        auto log = [e = &engine](std::string_view line) { e->log().write(line); };
        try {
            auto mixer = std::make_shared<gh::MixerAudio>(assets_dir() / "sounds", log);
            // The raw pointer lets set_away() pause the sound; the shared_ptr given to the engine
            // is what keeps the mixer alive.
            mixer_ = mixer.get();
            engine.set_service<gh::AudioBackend>(mixer);
        } catch (const std::exception& e) {
            engine.log().write(gh::LogLevel::Warning, std::string("Could not start the sound (") +
                                                          e.what() +
                                                          "); the game plays without sound.");
            engine.set_service<gh::AudioBackend>(std::make_shared<gh::SilentAudio>());
        }
        SDL_DisableScreenSaver();
        engine.set_screen_size(window_->size());
        // Starts the frame timer here, so that the time spent opening the window and sound does
        // not count towards the first frame.
        last_ = std::chrono::steady_clock::now();
    }

    // Drains the whole SDL queue. Pad buttons and keys are first offered to pad_focus(),
    // face_key() and face_key_up(); what those do not claim goes on to input_.translate(), which
    // gets in.events to add to. The window size is read once, so one poll places its events
    // against one size.
    void poll(FaceInput& in) override {
        SDL_Event e;
        const gh::Vec2 size = window_->size();
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    in.quit = true;
                    break;
                case SDL_WINDOWEVENT:
                    window_event(e.window, in);
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    // For an added device, which is an index into the devices present now; for a
                    // removed one it is the instance ID. The map is keyed by instance ID so that
                    // the removal can find the pad.
                    if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
                        pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
                        SDL_GameControllerClose(it->second);
                        pads_.erase(it);
                    }
                    break;
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_CONTROLLERBUTTONUP:
                    if (pad_focus(e.cbutton, in.events)) break;
                    input_.translate(e, size, in.events);
                    break;
                case SDL_KEYDOWN:
                    if (face_key(e.key)) break;
                    input_.translate(e, size, in.events);
                    break;
                case SDL_KEYUP:
                    if (face_key_up(e.key)) break;
                    input_.translate(e, size, in.events);
                    break;
                default:
                    input_.translate(e, size, in.events);
                    break;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(now - last_poll_).count();
        last_poll_ = now;
        // The step is capped at 0.1 s, so a long gap between polls counts as no more than that. On
        // true the system cursor is moved to where input_ has it, and input_ is told afterwards.
        if (input_.gamepad_frame(std::min(dt, 0.1), size, in.events)) {
            window_->warp_cursor(input_.cursor());
            input_.cursor_warped();
        }
    }

    double last_wait() const override { return wait_; }

    // Returns the seconds since the last frame, sleeping first when swaps do not hold the pace.
    // With swap_waits_ false and 10 ms gone since last_, it sleeps about 6.7 ms, puts that in
    // wait_ and returns about 0.0167. With swap_waits_ true it does not sleep and wait_ is 0.
    double clock() override {
        auto now = std::chrono::steady_clock::now();
        wait_ = 0;
        if (!swap_waits_) {
            const auto due =
                last_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(kCap));
            if (now < due) {
                const auto asleep = now;
                std::this_thread::sleep_until(due);
                now = std::chrono::steady_clock::now();
                wait_ = std::chrono::duration<double>(now - asleep).count();
            }
        }
        double dt = first_ ? kCap : std::chrono::duration<double>(now - last_).count();
        // The CPU the whole program spent over the frame, the rasteriser's threads with it.
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const double cpu_now = double(cpu.tv_sec) + 1e-9 * double(cpu.tv_nsec);
        // The renderer gets the measured step, before the clamp below. The first call is skipped
        // because last_cpu_ holds no earlier reading yet.
        if (!first_) renderer_->frame_time(dt, cpu_now - last_cpu_);
        last_cpu_ = cpu_now;
        first_ = false;
        last_ = now;
        // A stall (a drag of the window, a debugger) is not a leap in game time.
        return std::clamp(dt, 0.0, 0.25);
    }

    void present(const gh::Scene* scene, const FrameFacts* facts) override {
        // Comes before the size is read, as a switch to or from fullscreen can change the drawable
        // size this frame is built for.
        follow_display_setup();
        int w = 0, h = 0;
        window_->drawable_size(w, h);
        gh::DrawSettings ds;
        ds.screen = gh::Vec2(float(w), float(h));
        ds.ui_scale = window_->pixel_scale();
        ds.time = engine_->time().unscaled_time;
        // A null scene gives an empty list, which is still drawn and swapped. The list is stored
        // because screenshot() draws from it.
        last_list_ = scene ? gh::build_draw_list(*scene, ds) : gh::DrawList{};
        if (facts) {
            gh::gl::Overlay o;
            o.shown = true;
            o.fps = facts->fps;
            o.frame_ms = facts->frame_ms;
            o.pieces = facts->pieces;
            o.bodies = int(facts->bodies);
            renderer_->set_overlay(o);
        }
        renderer_->draw(last_list_, w, h);
        window_->swap();
    }

    bool want_facts() const override { return overlay_; }

    void idle() override {
        // Away: wake for the window's events only, leaving them queued for poll().
        SDL_WaitEventTimeout(nullptr, 100);
        // Moves the frame timer on, so the time spent waiting is not counted in the next step from
        // clock().
        last_ = std::chrono::steady_clock::now();
    }

    gh::Vec2 screen_size() const override { return window_->size(); }

    bool screenshot(const std::filesystem::path& file, std::string& error) override {
        // Draw the last frame again and read it before any swap, so the pixels are certain.
        int w = 0, h = 0;
        window_->drawable_size(w, h);
        renderer_->draw(last_list_, w, h);
        std::vector<uint8_t> px = renderer_->read_rgba(w, h);
        // Guards the PNG writer, which reads w * h * 4 bytes: a window of 800 by 600 needs
        // 1,920,000. A smaller buffer or an empty window ends with an error text instead.
        if (w <= 0 || h <= 0 || px.size() < size_t(w) * size_t(h) * 4) {
            error = "there is no frame to take a screenshot of yet";
            return false;
        }
        if (!stbi_write_png(file.string().c_str(), w, h, 4, px.data(), w * 4)) {
            error = "cannot write the screenshot " + file.string();
            return false;
        }
        return true;
    }

  private:
    // F11 and Alt+Enter switch fullscreen, F3 the statistics; the game never sees them.
    bool face_key(const SDL_KeyboardEvent& k) {
        const SDL_Keycode sym = k.keysym.sym;
        const bool alt_enter = sym == SDLK_RETURN && (k.keysym.mod & KMOD_ALT);
        if (sym == SDLK_F11 || alt_enter) {
            if (!k.repeat) {
                window_->set_fullscreen(!window_->fullscreen());
                remember_fullscreen();
            }
            return true;
        }
        if (sym == SDLK_F12) {
            if (!k.repeat) player_screenshot();
            return true;
        }
        if (sym == SDLK_F3) {
            if (!k.repeat) {
                overlay_ = !overlay_;
                // present() sets an overlay only when it is given facts, so switching the
                // statistics off has to clear the one the renderer holds.
                if (!overlay_) renderer_->set_overlay({});
            }
            return true;
        }
        return false;
    }
    // Claims the releases that go with face_key(), so the game does not get a key up for a press
    // it was not shown.
    bool face_key_up(const SDL_KeyboardEvent& k) {
        const SDL_Keycode sym = k.keysym.sym;
        return sym == SDLK_F11 || sym == SDLK_F3 || sym == SDLK_F12 ||
               (sym == SDLK_RETURN && (k.keysym.mod & KMOD_ALT));
    }

    // The d-pad moves the UI focus as the arrow keys do; the south button presses the focused
    // control while a focus shows (else it presses at the cursor, as ever).
    bool pad_focus(const SDL_ControllerButtonEvent& b, std::vector<gh::InputEvent>& out) {
        const bool down = b.type == SDL_CONTROLLERBUTTONDOWN;
        const char* key = nullptr;
        switch (b.button) {
            case SDL_CONTROLLER_BUTTON_DPAD_UP:
                key = "up";
                break;
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                key = "down";
                break;
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                key = "left";
                break;
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                key = "right";
                break;
            case SDL_CONTROLLER_BUTTON_A: {
                // The choice is made on the press and kept for the release. If a focus shows on
                // the press but is gone by the release, the release is still sent as "return", so
                // the key does not stay down. Line by line, the flag is read for the key first and
                // cleared after.
                if (down) {
                    gh::Scene* s = engine_->scene();
                    auto* focus = s ? s->find_system<gh::FocusSystem>() : nullptr;
                    south_presses_focus_ = focus && focus->focused();
                }
                if (south_presses_focus_) key = "return";
                if (!down) south_presses_focus_ = false;
                break;
            }
            default:
                break;
        }
        if (!key) return false;
        out.push_back({down ? gh::InputEvent::Type::KeyDown : gh::InputEvent::Type::KeyUp,
                       input_.cursor(), key});
        return true;
    }

    // F12: a picture of the window in the player's pictures folder, told in a toast.
    void player_screenshot() {
        const auto* storage = engine_->service<gh::Storage>();
        const std::filesystem::path dir = gh::pictures_dir(storage ? storage->dir() : ".");
        std::error_code ec;
        // The error code keeps this from throwing. If the folder cannot be made, writing the file
        // fails below and the player is told there.
        std::filesystem::create_directories(dir, ec);
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        std::filesystem::path file = dir / ("Grindhall-" + std::string(stamp) + ".png");
        // The stamp is exact to a second, so a second picture within it gets "-2" before ".png",
        // the next "-3". exists() gives false on an error, which ends the loop.
        for (int n = 2; std::filesystem::exists(file, ec); ++n)
            file = dir / ("Grindhall-" + std::string(stamp) + "-" + std::to_string(n) + ".png");
        std::string error;
        if (screenshot(file, error)) {
            engine_->log().write("Saved a screenshot as " + file.string());
            gh::Toast::of(*engine_).show("Screenshot saved in " + dir.string());
        } else {
            engine_->log().write(gh::LogLevel::Warning, "Could not save a screenshot: " + error);
            gh::Toast::of(*engine_).show("Could not save the screenshot");
        }
    }

    // Gamepad mappings of the player's own, from the file SDL_GAMECONTROLLERCONFIG_FILE names.
    static void load_pad_mappings(gh::Engine& engine) {
        const char* file = std::getenv("SDL_GAMECONTROLLERCONFIG_FILE");
        // Unset or empty means the player has no mappings of their own; nothing is logged for
        // that.
        if (!file || !*file) return;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            engine.log().write(gh::LogLevel::Warning, std::string("Could not read the gamepad "
                                                                  "mappings in ") +
                                                          file + ": there is no such file");
            return;
        }
        const int n = SDL_GameControllerAddMappingsFromFile(file);
        if (n < 0)
            engine.log().write(gh::LogLevel::Warning, std::string("Could not read the gamepad "
                                                                  "mappings in ") +
                                                          file + ": " + SDL_GetError());
        else
            engine.log().write("Read " + std::to_string(n) + " gamepad mapping(s) from " + file);
    }

    void window_event(const SDL_WindowEvent& w, FaceInput& in) {
        switch (w.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                set_away(true, in);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
                set_away(false, in);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                remember_size();
                break;
            default:
                break;
        }
    }

    // Acts only on a change: losing focus and then being minimised gives two events, but the
    // second finds away_ already set and returns. in.pause is therefore written just when the
    // state flips, together with the sound and the screen saver.
    void set_away(bool away, FaceInput& in) {
        if (!options_.interactive || away == away_) return;
        away_ = away;
        in.pause = away;
        if (mixer_) mixer_->pause(away);
        if (away)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }

    void remember_size() {
        // Fullscreen, minimised and maximised sizes are not stored, so the next start gets the
        // size of the ordinary window.
        if (!prefs_ || window_->fullscreen()) return;
        if (SDL_GetWindowFlags(window_->sdl()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
            return;
        const gh::Vec2 s = window_->size();
        if (prefs_->get_int(kWidthKey) != int(s.x)) prefs_->set_int(kWidthKey, int(s.x));
        if (prefs_->get_int(kHeightKey) != int(s.y)) prefs_->set_int(kHeightKey, int(s.y));
    }

    void read_display_setup(gh::DisplaySetup& d) const {
        using namespace controller_wire;
        auto stored = [&](const char* key, bool fallback) {
            // The key is looked up only when the store exists and has it; otherwise the fallback
            // stands, for instance vsync on. Any number but 0 counts as true.
            return prefs_ && prefs_->has(key) ? prefs_->get_int(key) != 0 : fallback;
        };
        d.fullscreen = options_.fullscreen || stored(kFullscreenKey, false);
        d.vsync = stored(kVsyncKey, true);
        d.reduced_motion = stored(kReducedMotionKey, false);
        // The type is checked before the value is read as a float, and the result is clamped to
        // the allowed range. Without a usable number d.ui_scale keeps the value it had.
        if (prefs_ && prefs_->has(kUiScaleKey) && prefs_->all().at(kUiScaleKey).is_number())
            d.ui_scale = std::clamp(prefs_->all().at(kUiScaleKey).get<float>(),
                                    gh::DisplaySetup::kMinUiScale, gh::DisplaySetup::kMaxUiScale);
    }

    // The settings switched fullscreen or vsync: the window does as they say.
    void follow_display_setup() {
        auto& d = gh::DisplaySetup::of(*engine_);
        if (d.fullscreen != window_->fullscreen()) {
            window_->set_fullscreen(d.fullscreen);
            // Reading the result back matters when the switch fails: the setting then agrees with
            // the window again, and the next frame does not try once more.
            d.fullscreen = window_->fullscreen();  // what it managed
        }
        // Compared with what was last asked, not with what was got, so a refused vsync is not
        // asked for again every frame.
        if (d.vsync != vsync_asked_) {
            vsync_asked_ = d.vsync;
            // Tries adaptive vsync (-1) first and plain vsync (1) if that is refused. When both
            // fail, or vsync is off, the interval becomes 0 and clock() caps the frames by
            // sleeping.
            swap_waits_ =
                d.vsync && (SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0);
            if (!swap_waits_) SDL_GL_SetSwapInterval(0);
        }
    }

    // F11 and Alt+Enter are the fullscreen setting too.
    void remember_fullscreen() {
        // The shared setup must follow the window here. Otherwise the next present() would see the
        // two differ and undo the key press.
        gh::DisplaySetup::of(*engine_).fullscreen = window_->fullscreen();
        if (prefs_) prefs_->set_int(controller_wire::kFullscreenKey, window_->fullscreen() ? 1 : 0);
    }

    WindowFaceOptions options_;
    gh::Engine* engine_ = nullptr;
    gh::SetupStore* prefs_ = nullptr;  // the player's setup: the window's size
    std::unique_ptr<gh::Window> window_;
    std::unique_ptr<gh::gl::Renderer> renderer_;
    // Not owned; the engine's audio service holds it. Null when the game plays without sound.
    gh::MixerAudio* mixer_ = nullptr;
    gh::SdlInput input_;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    gh::DrawList last_list_;
    // last_ is the time of the last frame and gets its first value in attach(); last_poll_ is kept
    // apart for the gamepad step in poll().
    std::chrono::steady_clock::time_point last_, last_poll_ = std::chrono::steady_clock::now();
    double last_cpu_ = 0;  // the program's CPU time at the last frame's start, in seconds
    bool first_ = true;
    bool away_ = false;
    bool overlay_ = false;
    // Set from the press of the south button until its release, while that press stands for
    // "return".
    bool south_presses_focus_ = false;
    bool swap_waits_ = false;  // swaps wait for the display, so frames need no cap
    double wait_ = 0;          // what the last clock() slept to keep the frame cap
    bool vsync_asked_ = true;  // what the setup asked for when the swap interval was last set
};

}  // namespace

// Opens nothing yet: the window comes with attach(), which is also where a display that cannot be
// opened throws.
std::unique_ptr<Face> make_window_face(const WindowFaceOptions& options) {
    return std::make_unique<WindowFace>(options);
}
