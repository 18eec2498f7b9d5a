#pragma once
// Phone-style feedback on the desktop: a light impact is a log line, plus a short rumble on game
// controllers when SDL's controller subsystem is running (never in the headless face).
#include <map>
#include <memory>
#include <string>

namespace gh {

class Engine;
class Component;

// Engine service; Haptics::of(engine) makes it on first use.
class Haptics {
  public:
    explicit Haptics(Engine& e) : engine_(e) {}
    ~Haptics();
    Haptics(const Haptics&) = delete;
    Haptics& operator=(const Haptics&) = delete;

    static Haptics& of(Engine& e);

    // `fallback_vibrate` and `runner` are what the phone call takes; the desktop has no plain
    // vibration and needs no runner. gamepad_index -1 rumbles every attached controller.
    void light_impact(bool fallback_vibrate = true, bool gamepads = true,
                      Component* runner = nullptr, int gamepad_index = -1);

    int light_impacts() const { return light_impacts_; }
    int rumbles() const { return rumbles_; }  // controllers rumbled, summed over all calls

    static constexpr unsigned kRumbleMs = 60;

  private:
    int rumble(int gamepad_index);

    Engine& engine_;
    int light_impacts_ = 0;
    int rumbles_ = 0;
    std::map<int, void*> open_;  // controllers we opened, by joystick instance id
};

}  // namespace gh
