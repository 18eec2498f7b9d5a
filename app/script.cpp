#include "app/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <system_error>

namespace {

// Carriage returns count as blanks, so scripts with Windows line ends parse the same. A line of
// nothing but blanks becomes empty.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Accepts the listed names, a single letter or digit, and f1 to f12. A lone "f" is the letter key,
// caught before the function key test; "f13" parses as a number but is out of range.
bool known_key(const std::string& k) {
    static const char* const named[] = {"escape", "space", "return", "tab",  "backspace",
                                        "up",     "down",  "left",   "right"};
    for (const char* n : named)
        if (k == n) return true;
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    if (k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0]))) return true;
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'f') {
        int n = 0;
        auto r = std::from_chars(k.data() + 1, k.data() + k.size(), n);
        return r.ec == std::errc() && r.ptr == k.data() + k.size() && n >= 1 && n <= 12;
    }
    return false;
}

// The whole text must be a finite number, so "2s", "inf" and an empty string fail.
bool parse_number(const std::string& s, double& out) {
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// A target "X,Y" whose numbers read as nan or an infinity is no place on the screen. Other
// malformed pairs are refused when the command runs.
bool finite_point(const std::string& target) {
    const size_t comma = target.find(',');
    // Without a comma the target is taken for an object's name and passes.
    if (comma == std::string::npos) return true;
    for (const std::string& part : {target.substr(0, comma), target.substr(comma + 1)}) {
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        // strtod leaves end at the start when it finds no number, and such text is let through
        // here. "10,nan" and "1e999,5" are refused, the latter because it overflows to infinity.
        if (end != part.c_str() && !std::isfinite(v)) return false;
    }
    return true;
}

std::string quoted(const std::string& s) {
    return "\"" + printable(s, 40) + "\"";
}

}  // namespace

// Allows digits alone, so signs, spaces and decimal points are refused. A number too large for 64
// bits fails in from_chars, and out is left untouched on any failure.
bool parse_whole(std::string_view text, uint64_t max, uint64_t& out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    uint64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || v > max) return false;
    out = v;
    return true;
}

std::vector<ScriptCommand> parse_script(const std::string& text) {
    using K = ScriptCommand::Kind;
    std::vector<ScriptCommand> out;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        // The limit applies to the raw line, comment included.
        if (raw.size() > kMaxScriptLineBytes)
            throw ScriptError(line, "longer than " + std::to_string(kMaxScriptLineBytes) +
                                        " bytes, in: " + printable(raw));
        // Taken before the comment is cut off, so that error messages show the line as its writer
        // sees it.
        const std::string written = trim(raw);
        // A # starts a comment wherever it stands, so an argument cannot contain one.
        if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
        const std::string l = trim(raw);
        if (l.empty()) continue;
        const size_t sp = l.find_first_of(" \t");
        const std::string word = l.substr(0, sp);
        // Just the first gap separates word from argument: "click New Game" gives "click" and "New
        // Game", with the inner space kept.
        const std::string arg = sp == std::string::npos ? "" : trim(l.substr(sp));
        // Quit is a placeholder here; the branches below set the real kind, and an unknown word
        // throws before the command is stored.
        ScriptCommand c{K::Quit, arg, 0, line, written};
        // Returns the error rather than throwing it, so the throw stays visible where it is used.
        auto bad = [&](const std::string& why) {
            return ScriptError(line, why + ", in: " + printable(written));
        };
        auto need_arg = [&](const char* what) {
            if (arg.empty()) throw bad(quoted(word) + " needs " + what);
        };
        auto no_arg = [&] {
            if (!arg.empty()) throw bad(quoted(word) + " takes no argument");
        };
        if (word == "wait") {
            need_arg("a number of seconds");
            // The number is parsed first, so the range tests never look at a value that failed to
            // parse.
            if (!parse_number(arg, c.number) || c.number < 0 || c.number > kMaxWaitSeconds)
                throw bad("\"wait\" needs a number of seconds from 0 to " +
                          std::to_string(int64_t(kMaxWaitSeconds)) + ", not " + quoted(arg));
            c.kind = K::Wait;
        } else if (word == "frames") {
            need_arg("a number of frames");
            uint64_t n = 0;
            if (!parse_whole(arg, kMaxFrames, n))
                throw bad("\"frames\" needs a whole number from 0 to " +
                          std::to_string(kMaxFrames) + ", not " + quoted(arg));
            // The count shares the number field with the seconds of "wait"; the kind tells which
            // is meant.
            c.number = double(n);
            c.kind = K::Frames;
        } else if (word == "click") {
            need_arg("the name of a UI control");
            c.kind = K::Click;
        } else if (word == "key") {
            need_arg("a key name such as escape");
            if (!known_key(arg)) throw bad("unknown key " + quoted(arg));
            c.kind = K::Key;
        } else if (word == "press" || word == "move") {
            need_arg("a target (X,Y or an object's name)");
            // Refused here, so a bad point is reported with its line before the script starts.
            // Whether a named object exists cannot be known yet.
            if (!finite_point(arg))
                throw bad(quoted(arg) + " is not a point: X and Y must be finite numbers");
            c.kind = word == "press" ? K::Press : K::Move;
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
            throw bad("unknown command " + quoted(word));
        }
        out.push_back(std::move(c));
    }
    return out;
}

std::string read_script_file(const std::filesystem::path& path) {
    auto fail = [](const std::string& why) {
        return ScriptError(0, "cannot read the script: " + why);
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fail(std::generic_category().message(errno));
    struct stat st {};
    // Opening a folder for reading succeeds on Linux and the failure would come from read, so it
    // is tested here for a plainer message.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw fail("it is a folder");
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data came; it is simply tried again.
            if (errno == EINTR) continue;
            // Saved first because close may change errno.
            const int err = errno;
            ::close(fd);
            throw fail(std::generic_category().message(err));
        }
        text.append(buf, size_t(n));
        // Checked as the data arrives rather than from the size fstat gives, which also bounds
        // input that has no fixed size, such as a pipe.
        if (text.size() > kMaxScriptBytes) {
            ::close(fd);
            throw fail("it is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB");
        }
    }
    ::close(fd);
    return text;
}

std::string describe(const ScriptError& e, const std::vector<ScriptCommand>& commands) {
    // Errors found while running may quote what the script named: escaped and cut here.
    std::string text = printable(e.what(), 400);
    // Errors found while running name the line; show it as written, like parse errors do.
    if (e.line > 0 && text.find(", in: ") == std::string::npos)
        for (const ScriptCommand& c : commands)
            if (c.line == e.line) return text + ", in: " + printable(c.text);
    // Reached when the error has no line, already quotes its line, or matches no command in the
    // list.
    return text;
}
