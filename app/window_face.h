#pragma once
// The desktop face: an SDL2 window with OpenGL, sound through SDL2_mixer, the mouse, touch and
// gamepads. Only the program and the window tests link it.
#include <memory>

#include "app/face.h"

struct WindowFaceOptions {
    bool fullscreen = false;
    // A person is playing: losing focus or minimising pauses the game. Scripts, frame counts and
    // replays have nobody to come back, so they run on.
    bool interactive = true;
};

std::unique_ptr<Face> make_window_face(const WindowFaceOptions& options);
