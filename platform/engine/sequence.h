#pragma once
// Timed sequences as C++20 coroutines. A sequence belongs to the component that started it and
// ends with it. Waits are in scaled game time.
//
//   gh::Seq Wait_Coin_Inc(float v) { co_await gh::wait(2); ...; co_await gh::next_frame(); }
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace gh {

class Engine;

struct Resume {
    enum class Kind { Now, Time, Frame, Until } kind = Kind::Now;
    double seconds = 0;           // Time: a wait of this many game seconds...
    double at = 0;                // ...due at this game time (set when it suspends)
    long frame = 0;               // Frame: due in a frame after this one
    std::function<bool()> until;  // Until: due once this returns true
};

class Seq {
  public:
    struct promise_type {
        Resume resume;
        Engine* engine = nullptr;
        Seq get_return_object() {
            return Seq(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        // An exception ends the sequence; the component that resumed it reports it (see the
        // exception rule at Engine::frame).
        std::exception_ptr error;
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Seq() = default;
    explicit Seq(Handle h) : h_(h) {}
    Seq(Seq&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Seq& operator=(Seq&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Seq(const Seq&) = delete;
    Seq& operator=(const Seq&) = delete;
    ~Seq() { reset(); }

    bool done() const { return !h_ || h_.done(); }
    Handle handle() const { return h_; }
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }

  private:
    Handle h_;
};

namespace detail {
struct ResumeAwaiter {
    Resume r;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Seq::Handle h);
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resume once `seconds` of scaled game time have passed (at the earliest in the next frame).
detail::ResumeAwaiter wait(double seconds);
// Resume in the next frame's sequence pass.
detail::ResumeAwaiter next_frame();
// Resume in the first sequence pass in which `pred` holds (checked from the next frame on). The
// condition is let go as soon as it holds. A condition that owns something (captures a
// shared_ptr by value, say) must be a named local moved in: GCC 12 destroys an owning lambda
// temporary written inside the co_await expression twice.
detail::ResumeAwaiter until(std::function<bool()> pred);

}  // namespace gh
