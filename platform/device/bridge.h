#pragma once
// What the game asks of the device beyond input and output: opening an address in the system's
// handler, the send intent for sharing, the clipboard, quitting, and the few facts about the
// platform the start-up code looks at.
//
// Addresses are opened by starting a launcher program (xdg-open unless set otherwise) with the
// address as one argument of its argument vector; no shell ever sees it, and only http: and
// https: addresses are handed over. The desktop has no send intent: the bridge keeps the intent
// and answers it by putting its text on the clipboard and saying so in a toast.
#include <string>
#include <utility>
#include <vector>

namespace gh {

class Engine;

// The share intent as the phone builds it: an action, a type and named extras.
struct AndroidIntent {
    static constexpr const char* ACTION_SEND = "android.intent.action.SEND";
    static constexpr const char* EXTRA_TEXT = "android.intent.extra.TEXT";

    std::string action;
    std::string type;
    std::vector<std::pair<std::string, std::string>> extras;

    void setAction(std::string a) { action = std::move(a); }
    void setType(std::string t) { type = std::move(t); }
    void putExtra(std::string key, std::string value) {
        extras.emplace_back(std::move(key), std::move(value));
    }
    // The value of the extra `key`, or empty.
    std::string extra(const std::string& key) const;
};

// Engine service; DeviceBridge::of(engine) makes it on first use.
class DeviceBridge {
  public:
    explicit DeviceBridge(Engine& e) : engine_(e) {}
    ~DeviceBridge();
    DeviceBridge(const DeviceBridge&) = delete;
    DeviceBridge& operator=(const DeviceBridge&) = delete;

    static DeviceBridge& of(Engine& e);

    static constexpr const char* kCopiedToast = "Link copied to the clipboard: paste it to share!";

    enum class Open { Started, Refused, Failed };
    // Starts the launcher with `address` as its last argument. Refuses anything that is not an
    // http: or https: address or that holds control characters. Never waits for the launcher.
    Open open_url(const std::string& address);
    // The program and its leading arguments; the address is appended. Looked up on PATH.
    void set_launcher(std::vector<std::string> argv) { launcher_ = std::move(argv); }
    const std::vector<std::string>& launcher() const { return launcher_; }
    const std::vector<std::string>& opened() const { return opened_; }  // handed to the launcher
    int refused() const { return refused_; }
    // Waits for every launcher started so far; returns how many exited with 0.
    int wait_for_launchers();

    // The current activity's startActivity: kept, then answered the desktop way.
    void startActivity(const AndroidIntent& intent);
    const std::vector<AndroidIntent>& intents() const { return intents_; }

    // Also the system clipboard when SDL's video is up (the window face); headless it is only kept.
    void set_clipboard(const std::string& text);
    const std::string& clipboard() const { return clipboard_; }

    // The program leaves after the frame that asked, with `code`.
    void request_quit(int code = 0);
    bool quit_requested() const { return quit_requested_; }
    int exit_code() const { return exit_code_; }

    bool is_ios() const { return ios_; }
    void set_ios(bool ios) { ios_ = ios; }  // for the start-up code's iOS branch in tests
    int target_frame_rate() const { return target_frame_rate_; }  // -1: the face's own pace
    void set_target_frame_rate(int fps) { target_frame_rate_ = fps; }

  private:
    void reap(bool wait);

    Engine& engine_;
    std::vector<std::string> launcher_{"xdg-open"};
    std::vector<std::string> opened_;
    int refused_ = 0;
    std::vector<int> children_;
    int launched_ok_ = 0;
    std::vector<AndroidIntent> intents_;
    std::string clipboard_;
    bool quit_requested_ = false;
    int exit_code_ = 0;
    bool ios_ = false;
    int target_frame_rate_ = -1;
};

// Whether `address` is one the bridge hands to the launcher: "http:" or "https:" (any case)
// followed by "//" and a host, no control characters.
bool openable_address(const std::string& address);

}  // namespace gh
