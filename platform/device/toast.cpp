/*
 * Keeps one message and the engine time at which it runs out; nothing clears the text, because
 * visible() and text() compare that deadline with the clock on each call.
 */
#include "platform/device/toast.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace gh {

Toast& Toast::of(Engine& e) {
    return e.service_or<Toast>([&e] { return std::make_shared<Toast>(e); });
}

void Toast::show(const std::string& text) {
    text_ = text;
    until_ = engine_.time().unscaled_time + kDuration;
    ++shown_;
    engine_.log().write("Toast: " + text);
    if (echo_) echo_(text);
}

double Toast::remaining() const {
    return std::max(0.0, until_ - engine_.time().unscaled_time);
}

std::string Toast::text() const {
    return visible() ? text_ : std::string();
}

}  // namespace gh
