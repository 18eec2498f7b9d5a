// What a player hears: a real session recorded through SDL's disk output, three crushes at once
// over the machine and the music. The mix must stay below full scale, and the music must be in it
// (found by its own waveform), dipping under the crushes and coming back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scenes/content.h"
#include "tests/game/harness.h"
#include "tests/window/program.h"

namespace {

constexpr int kRate = 44100;

// Sets an environment variable for the programs this test starts, and puts it back after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (was_)
            setenv(name_, was_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> was_;
};

// The recording: 32-bit float stereo at 44.1 kHz, the format the game opens its output in.
std::vector<float> read_stereo_float(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

// A mono 16-bit PCM file as samples in -1..1.
std::vector<float> read_wav_mono(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> v;
    const size_t data = bytes.find("data");
    if (data == std::string::npos) return v;
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2)
        v.push_back(
            float(int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8)) /
            32768.0f);
    return v;
}

std::vector<float> decimate(const std::vector<float>& x, size_t by) {
    std::vector<float> d(x.size() / by);
    for (size_t i = 0; i < d.size(); ++i) {
        float s = 0;
        for (size_t k = 0; k < by; ++k)
            s += x[i * by + k];
        d[i] = s / float(by);
    }
    return d;
}

double dot(const float* a, const float* b, size_t n) {
    double s = 0;
    for (size_t i = 0; i < n; ++i)
        s += double(a[i]) * double(b[i]);
    return s;
}

// Where `clip` starts in `rec`: the lag of the best normalised match of the clip's first
// `window` samples, searched coarsely on decimated signals and then sample by sample.
size_t find_start(const std::vector<float>& rec, const std::vector<float>& clip, size_t window) {
    constexpr size_t kBy = 16;
    const std::vector<float> r = decimate(rec, kBy), c = decimate(clip, kBy);
    const size_t w = std::min(window / kBy, c.size());
    size_t best = 0;
    double best_score = -1;
    for (size_t lag = 0; lag + w <= r.size(); ++lag) {
        const double e = dot(&r[lag], &r[lag], w);
        if (e <= 0) continue;
        const double score = dot(&r[lag], c.data(), w) / std::sqrt(e);
        if (score > best_score) best_score = score, best = lag;
    }
    size_t fine = best * kBy;
    best_score = -1;
    const size_t lo = best * kBy >= kBy ? best * kBy - kBy : 0;
    const size_t n = std::min(window, clip.size());
    for (size_t lag = lo; lag <= best * kBy + kBy && lag + n <= rec.size(); ++lag) {
        const double score = dot(&rec[lag], clip.data(), n);
        if (score > best_score) best_score = score, fine = lag;
    }
    return fine;
}

}  // namespace

TEST(Mix, ThreeCrushesAtOnceStayBelowFullScaleAndTheMusicPlaysUnderThem) {
    TempDir d;
    const std::string dump = (d.path() / "dump.json").string();
    d.write("s.txt",
            "wait 0.5\n"
            "click Close_dailyRewardPopUp\n"
            "click BT_UPG_Add_Object\n"
            "click BT_UPG_Add_Object\n"
            "wait 2.5\n"  // music and machine alone
            "press Slot_0\nmove DropZone\nrelease\n"
            "press Slot_1\nmove DropZone\nrelease\n"
            "press Slot_2\nmove DropZone\nrelease\n"
            "wait 1.5\n"
            "dump " +
                dump +
                "\n"
                "wait 14\n");  // the crushes end and the music comes back, even on a slow machine
    const std::filesystem::path raw = d.path() / "out.raw";
    Outcome r{};
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        ScopedEnv file("SDL_DISKAUDIOFILE", raw.string());
        r = run("--data-dir " + (d.path() / "data").string() + " --script " +
                (d.path() / "s.txt").string());
    }
    ASSERT_EQ(r.code, 0) << r.out;
    const nlohmann::json j = nlohmann::json::parse(d.read("dump.json"));
    ASSERT_EQ(j["slots"], nlohmann::json::parse("[0,0,0,0,0,0]")) << "three objects dropped";
    ASSERT_GT(j["pieces"].get<int>(), 3) << "and cut";

    const std::vector<float> rec = read_stereo_float(raw);
    ASSERT_GT(rec.size(), size_t(2 * kRate * 8)) << "a recording of the whole session";
    // Below full scale everywhere, so nothing clipped on the way to the speakers.
    float peak = 0;
    for (float v : rec)
        peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 0.95f);
    EXPECT_GT(peak, 0.1f) << "the session is silent";

    std::vector<float> mono(rec.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (rec[2 * i] + rec[2 * i + 1]);
    const std::vector<float> music = read_wav_mono(assets_dir() / "sounds" / "music.wav");
    ASSERT_GT(music.size(), size_t(kRate * 10));
    const size_t start = find_start(mono, music, 2 * kRate);
    ASSERT_LT(start + size_t(kRate * 8), mono.size()) << "the music starts with the game";

    // The music's gain in the output, half a second at a time: the projection of the recording
    // on the music's own waveform (the machine and the crushes do not follow it).
    std::vector<double> gains;
    constexpr size_t kWindow = kRate / 2;
    for (size_t at = 0; start + at + kWindow <= mono.size() && at + kWindow <= music.size();
         at += kWindow) {
        const double e = dot(&music[at], &music[at], kWindow);
        if (e > 1e-3 * kWindow) gains.push_back(dot(&mono[start + at], &music[at], kWindow) / e);
    }
    ASSERT_GE(gains.size(), 12u);
    const double loudest = *std::max_element(gains.begin(), gains.end());
    const double quietest = *std::min_element(gains.begin(), gains.end());
    std::string curve;
    for (double g : gains)
        curve += std::to_string(g).substr(0, 5) + " ";
    EXPECT_GT(loudest, 0.2) << "the music is too quiet to hear: " << curve;
    EXPECT_LT(quietest, 0.8 * loudest) << "the music never dips under the crushes: " << curve;
    EXPECT_GT(quietest, 0.08) << "the crushes drown the music: " << curve;
    const auto dip = std::min_element(gains.begin(), gains.end());
    EXPECT_GT(*std::max_element(dip, gains.end()), 0.9 * loudest)
        << "the music did not come back: " << curve;

    // The machine runs under the crushes: its share of the output, found the same way, is well
    // below the loudest half second of the session (the crushes).
    const std::vector<float> machine = read_wav_mono(assets_dir() / "sounds" / "machine.wav");
    ASSERT_GT(machine.size(), size_t(kRate * 2));
    const size_t hum_at = find_start(mono, machine, 2 * kRate);
    const size_t n = std::min(machine.size(), mono.size() - hum_at);
    const double hum_gain =
        dot(&mono[hum_at], machine.data(), n) / dot(machine.data(), machine.data(), n);
    const double hum_rms = hum_gain * std::sqrt(dot(machine.data(), machine.data(), n) / double(n));
    double loudest_rms = 0;
    for (size_t at = 0; at + kWindow <= mono.size(); at += kWindow / 4)
        loudest_rms =
            std::max(loudest_rms, std::sqrt(dot(&mono[at], &mono[at], kWindow) / kWindow));
    EXPECT_GT(hum_gain, 0.02) << "the machine is not heard at all";
    EXPECT_GT(20 * std::log10(loudest_rms / hum_rms), 9.0)
        << "the machine (" << hum_rms << " RMS) is nearly as loud as the crushes (" << loudest_rms
        << ")";
}
