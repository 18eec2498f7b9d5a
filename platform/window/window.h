#pragma once
// The desktop window and its OpenGL 3.3 core context.
#include <stdexcept>
#include <string>

#include "platform/engine/math.h"

struct SDL_Window;

namespace gh {

struct WindowSettings {
    std::string title = "Grindhall";
    int width = 1280;  // points; the first window shrinks to fit its screen
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
};

// A window's place on the screen, in points.
struct WindowPlace {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const WindowPlace&) const = default;
};

// Where a window of `w` x `h` opens on a screen whose usable area is `screen`: at most 90 % of it
// each way (scaled down as a whole, so it keeps its shape), never below the smallest window we
// allow unless the screen is smaller still, and centred.
WindowPlace fit_window(int w, int h, const WindowPlace& screen);

class Window {
  public:
    // Throws std::runtime_error when there is no display or no GL 3.3 core context.
    explicit Window(const WindowSettings& settings);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // In points: the units of mouse positions and of the engine's screen.
    Vec2 size() const;
    // In pixels: what the GL viewport covers. Larger than size() on a high-DPI screen.
    void drawable_size(int& w, int& h) const;
    // Drawable pixels per point.
    float pixel_scale() const;

    bool fullscreen() const { return fullscreen_; }
    // Desktop fullscreen. Without a window manager nobody would carry out SDL's request, so the
    // window itself goes borderless over the whole screen, and back to where it was.
    void set_fullscreen(bool on);
    // The window's place now, as the display server has it.
    WindowPlace place() const;
    // True when swaps wait for the display; otherwise the caller caps the frame rate.
    bool vsync() const { return vsync_; }

    void swap();
    void warp_cursor(Vec2 at);
    SDL_Window* sdl() const { return window_; }

  private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool by_hand_ = false;  // fullscreen made by the window itself (no window manager)
    WindowPlace windowed_;  // where it was before fullscreen
    bool vsync_ = false;
};

}  // namespace gh
