/*
 * Writes a play session as lines of text and reads such text back into steps. ReplayWriter puts
 * out the header when it is constructed, then a line per call, while parse_replay walks the same
 * format and appends the steps in file order, so an input belongs to the next frame line below it.
 * Numbers leave through num and return through parse_num, which brings back the same value. The
 * two halves share nothing but the line format, so a new kind of line has to be added to both.
 */
#include "app/replay.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/log.h"

namespace {

using Type = gh::InputEvent::Type;

std::string num(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back exactly
    return std::string(buf, r.ptr);
}
// A separate overload so that a float gets the digits a float needs: 0.1f is written as 0.1, where
// widening it to double first would give 0.10000000149011612.
std::string num(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The whole text must be the number: "12x", " 12" and an empty string are refused. from_chars
// accepts "inf" and "nan" for floating types, hence the isfinite test. For the unsigned seed a
// minus sign or an overflow already fails in from_chars.
template <class T>
bool parse_num(const std::string& s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(double(out));
}

// Splits on runs of spaces, but once max_split words are taken the remainder becomes one last word
// with its inner spaces kept. With max_split 1, "down 640 360" gives "down" and "640 360". The
// result therefore has at most max_split + 1 entries, and none is empty.
std::vector<std::string> words(const std::string& line, size_t max_split) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size()) break;
        if (w.size() == max_split) {
            w.push_back(line.substr(i));
            break;
        }
        size_t j = line.find(' ', i);
        if (j == std::string::npos) j = line.size();
        w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

std::string quoted(const std::string& s) {
    return "\"" + gh::printable(s, 60) + "\"";
}

}  // namespace

size_t Replay::frames() const {
    size_t n = 0;
    for (auto& s : steps)
        n += s.kind == ReplayStep::Kind::Frame;
    return n;
}

// Stops at the first bad line by throwing, so a caller never gets half a replay. A repeated seed,
// scene, save or prefs line replaces the earlier value, while the other commands add steps in the
// order they stand.
Replay parse_replay(const std::string& text) {
    Replay r;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // Captures n by reference, so the message names the line being read at the time of the call.
    // Blank lines are counted too, which keeps the number equal to the one an editor shows.
    auto fail = [&](const std::string& why) {
        throw ReplayError("line " + std::to_string(n) + ": " + gh::printable(why));
    };
    // Turns "-" into no value and a JSON string into its text. Valid JSON of another type, such as
    // 12, falls out of the try block to the same error as broken JSON.
    auto file_text = [&](const std::string& rest) -> std::optional<std::string> {
        if (rest == "-") return std::nullopt;
        try {
            auto j = nlohmann::json::parse(rest);
            if (j.is_string()) return j.get<std::string>();
        } catch (const std::exception&) {
        }
        // Called outside the try block, since the catch there would swallow the ReplayError. It
        // throws, so the return below is never reached.
        fail("expected a quoted text or -");
        return std::nullopt;
    };
    bool have_scene = false;
    while (std::getline(in, line)) {
        ++n;
        // A line ends at its last byte that is not a carriage return, however many a file has.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (n == 1) {
            if (line != "grindhall-replay 1") fail("not a Grindhall replay (version 1)");
            continue;
        }
        // The save and prefs lines carry whole files and are exempt from the line limit.
        if (line.size() > kMaxReplayLineBytes && !line.starts_with("save ") &&
            !line.starts_with("prefs "))
            fail("longer than " + std::to_string(kMaxReplayLineBytes) + " bytes");
        const auto w = words(line, 1);
        if (w.empty()) continue;  // blank, or only spaces
        const std::string& cmd = w[0];
        const std::string rest = w.size() > 1 ? w[1] : "";
        if (cmd == "seed") {
            if (!parse_num(rest, r.seed)) fail("bad seed " + quoted(rest));
        } else if (cmd == "scene") {
            if (rest.empty()) fail("scene needs a name");
            r.scene = rest;
            have_scene = true;
        } else if (cmd == "save") {
            r.save = file_text(rest);
        } else if (cmd == "prefs") {
            r.prefs = file_text(rest);
        } else if (cmd == "pause" || cmd == "resume") {
            if (!rest.empty()) fail(cmd + " takes nothing more");
            ReplayStep s;
            s.kind = cmd == "pause" ? ReplayStep::Kind::Pause : ReplayStep::Kind::Resume;
            r.steps.push_back(s);
        } else if (cmd == "frame") {
            // Kind is left at its default, which is Frame.
            ReplayStep s;
            // Zero is a valid frame time. The upper bound of 10 seconds keeps a damaged file from
            // asking for one enormous step.
            if (!parse_num(rest, s.dt) || s.dt < 0 || s.dt > 10)
                fail("bad frame time " + quoted(rest));
            r.steps.push_back(s);
        } else if (cmd == "size") {
            // The limit of 9 is well above the two words wanted, so surplus words come out
            // separately and the count test refuses "size 1280 720 5".
            const auto a = words(rest, 9);
            ReplayStep s;
            s.kind = ReplayStep::Kind::Size;
            if (a.size() != 2 || !parse_num(a[0], s.size.x) || !parse_num(a[1], s.size.y) ||
                s.size.x < 1 || s.size.y < 1)
                fail("size needs a width and a height");
            r.steps.push_back(s);
        } else if (cmd == "down" || cmd == "move" || cmd == "up" || cmd == "keydown" ||
                   cmd == "keyup") {
            const bool key = cmd == "keydown" || cmd == "keyup";
            // For keys the split stops after X and Y, so the third entry is the rest of the line
            // and a key name may contain spaces. Pointer lines split further, so that an extra
            // word makes the count wrong.
            const auto a = words(rest, key ? 2 : 9);
            ReplayStep s;
            s.kind = ReplayStep::Kind::Event;
            if (a.size() != (key ? 3u : 2u) || !parse_num(a[0], s.event.position.x) ||
                !parse_num(a[1], s.event.position.y))
                fail(cmd + (key ? " needs X Y and a key name" : " needs X Y"));
            s.event.type = cmd == "down"      ? Type::PointerDown
                           : cmd == "move"    ? Type::PointerMove
                           : cmd == "up"      ? Type::PointerUp
                           : cmd == "keydown" ? Type::KeyDown
                                              : Type::KeyUp;
            if (key) s.event.key = a[2];
            r.steps.push_back(s);
        } else {
            fail("unknown line " + quoted(cmd));
        }
    }
    // n stays 0 only when the text has no bytes at all; a file with just a blank line fails
    // earlier, on the header test.
    if (n == 0) throw ReplayError("empty file");
    if (!have_scene) throw ReplayError("no scene line");
    return r;
}

// Truncates an existing file, then writes the header at once and flushes it, so the starting state
// is handed over before the first frame.
ReplayWriter::ReplayWriter(const std::filesystem::path& file, uint64_t seed,
                           const std::string& scene, const std::optional<std::string>& save,
                           const std::optional<std::string>& prefs)
    : out_(file, std::ios::binary | std::ios::trunc), file_(file) {
    if (!out_) throw ReplayError("cannot write the recording " + file.string());
    // dump escapes line breaks inside the text, so a save of many lines still takes up one line of
    // the recording.
    auto text = [](const std::optional<std::string>& t) {
        return t ? nlohmann::json(*t).dump() : std::string("-");
    };
    out_ << "grindhall-replay 1\nseed " << seed << "\nscene " << scene << "\nsave " << text(save)
         << "\nprefs " << text(prefs) << "\n";
    out_.flush();
}

// The line may sit in the stream's buffer until the next call to frame flushes it.
void ReplayWriter::event(const gh::InputEvent& e) {
    const char* name = "move";
    switch (e.type) {
        case Type::PointerDown:
            name = "down";
            break;
        case Type::PointerMove:
            name = "move";
            break;
        case Type::PointerUp:
            name = "up";
            break;
        case Type::KeyDown:
            name = "keydown";
            break;
        case Type::KeyUp:
            name = "keyup";
            break;
    }
    out_ << name << ' ' << num(e.position.x) << ' ' << num(e.position.y);
    // The key name goes last because the parser takes everything after X and Y as the name.
    if (e.type == Type::KeyDown || e.type == Type::KeyUp) out_ << ' ' << e.key;
    out_ << '\n';
}

void ReplayWriter::size(gh::Vec2 s) {
    out_ << "size " << num(s.x) << ' ' << num(s.y) << '\n';
}

void ReplayWriter::pause(bool paused) {
    out_ << (paused ? "pause\n" : "resume\n");
}

// Must come after the events, size changes and pauses that belong to this frame, since playback
// applies the steps in file order.
void ReplayWriter::frame(double dt) {
    out_ << "frame " << num(dt) << '\n';
    out_.flush();
}

std::string read_replay_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw ReplayError("cannot read the replay");
    std::string text;
    char buf[65536];
    // The last read usually comes up short and sets the fail state, but gcount is still above
    // zero, so its bytes are kept. The following read yields nothing and ends the loop.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        text.append(buf, size_t(f.gcount()));
        // Tested after each chunk, so an oversized file is dropped at most one buffer past the
        // limit.
        if (text.size() > kMaxReplayBytes)
            throw ReplayError("the replay is larger than " + std::to_string(kMaxReplayBytes >> 20) +
                              " MiB");
    }
    // Reaching the end of the file sets eof and fail but not bad, so this catches real read errors
    // alone.
    if (f.bad()) throw ReplayError("cannot read the replay");
    return text;
}
