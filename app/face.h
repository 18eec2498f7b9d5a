#pragma once
// A face is what the game runs on: where its input comes from, how long a frame lasts and
// where the frame goes. Headless: a fixed 1/60 s step, no devices, the draw list built and
// dropped. Window: SDL events, measured frames, the GL renderer. The game never knows which.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

// What the face saw since the last frame.
struct FaceInput {
    std::vector<gh::InputEvent> events;
    bool quit = false;          // the player closed the window
    std::optional<bool> pause;  // the game went away (true) or came back (false)
};

// Figures of the frame just made, for the on-screen statistics.
struct FrameFacts {
    double fps = 0;
    double frame_ms = 0;
    int pieces = 0;
    size_t bodies = 0;
};

class Face {
  public:
    virtual ~Face() = default;
    virtual bool headless() const = 0;

    // Once, after the engine and its preferences exist and before any scene: opens devices and
    // sets the engine's backends and screen size.
    virtual void attach(gh::Engine& engine) = 0;
    virtual void poll(FaceInput& in) = 0;
    // Real seconds the coming frame stands for. A face that paces frames waits here.
    virtual double clock() = 0;
    // Real seconds the last clock() waited to pace its frame: not work, only the frame cap.
    virtual double last_wait() const { return 0; }
    // Builds the frame's draw list and shows it. `facts` is null unless want_facts().
    virtual void present(const gh::Scene* scene, const FrameFacts* facts) = 0;
    virtual bool want_facts() const { return false; }
    // While the game is away (focus lost, minimised): waits a little for the window's events.
    virtual void idle() {}
    // Play with nothing else to pace it: a face whose frames would run as fast as they can
    // waits out each frame from now on, and says so (true); one that paces itself says false.
    virtual bool pace_in_real_time() { return false; }
    // Screen size in points: the units of pointer positions and of the UI layout.
    virtual gh::Vec2 screen_size() const = 0;
    // Writes the last frame as a PNG. False with `error` set when it cannot.
    virtual bool screenshot(const std::filesystem::path& file, std::string& error) = 0;
};
