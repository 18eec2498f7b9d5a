/*
 * The queries share info_of, which gets the X11 handles out of SDL; Xlib then answers in
 * root-window coordinates, and a window elsewhere gets a fallback value.
 */
#include "tests/window/x_screen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
bool info_of(SDL_Window* w, SDL_SysWMinfo& info) {
    // SDL reads this version to learn the struct's layout, so it must be set before the call.
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11;
}
}  // namespace

bool on_x11(SDL_Window* w) {
    SDL_SysWMinfo info;
    return info_of(w, info);
}

std::array<int, 3> screen_pixel(SDL_Window* w, int x, int y) {
    SDL_SysWMinfo info;
    if (!info_of(w, info)) return {-1, -1, -1};
    Display* d = info.info.x11.display;
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return {-1, -1, -1};
    // Eight bits per channel, red highest: 0x336699 gives {51, 102, 153}.
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

gh::WindowPlace real_place(SDL_Window* w) {
    SDL_SysWMinfo info;
    if (!info_of(w, info)) return {};
    Display* d = info.info.x11.display;
    XWindowAttributes a;
    XGetWindowAttributes(d, info.info.x11.window, &a);
    int x = 0, y = 0;
    Window child;
    // Maps the window's own corner (0, 0) to the root window.
    XTranslateCoordinates(d, info.info.x11.window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}
