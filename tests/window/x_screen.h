#pragma once
// What an X11 display shows and where it has a window, asked of the display server itself (not
// of SDL, which may believe otherwise). Kept apart: Xlib's macros clash with test headers.
#include <array>

#include "platform/window/window.h"

struct SDL_Window;

// False when the window is not on an X11 display.
bool on_x11(SDL_Window* w);
// The colour of one pixel of the whole screen, {-1,-1,-1} when it cannot be read.
std::array<int, 3> screen_pixel(SDL_Window* w, int x, int y);
// The window's place on the screen.
gh::WindowPlace real_place(SDL_Window* w);
