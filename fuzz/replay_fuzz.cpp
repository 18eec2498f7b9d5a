// Any bytes as a replay file: the reader must not crash, an error names its line in one short
// line of printable text, and whatever it takes writes back to a file it reads the same.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/replay.h"

namespace {

void check_message(const char* what) {
    const size_t n = std::strlen(what);
    if (n == 0 || n > 600) std::abort();
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(what[i]) < 0x20) std::abort();
}

// Writes what was read with the writer and reads it again: the same steps come back.
void round_trip(const Replay& r) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_replay_" + std::to_string(::getpid()));
    {
        ReplayWriter w(file, r.seed, r.scene, r.save, r.prefs);
        for (const ReplayStep& s : r.steps) {
            switch (s.kind) {
                case ReplayStep::Kind::Event:
                    w.event(s.event);
                    break;
                case ReplayStep::Kind::Size:
                    w.size(s.size);
                    break;
                case ReplayStep::Kind::Pause:
                case ReplayStep::Kind::Resume:
                    w.pause(s.kind == ReplayStep::Kind::Pause);
                    break;
                case ReplayStep::Kind::Frame:
                    w.frame(s.dt);
                    break;
            }
        }
    }
    const Replay again = parse_replay(read_replay_file(file));
    if (again.seed != r.seed || again.scene != r.scene || again.save != r.save ||
        again.prefs != r.prefs || again.steps.size() != r.steps.size() ||
        again.frames() != r.frames())
        std::abort();
    for (size_t i = 0; i < r.steps.size(); ++i) {
        const ReplayStep &a = r.steps[i], &b = again.steps[i];
        if (a.kind != b.kind || a.dt != b.dt || a.size != b.size || a.event.type != b.event.type ||
            a.event.position != b.event.position || a.event.key != b.event.key)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Replay r;
    try {
        r = parse_replay(text);
    } catch (const ReplayError& e) {
        check_message(e.what());
        return 0;
    }
    round_trip(r);
    return 0;
}
