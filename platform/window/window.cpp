#include "platform/window/window.h"

#include <SDL.h>

namespace gh {

namespace {
std::runtime_error sdl_failure(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}
}  // namespace

Window::Window(const WindowSettings& s) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw sdl_failure("cannot open the display");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               s.width, s.height, flags);
    if (!window_) throw sdl_failure("cannot open a window");
    SDL_SetWindowMinimumSize(window_, 320, 240);
    fullscreen_ = s.fullscreen;
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        SDL_DestroyWindow(window_);
        throw sdl_failure("cannot get an OpenGL 3.3 core context");
    }
    SDL_GL_MakeCurrent(window_, context_);
    // Adaptive sync first, then plain vsync; without either the caller caps the frame rate.
    vsync_ = s.vsync && (SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0);
    if (!vsync_) SDL_GL_SetSwapInterval(0);
}

Window::~Window() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
}

Vec2 Window::size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {float(w), float(h)};
}

void Window::drawable_size(int& w, int& h) const {
    SDL_GL_GetDrawableSize(window_, &w, &h);
}

float Window::pixel_scale() const {
    int w = 0, h = 0;
    drawable_size(w, h);
    const Vec2 pts = size();
    return pts.x > 0 ? float(w) / pts.x : 1.0f;
}

void Window::set_fullscreen(bool on) {
    if (on == fullscreen_) return;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = on;
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

void Window::warp_cursor(Vec2 at) {
    SDL_WarpMouseInWindow(window_, int(at.x + 0.5f), int(at.y + 0.5f));
}

}  // namespace gh
