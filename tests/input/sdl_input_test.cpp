// SDL events to the game's pointer and keys: one owner of the pointer at a time, SDL's copies of
// touches and clicks dropped, the gamepad's cursor, press and back.
#include <gtest/gtest.h>

#include "platform/input/sdl_events.h"

using gh::InputEvent;
using T = InputEvent::Type;

namespace {

// The sides differ, so a finger's x scaled by the height would show: 0.5, 0.5 must give 500,250.
const gh::Vec2 kWindow{1000, 500};

// The default `which` stands for a real mouse; SDL_TOUCH_MOUSEID in its place marks a click that
// SDL made from a touch.
SDL_Event button(Uint32 type, int x, int y, Uint32 which = 0, Uint8 b = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = b;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event motion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// x and y are fractions of the window, not pixels. The default touch id only has to differ from
// SDL_MOUSE_TOUCHID, which marks a touch that SDL made from the mouse.
SDL_Event finger(Uint32 type, float x, float y, SDL_FingerID id = 1, SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event key(Uint32 type, SDL_Keycode k, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    e.key.repeat = repeat;
    return e;
}
SDL_Event pad_button(Uint32 type, Uint8 b) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.button = b;
    return e;
}
// v covers the whole Sint16 range, with 0 for a centred stick.
SDL_Event pad_axis(Uint8 axis, Sint16 v) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = v;
    return e;
}

// Writes the events as one line to compare: keys with their name, pointer events with their
// position. Each event ends in "; ", the last one too, so the expected strings end that way.
// Positions are cut to whole pixels, not rounded: 554.9 would read 554.
std::string text(const std::vector<InputEvent>& v) {
    std::string s;
    for (auto& e : v) {
        // Indexed by the event's type, so the words must stay in the order of the InputEvent::Type
        // values.
        const char* n[] = {"down", "move", "up", "keydown", "keyup"};
        s += n[int(e.type)];
        if (e.type == T::KeyDown || e.type == T::KeyUp)
            s += " " + e.key;
        else
            s += " " + std::to_string(int(e.position.x)) + "," + std::to_string(int(e.position.y));
        s += "; ";
    }
    return s;
}

}  // namespace

// Feeds each list of SDL events through translate and compares the text of what comes out. In the
// case with two fingers, the first goes down at 0.1, 0.1 (100,50) and holds the pointer; the
// second finger and the mouse give nothing until it lifts at 0.2, 0.1 (200,50). In the gamepad
// case the mouse motion places the cursor, south presses there, and the mouse click at 9,9 is
// dropped because the gamepad holds the pointer.
TEST(SdlInput, EachDeviceDrivesThePointerOnceAndAloneWhileItHoldsIt) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> in;
        const char* out;
    };
    const Case cases[] = {
        {"a click and drag",
         {button(SDL_MOUSEBUTTONDOWN, 10, 20), motion(30, 40), button(SDL_MOUSEBUTTONUP, 30, 40)},
         "down 10,20; move 30,40; up 30,40; "},
        {"a touch, with the click SDL makes of it",
         {finger(SDL_FINGERDOWN, 0.5f, 0.5f),
          button(SDL_MOUSEBUTTONDOWN, 500, 250, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERMOTION, 0.6f, 0.5f), motion(600, 250, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERUP, 0.6f, 0.5f), button(SDL_MOUSEBUTTONUP, 600, 250, SDL_TOUCH_MOUSEID)},
         "down 500,250; move 600,250; up 600,250; "},
        {"a click, with the touch SDL makes of it",
         {button(SDL_MOUSEBUTTONDOWN, 100, 100),
          finger(SDL_FINGERDOWN, 0.1f, 0.2f, 0, SDL_MOUSE_TOUCHID),
          finger(SDL_FINGERUP, 0.1f, 0.2f, 0, SDL_MOUSE_TOUCHID),
          button(SDL_MOUSEBUTTONUP, 100, 100)},
         "down 100,100; up 100,100; "},
        {"a second finger and the mouse wait for the first finger",
         {finger(SDL_FINGERDOWN, 0.1f, 0.1f, 1), finger(SDL_FINGERDOWN, 0.9f, 0.9f, 2),
          finger(SDL_FINGERMOTION, 0.8f, 0.8f, 2), button(SDL_MOUSEBUTTONDOWN, 5, 5), motion(6, 6),
          finger(SDL_FINGERUP, 0.9f, 0.9f, 2), finger(SDL_FINGERUP, 0.2f, 0.1f, 1)},
         "down 100,50; up 200,50; "},
        {"right and middle buttons are not the pointer",
         {button(SDL_MOUSEBUTTONDOWN, 1, 1, 0, SDL_BUTTON_RIGHT),
          button(SDL_MOUSEBUTTONUP, 1, 1, 0, SDL_BUTTON_RIGHT)},
         ""},
        {"keys by the game's names; held keys do not repeat; unnamed keys are dropped",
         {key(SDL_KEYDOWN, SDLK_ESCAPE), key(SDL_KEYDOWN, SDLK_ESCAPE, true),
          key(SDL_KEYUP, SDLK_ESCAPE), key(SDL_KEYDOWN, SDLK_a), key(SDL_KEYDOWN, SDLK_F12),
          key(SDL_KEYDOWN, SDLK_AC_BACK), key(SDL_KEYDOWN, SDLK_LSHIFT)},
         "keydown escape; keyup escape; keydown a; keydown f12; keydown escape; "},
        {"the gamepad presses with south and backs with east",
         {motion(300, 200), pad_button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A),
          button(SDL_MOUSEBUTTONDOWN, 9, 9),
          pad_button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A),
          pad_button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B),
          pad_button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_B)},
         "move 300,200; down 300,200; up 300,200; keydown escape; keyup escape; "},
    };
    for (const Case& c : cases) {
        // A new translator for each case, since it remembers which device holds the pointer and
        // where the cursor is.
        gh::SdlInput in;
        std::vector<InputEvent> out;
        for (const SDL_Event& e : c.in)
            in.translate(e, kWindow, out);
        EXPECT_EQ(text(out), c.out) << c.what;
    }
}

TEST(SdlInput, TheStickMovesTheCursorPastItsDeadZoneAndDragsWhileSouthIsHeld) {
    gh::SdlInput in;
    std::vector<InputEvent> out;
    // Puts the cursor in the middle of the window; the move this gives is then cleared, so that
    // later texts hold only the gamepad's events.
    in.translate(motion(500, 250), kWindow, out);
    out.clear();
    // Inside the dead zone: nothing.
    in.translate(pad_axis(SDL_CONTROLLER_AXIS_LEFTX, gh::SdlInput::kDeadZone - 1), kWindow, out);
    // False means that the cursor did not move in this frame.
    EXPECT_FALSE(in.gamepad_frame(0.1, kWindow, out));
    // Full right for a tenth of a second: 1.1 window heights a second.
    in.translate(pad_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767), kWindow, out);
    in.translate(pad_button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A), kWindow, out);
    ASSERT_TRUE(in.gamepad_frame(0.1, kWindow, out));
    // The window is 500 high, so the step is 1.1 * 500 * 0.1 = 55 pixels and x goes from 500 to
    // 555. The "down" comes from translate and the move from gamepad_frame, both added to the same
    // list.
    EXPECT_EQ(text(out), "down 500,250; move 555,250; ");
    // The system cursor follows; the motion echoing it is not a second move.
    in.cursor_warped();
    out.clear();
    in.translate(motion(555, 250), kWindow, out);
    EXPECT_EQ(text(out), "");
    // Held at the edge: the cursor stays inside the window.
    for (int i = 0; i < 20; ++i)
        in.gamepad_frame(0.1, kWindow, out);
    // From 555, steps of 55 pass the right side in the ninth of the twenty frames; x then stays at
    // 999, the last column.
    EXPECT_EQ(in.cursor().x, kWindow.x - 1);
    // The d-pad alone moves it too.
    in.translate(pad_axis(SDL_CONTROLLER_AXIS_LEFTX, 0), kWindow, out);
    // The stick was centred first, or its push to the right would still count in this frame.
    in.translate(pad_button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP), kWindow, out);
    out.clear();
    ASSERT_TRUE(in.gamepad_frame(0.1, kWindow, out));
    // The same step of 55, upwards: y grows down the window, so 250 becomes 195.
    EXPECT_EQ(text(out), "move 999,195; ");
}
