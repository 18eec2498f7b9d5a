/*
 * Opens a resizable SDL window with an OpenGL 3.3 core context, fits it to the screen and moves it
 * in and out of fullscreen. The constructor works out the place with usable_screen and fit_window,
 * creates the context, settles vsync and only then goes fullscreen, through the same
 * set_fullscreen that later calls use. Entering fullscreen records the windowed place and which
 * method was used, and leaving undoes that same method.
 */
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#ifdef GH_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace gh {

namespace {
constexpr int kMinWidth = 320, kMinHeight = 240;

std::runtime_error sdl_failure(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

// Whether a window manager runs that carries out fullscreen requests. Only X11 can be without
// one; there a manager announces itself on the root window.
bool has_window_manager(SDL_Window* w) {
#ifdef GH_HAVE_X11
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the version filled in first and fails without it.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* d = info.info.x11.display;
    // True means the atom is looked up but not created, so None shows that no manager has ever
    // announced itself on this display.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property or one of another type still returns Success, with no items, so the count
    // has to be checked too.
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data) XFree(data);
    return found;
#else
    (void)w;
    return true;
#endif
}

WindowPlace usable_screen(int display) {
    SDL_Rect r{0, 0, 0, 0};
    // Falls back to the full bounds; if those fail as well, the size can stay zero, which
    // fit_window takes as an unknown screen.
    if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0)
        SDL_GetDisplayBounds(display, &r);
    return {r.x, r.y, r.w, r.h};
}
}  // namespace

WindowPlace fit_window(int w, int h, const WindowPlace& screen) {
    // At least 1, because both sizes are divisors below.
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (screen.w <= 0 || screen.h <= 0) return {0, 0, w, h};
    const double room_w = 0.9 * screen.w, room_h = 0.9 * screen.h;
    // The tighter side decides: 1280 x 720 on a usable 1366 x 768 has room for 1229.4 x 691.2, so
    // s is 0.96 and the window opens 1229 x 691 at (68, 38) from the screen's corner.
    double s = std::min({1.0, room_w / w, room_h / h});
    // Not below the smallest window, as long as that still fits.
    s = std::max(s,
                 std::min({double(kMinWidth) / w, double(kMinHeight) / h, room_w / w, room_h / h}));
    WindowPlace p;
    p.w = std::max(1, int(w * s + 0.5));
    p.h = std::max(1, int(h * s + 0.5));
    p.x = screen.x + (screen.w - p.w) / 2;
    p.y = screen.y + (screen.h - p.h) / 2;
    return p;
}

Window::Window(const WindowSettings& s) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw sdl_failure("cannot open the display");
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Windowed first, fitted to the first screen; fullscreen after, the same way F11 goes there.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const WindowPlace at = fit_window(s.width, s.height, usable_screen(0));
    window_ = SDL_CreateWindow(s.title.c_str(), at.x, at.y, at.w, at.h, flags);
    if (!window_) throw sdl_failure("cannot open a window");
    // Capped at the opened size, since a larger minimum would make SDL grow a window that was
    // fitted to a small screen.
    SDL_SetWindowMinimumSize(window_, std::min(kMinWidth, at.w), std::min(kMinHeight, at.h));
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        // The destructor does not run when the constructor throws, so the window is released here.
        SDL_DestroyWindow(window_);
        throw sdl_failure("cannot get an OpenGL 3.3 core context");
    }
    SDL_GL_MakeCurrent(window_, context_);
    // Adaptive sync first, then plain vsync; without either the caller caps the frame rate.
    vsync_ = s.vsync && (SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0);
    if (!vsync_) SDL_GL_SetSwapInterval(0);
    if (s.fullscreen) set_fullscreen(true);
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

WindowPlace Window::place() const {
    WindowPlace p;
    SDL_GetWindowPosition(window_, &p.x, &p.y);
    SDL_GetWindowSize(window_, &p.w, &p.h);
    return p;
}

void Window::set_fullscreen(bool on) {
    // Entering twice would otherwise overwrite windowed_ with the fullscreen place.
    if (on == fullscreen_) return;
    if (on) {
        windowed_ = place();
        if (has_window_manager(window_)) {
            by_hand_ = false;
            // Set only on success, so after a failure the same call can be tried again.
            if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
                fullscreen_ = true;
            return;
        }
        // Borderless over the whole screen the window is on; the display server moves and sizes
        // it at once, and the drawable follows.
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
        SDL_Rect r{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(display, &r) != 0) return;
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, r.x, r.y);
        SDL_SetWindowSize(window_, r.w, r.h);
        SDL_RaiseWindow(window_);
        by_hand_ = true;
        fullscreen_ = true;
        return;
    }
    if (by_hand_) {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        by_hand_ = false;
        fullscreen_ = false;
        return;
    }
    if (SDL_SetWindowFullscreen(window_, 0) == 0) fullscreen_ = false;
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

void Window::warp_cursor(Vec2 at) {
    // Adding a half makes the cast round to the nearest point: 10.6 becomes 11.
    SDL_WarpMouseInWindow(window_, int(at.x + 0.5f), int(at.y + 0.5f));
}

}  // namespace gh
