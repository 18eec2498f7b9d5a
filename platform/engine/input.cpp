/*
 * Takes input events off the front of the queue one at a time, bringing the pointer and key state
 * up to each event before the caller handles it.
 */
#include "platform/engine/input.h"

namespace gh {

bool Input::next(InputEvent& out) {
    if (queue_.empty()) return false;
    out = std::move(queue_.front());
    queue_.pop_front();
    switch (out.type) {
        case InputEvent::Type::PointerDown:
            pointer_ = out.position;
            held_ = true;
            break;
        case InputEvent::Type::PointerMove:
            pointer_ = out.position;
            break;
        case InputEvent::Type::PointerUp:
            pointer_ = out.position;
            held_ = false;
            break;
        case InputEvent::Type::KeyDown:
            down_.insert(out.key);
            held_keys_.insert(out.key);
            break;
        case InputEvent::Type::KeyUp:
            // The key stays in down_, so a press and release drained in the same loop still shows
            // there.
            held_keys_.erase(out.key);
            break;
    }
    return true;
}

}  // namespace gh
