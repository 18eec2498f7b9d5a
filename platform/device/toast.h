#pragma once
// A short message at the bottom of the screen, as a phone shows it. The window face draws
// text() while it is not empty.
#include <functional>
#include <string>

namespace gh {

class Engine;

// Engine service; Toast::of(engine) makes it on first use. Times are real seconds.
class Toast {
  public:
    explicit Toast(Engine& e) : engine_(e) {}
    static Toast& of(Engine& e);

    static constexpr double kDuration = 2;

    // Replaces any toast on screen.
    void show(const std::string& text);
    // Also hands each toast to `echo` (the headless face prints it, having no screen).
    void set_echo(std::function<void(const std::string&)> echo) { echo_ = std::move(echo); }
    std::string text() const;  // empty once the toast has run out
    double remaining() const;
    bool visible() const { return remaining() > 0; }
    int shown_count() const { return shown_; }

  private:
    Engine& engine_;
    std::string text_;
    double until_ = 0;
    int shown_ = 0;
    std::function<void(const std::string&)> echo_;
};

}  // namespace gh
