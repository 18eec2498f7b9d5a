#include "platform/device/haptics.h"

#include <SDL.h>

#include "platform/engine/engine.h"

namespace gh {

Haptics& Haptics::of(Engine& e) {
    return e.service_or<Haptics>([&e] { return std::make_shared<Haptics>(e); });
}

Haptics::~Haptics() {
    // SDL may already be shut down when the engine goes; closing then would touch freed state.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        for (auto& [id, c] : open_)
            SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
}

void Haptics::light_impact(bool /*fallback_vibrate*/, bool gamepads, Component* /*runner*/,
                           int gamepad_index) {
    ++light_impacts_;
    engine_.log().write("Haptic: LightImpact");
    if (gamepads && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) rumbles_ += rumble(gamepad_index);
}

int Haptics::rumble(int gamepad_index) {
    int done = 0;
    int pad = 0;  // index among game controllers, not among all joysticks
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        int this_pad = pad++;
        if (gamepad_index >= 0 && this_pad != gamepad_index) continue;
        int id = SDL_JoystickGetDeviceInstanceID(i);
        auto it = open_.find(id);
        // Keep it open: closing the last handle would cut the rumble short.
        if (it == open_.end()) {
            SDL_GameController* c = SDL_GameControllerOpen(i);
            if (!c) continue;
            it = open_.emplace(id, c).first;
        }
        if (SDL_GameControllerRumble(static_cast<SDL_GameController*>(it->second), 0x4000, 0x8000,
                                     kRumbleMs) == 0)
            ++done;
    }
    return done;
}

}  // namespace gh
