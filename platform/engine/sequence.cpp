/*
 * Makes the awaiters that suspend a sequence: each holds a Resume saying what to wait for, which
 * await_suspend moves into the coroutine's promise.
 */
#include "platform/engine/sequence.h"

#include "platform/engine/engine.h"

namespace gh {

void detail::ResumeAwaiter::await_suspend(Seq::Handle h) {
    auto& p = h.promise();
    p.resume = std::move(r);
    const Time& t = p.engine->time();
    p.resume.frame = t.frame;
    // The wait counts from the moment of suspension: wait(2) reached at time 10.5 is due at 12.5.
    p.resume.at = t.time + p.resume.seconds;
}

detail::ResumeAwaiter wait(double seconds) {
    Resume r;
    r.kind = Resume::Kind::Time;
    r.seconds = seconds;
    return {std::move(r)};
}

detail::ResumeAwaiter next_frame() {
    Resume r;
    r.kind = Resume::Kind::Frame;
    return {std::move(r)};
}

detail::ResumeAwaiter until(std::function<bool()> pred) {
    Resume r;
    r.kind = Resume::Kind::Until;
    r.until = std::move(pred);
    return {std::move(r)};
}

}  // namespace gh
