#pragma once
// The desktop window and its OpenGL 3.3 core context.
#include <stdexcept>
#include <string>

#include "platform/engine/math.h"

struct SDL_Window;

namespace gh {

struct WindowSettings {
    std::string title = "Grindhall";
    int width = 1280;  // points
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
};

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
    void set_fullscreen(bool on);
    // True when swaps wait for the display; otherwise the caller caps the frame rate.
    bool vsync() const { return vsync_; }

    void swap();
    void warp_cursor(Vec2 at);
    SDL_Window* sdl() const { return window_; }

  private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool vsync_ = false;
};

}  // namespace gh
