#include "app/script.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

namespace {

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool known_key(const std::string& k) {
    static const char* const named[] = {"escape", "space", "return", "tab",  "backspace",
                                        "up",     "down",  "left",   "right"};
    for (const char* n : named)
        if (k == n) return true;
    if (k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0]))) return true;
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'f') {
        int n = 0;
        auto r = std::from_chars(k.data() + 1, k.data() + k.size(), n);
        return r.ec == std::errc() && r.ptr == k.data() + k.size() && n >= 1 && n <= 12;
    }
    return false;
}

bool parse_number(const std::string& s, double& out) {
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

}  // namespace

std::vector<ScriptCommand> parse_script(const std::string& text) {
    using K = ScriptCommand::Kind;
    std::vector<ScriptCommand> out;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
        const std::string l = trim(raw);
        if (l.empty()) continue;
        const size_t sp = l.find_first_of(" \t");
        const std::string word = l.substr(0, sp);
        const std::string arg = sp == std::string::npos ? "" : trim(l.substr(sp));
        ScriptCommand c{K::Quit, arg, 0, line};
        auto need_arg = [&](const char* what) {
            if (arg.empty()) throw ScriptError(line, "\"" + word + "\" needs " + what);
        };
        auto no_arg = [&] {
            if (!arg.empty()) throw ScriptError(line, "\"" + word + "\" takes no argument");
        };
        if (word == "wait") {
            need_arg("a number of seconds");
            if (!parse_number(arg, c.number) || c.number < 0)
                throw ScriptError(line, "\"wait\" needs a number of seconds, not \"" + arg + "\"");
            c.kind = K::Wait;
        } else if (word == "frames") {
            need_arg("a number of frames");
            if (!parse_number(arg, c.number) || c.number < 0 || c.number != std::floor(c.number))
                throw ScriptError(line, "\"frames\" needs a whole number, not \"" + arg + "\"");
            c.kind = K::Frames;
        } else if (word == "click") {
            need_arg("the name of a UI control");
            c.kind = K::Click;
        } else if (word == "key") {
            need_arg("a key name such as escape");
            if (!known_key(arg)) throw ScriptError(line, "unknown key \"" + arg + "\"");
            c.kind = K::Key;
        } else if (word == "press") {
            need_arg("a target (X,Y or an object's name)");
            c.kind = K::Press;
        } else if (word == "move") {
            need_arg("a target (X,Y or an object's name)");
            c.kind = K::Move;
        } else if (word == "release") {
            no_arg();
            c.kind = K::Release;
        } else if (word == "dump") {
            need_arg("a file path or - for standard output");
            c.kind = K::Dump;
        } else if (word == "screenshot") {
            need_arg("a PNG file to write");
            c.kind = K::Screenshot;
        } else if (word == "quit") {
            no_arg();
            c.kind = K::Quit;
        } else {
            throw ScriptError(line, "unknown command \"" + word + "\"");
        }
        out.push_back(std::move(c));
    }
    return out;
}
