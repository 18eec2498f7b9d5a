#pragma once
// SDL events in, the engine's input events out. The mouse, one finger and a gamepad all drive
// the one pointer: whichever presses first owns it until it lets go, and the copies SDL makes
// of touches as mouse clicks (and of clicks as touches) are dropped, so nothing arrives twice.
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/engine/input.h"

namespace gh {

// The game's name for a key ("escape", "a", "f3"), or "" for a key it has no name for.
std::string key_name(SDL_Keycode key);

class SdlInput {
  public:
    // Appends what `e` means to the game to `out`. `window` is the window size in points, the
    // same units as the mouse and the engine's screen size.
    void translate(const SDL_Event& e, Vec2 window, std::vector<InputEvent>& out);

    // Moves the gamepad cursor by the stick or d-pad held for `dt` seconds. Returns true and
    // appends a PointerMove when it moved; the caller then shows the system cursor there (see
    // cursor_warped).
    bool gamepad_frame(double dt, Vec2 window, std::vector<InputEvent>& out);
    Vec2 cursor() const { return cursor_; }
    // The system cursor was put at cursor(): the motion event that echoes it is not news.
    void cursor_warped() { warp_echo_ = true; }

    // Full deflection moves this many window heights a second.
    static constexpr float kPadSpeed = 1.1f;
    static constexpr int kDeadZone = 8000;

  private:
    enum class Owner { None, Mouse, Touch, Pad };
    void press(Owner who, Vec2 at, std::vector<InputEvent>& out);
    void move(Owner who, Vec2 at, std::vector<InputEvent>& out);
    void release(Owner who, Vec2 at, std::vector<InputEvent>& out);

    Owner owner_ = Owner::None;
    SDL_FingerID finger_ = 0;
    Vec2 cursor_{0};
    bool warp_echo_ = false;
    int axis_x_ = 0, axis_y_ = 0;  // left stick
    int dpad_x_ = 0, dpad_y_ = 0;  // -1, 0, 1
};

}  // namespace gh
