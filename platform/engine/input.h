#pragma once
#include <deque>
#include <set>
#include <string>

#include "platform/engine/math.h"

namespace gh {

// One pointer or key event, from SDL or from a script. Positions are screen pixels, origin at
// the top left.
struct InputEvent {
    enum class Type { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp } type;
    Vec2 position{0};
    std::string key;  // "escape", "f11", ...
};

// The input state the game reads, and the queue of events the next frame dispatches.
class Input {
  public:
    void push(InputEvent e) { queue_.push_back(std::move(e)); }
    bool pending() const { return !queue_.empty(); }

    Vec2 pointer() const { return pointer_; }
    bool pointer_held() const { return held_; }
    bool key_down(const std::string& key) const { return down_.count(key) > 0; }  // this frame
    bool key_held(const std::string& key) const { return held_keys_.count(key) > 0; }

    // Engine side: start a frame, take the queued events in order.
    void begin_frame() { down_.clear(); }
    bool next(InputEvent& out);

  private:
    std::deque<InputEvent> queue_;
    Vec2 pointer_{0};
    bool held_ = false;
    std::set<std::string> down_, held_keys_;
};

}  // namespace gh
