/*
 * Translates SDL events into engine events around one shared cursor position and one pointer
 * owner. Mouse, finger and gamepad button events go through press, move and release, which check
 * the owner before they change anything. Stick and d-pad events only store their state;
 * gamepad_frame later turns that state into cursor movement scaled by elapsed time. Because the
 * devices share the cursor, the gamepad carries on from where the mouse or finger left it, and key
 * events carry that position too.
 */
#include "platform/input/sdl_events.h"

#include <algorithm>
#include <cmath>

namespace gh {

std::string key_name(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:  // the back key of phones and some remotes
            return "escape";
        case SDLK_SPACE:
            return "space";
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return "return";
        case SDLK_TAB:
            return "tab";
        case SDLK_BACKSPACE:
            return "backspace";
        case SDLK_UP:
            return "up";
        case SDLK_DOWN:
            return "down";
        case SDLK_LEFT:
            return "left";
        case SDLK_RIGHT:
            return "right";
        default:
            break;
    }
    // SDL numbers the letters, the digits and F1 to F12 in unbroken runs, so the offset gives the
    // name: SDLK_F1 + 2 becomes "f3".
    if (key >= SDLK_a && key <= SDLK_z) return std::string(1, char('a' + (key - SDLK_a)));
    if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, char('0' + (key - SDLK_0)));
    if (key >= SDLK_F1 && key <= SDLK_F12) return "f" + std::to_string(1 + (key - SDLK_F1));
    return {};
}

void SdlInput::press(Owner who, Vec2 at, std::vector<InputEvent>& out) {
    if (owner_ != Owner::None) return;  // another device holds the pointer
    owner_ = who;
    cursor_ = at;
    out.push_back({InputEvent::Type::PointerDown, at, {}});
}

// With no owner, a device may move the pointer without pressing, which is how hovering works. Once
// one owns it, moves from the others are dropped.
void SdlInput::move(Owner who, Vec2 at, std::vector<InputEvent>& out) {
    if (owner_ != Owner::None && owner_ != who) return;
    if (at == cursor_) return;
    cursor_ = at;
    out.push_back({InputEvent::Type::PointerMove, at, {}});
}

// A device whose press was turned away gets no release either, so each PointerUp matches an
// earlier PointerDown from the same owner.
void SdlInput::release(Owner who, Vec2 at, std::vector<InputEvent>& out) {
    if (owner_ != who) return;
    owner_ = Owner::None;
    cursor_ = at;
    out.push_back({InputEvent::Type::PointerUp, at, {}});
}

void SdlInput::translate(const SDL_Event& e, Vec2 window, std::vector<InputEvent>& out) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            const Vec2 at(float(e.button.x), float(e.button.y));
            if (e.type == SDL_MOUSEBUTTONDOWN)
                press(Owner::Mouse, at, out);
            else
                release(Owner::Mouse, at, out);
            return;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            const Vec2 at(float(e.motion.x), float(e.motion.y));
            // The flag is spent on the next real mouse motion, echo or not. Mouse events carry
            // whole numbers while the cursor may be fractional, so 100.7 can come back as 100 or
            // 101; the tolerance absorbs that rounding.
            if (warp_echo_) {
                warp_echo_ = false;
                if (std::abs(at.x - cursor_.x) < 1.5f && std::abs(at.y - cursor_.y) < 1.5f) return;
            }
            // A pointer that a finger or the gamepad holds is theirs to move.
            move(Owner::Mouse, at, out);
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            // SDL gives finger positions as fractions of the window: 0.5 in a window 800 wide is
            // 400.
            const Vec2 at(e.tfinger.x * window.x, e.tfinger.y * window.y);
            if (e.type == SDL_FINGERDOWN) {
                // Set only when the press below will be accepted. Otherwise a second finger would
                // replace the id of the one holding the pointer, whose release would then be
                // ignored.
                if (owner_ == Owner::None) finger_ = e.tfinger.fingerId;
                press(Owner::Touch, at, out);
                return;
            }
            if (owner_ != Owner::Touch || e.tfinger.fingerId != finger_) return;
            if (e.type == SDL_FINGERMOTION)
                move(Owner::Touch, at, out);
            else
                release(Owner::Touch, at, out);
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Auto-repeat is dropped, so a held key yields a single KeyDown.
            if (e.key.repeat) return;
            std::string name = key_name(e.key.keysym.sym);
            if (name.empty()) return;
            out.push_back(
                {e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp,
                 cursor_, std::move(name)});
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:  // south
                    // The button presses wherever the shared cursor stands, since it has no
                    // position of its own.
                    if (down)
                        press(Owner::Pad, cursor_, out);
                    else
                        release(Owner::Pad, cursor_, out);
                    return;
                case SDL_CONTROLLER_BUTTON_B:  // east: back
                    out.push_back({down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp,
                                   cursor_, "escape"});
                    return;
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                    dpad_x_ = down ? -1 : 0;
                    return;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                    dpad_x_ = down ? 1 : 0;
                    return;
                case SDL_CONTROLLER_BUTTON_DPAD_UP:
                    dpad_y_ = down ? -1 : 0;
                    return;
                case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                    dpad_y_ = down ? 1 : 0;
                    return;
                default:
                    return;
            }
        }
        case SDL_CONTROLLERAXISMOTION:
            // SDL reports an axis only when it changes, so the value is kept for gamepad_frame to
            // apply while the stick is held still.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) axis_x_ = e.caxis.value;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) axis_y_ = e.caxis.value;
            return;
        default:
            return;
    }
}

bool SdlInput::gamepad_frame(double dt, Vec2 window, std::vector<InputEvent>& out) {
    auto deflection = [](int v) {
        if (std::abs(v) < kDeadZone) return 0.0f;
        // Rescaled to start from zero at the edge of the dead zone, so the cursor doesn't jump:
        // 8000 gives 0 and 20384 about 0.5. The cap is for -32768, which lands just above 1.
        const float s = (std::abs(v) - kDeadZone) / float(32767 - kDeadZone);
        return (v < 0 ? -1.0f : 1.0f) * std::min(1.0f, s);
    };
    float dx = deflection(axis_x_) + float(dpad_x_);
    float dy = deflection(axis_y_) + float(dpad_y_);
    if (dx == 0 && dy == 0) return false;
    if (owner_ != Owner::None && owner_ != Owner::Pad) return false;
    // Stick and d-pad add up, so both pushed the same way would otherwise double the speed.
    dx = std::clamp(dx, -1.0f, 1.0f);
    dy = std::clamp(dy, -1.0f, 1.0f);
    // The height scales both axes, so sideways and vertical speeds match: a height of 1000 and a
    // dt of 0.02 give 22 points.
    const float step = kPadSpeed * window.y * float(dt);
    Vec2 at = cursor_ + Vec2(dx, dy) * step;
    // The inner max keeps the upper bound from falling below the lower one for a zero-sized
    // window, which std::clamp doesn't allow.
    at.x = std::clamp(at.x, 0.0f, std::max(0.0f, window.x - 1));
    at.y = std::clamp(at.y, 0.0f, std::max(0.0f, window.y - 1));
    // Pushing against the window edge moves nothing, so it sends no event and asks for no cursor
    // warp.
    if (at == cursor_) return false;
    cursor_ = at;
    out.push_back({InputEvent::Type::PointerMove, at, {}});
    return true;
}

}  // namespace gh
