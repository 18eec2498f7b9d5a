/*
 * Opens web addresses through an external launcher process and gives desktop answers to sharing,
 * clipboard and quit requests. An address that passes openable_address goes to a spawned child
 * whose pid is kept in children_; reap later collects the child and counts a clean exit. Sharing
 * runs from startActivity through set_clipboard to a toast. A quit request only records state
 * here, for the caller's loop to read.
 */
#include "platform/device/bridge.h"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/device/toast.h"
#include "platform/engine/engine.h"

extern char** environ;

namespace gh {

std::string AndroidIntent::extra(const std::string& key) const {
    // With duplicate keys the first one added wins, since putExtra appends without replacing.
    for (const auto& [k, v] : extras)
        if (k == key) return v;
    return {};
}

bool openable_address(const std::string& address) {
    // Reading bytes as unsigned keeps UTF-8 bytes of 0x80 and above from turning negative and
    // passing for control characters.
    if (std::any_of(address.begin(), address.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return false;
    const size_t colon = address.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return false;
    // A host must follow: "https://" alone or "https:/x" is no address to open.
    return address.compare(colon + 1, 2, "//") == 0 && address.size() > colon + 3 &&
           address[colon + 3] != '/';
}

DeviceBridge& DeviceBridge::of(Engine& e) {
    return e.service_or<DeviceBridge>([&e] { return std::make_shared<DeviceBridge>(e); });
}

DeviceBridge::~DeviceBridge() {
    reap(false);  // a launcher still running is left to finish on its own
}

DeviceBridge::Open DeviceBridge::open_url(const std::string& address) {
    // Collects children that have finished since the last call, so they do not pile up as zombies.
    reap(false);
    if (!openable_address(address) || launcher_.empty()) {
        ++refused_;
        engine_.log().write("Open URL refused (only http and https addresses open): " +
                            printable(address));
        return Open::Refused;
    }
    std::vector<std::string> args = launcher_;
    args.push_back(address);
    // argv points into the strings of args, so args must be complete by now: a later push_back
    // could move them and leave the pointers dangling.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The launcher reads nothing from the game's standard input.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        engine_.log().write("Open URL failed (" + launcher_.front() + ": " + std::strerror(err) +
                            "): " + printable(address));
        return Open::Failed;
    }
    children_.push_back(pid);
    opened_.push_back(address);
    engine_.log().write("Open URL: " + printable(address));
    return Open::Started;
}

void DeviceBridge::reap(bool wait) {
    // Under WNOHANG waitpid returns 0 for a child still running, and its pid stays listed. A
    // collected pid must leave the list, as the system may reuse the number. An error other than
    // EINTR also drops the pid, uncounted.
    std::erase_if(children_, [&](int pid) {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid, &status, wait ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) return false;  // still running
        if (r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) ++launched_ok_;
        return true;
    });
}

int DeviceBridge::wait_for_launchers() {
    reap(true);
    return launched_ok_;
}

void DeviceBridge::startActivity(const AndroidIntent& intent) {
    intents_.push_back(intent);
    engine_.log().write("Intent: " + intent.action + " " + intent.type);
    // Other actions are only kept and logged. A send intent without EXTRA_TEXT sets the clipboard
    // to an empty string.
    if (intent.action == AndroidIntent::ACTION_SEND) {
        set_clipboard(intent.extra(AndroidIntent::EXTRA_TEXT));
        Toast::of(engine_).show(kCopiedToast);
    }
}

void DeviceBridge::set_clipboard(const std::string& text) {
    clipboard_ = text;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) != 0)
        engine_.log().write(std::string("Clipboard: ") + SDL_GetError());
}

void DeviceBridge::request_quit(int code) {
    quit_requested_ = true;
    exit_code_ = code;
    engine_.log().write("Quit requested");
}

}  // namespace gh
