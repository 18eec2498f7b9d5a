#include "platform/device/toast.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace gh {

Toast& Toast::of(Engine& e) {
    if (auto* t = e.service<Toast>()) return *t;
    auto t = std::make_shared<Toast>(e);
    e.set_service<Toast>(t);
    return *t;
}

void Toast::show(const std::string& text) {
    text_ = text;
    until_ = engine_.time().unscaled_time + kDuration;
    ++shown_;
    engine_.log().write("Toast: " + text);
}

double Toast::remaining() const {
    return std::max(0.0, until_ - engine_.time().unscaled_time);
}

std::string Toast::text() const {
    return visible() ? text_ : std::string();
}

}  // namespace gh
