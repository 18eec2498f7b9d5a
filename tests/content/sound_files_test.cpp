// Every clip the scene names is a sound file under assets/sounds whose length is the one the
// scene gives it, and the looping clips run from their last sample into their first unbroken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>

#include "game/sound/sound_manager.h"
#include "scenes/content.h"
#include "tests/game/harness.h"

namespace {

// An empty `fault` means that the file was read; otherwise it says why not, and `samples` stays
// empty.
struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;  // interleaved
    std::string fault;
    // Samples are counted over all channels: 88200 of them in stereo at 44100 Hz make 1 s. Zero
    // channels, as in an unread file, give 0 instead of a division by zero.
    double seconds() const { return channels ? double(samples.size()) / channels / rate : 0; }
};

uint32_t le32(const char* p) {
    // Each byte is made unsigned before it is widened, or one above 0x7f could sign-extend over
    // the higher bytes. The caller must have 4 bytes at p.
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

Wav read_wav(const std::filesystem::path& file) {
    Wav w;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // compare() returns nonzero on a difference. A missing file reads as empty and ends here too.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE")) {
        w.fault = "not a RIFF/WAVE file";
        return w;
    }
    bool fmt = false;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const size_t len = le32(&bytes[at + 4]), body = at + 8;
        // A chunk that claims more bytes than the file has ends the walk, and the fault below is
        // reported.
        if (body + len > bytes.size()) break;
        if (id == "fmt " && len >= 16) {
            // The first 4 bytes hold two 16-bit fields, format and channels; the remainder keeps
            // the format, where 1 is PCM. Stereo PCM reads 0x00020001.
            if (le32(&bytes[body]) % 65536 != 1) w.fault = "not PCM";
            w.channels = uint8_t(bytes[body + 2]) | uint8_t(bytes[body + 3]) << 8;
            w.rate = int(le32(&bytes[body + 4]));
            w.bits = uint8_t(bytes[body + 14]) | uint8_t(bytes[body + 15]) << 8;
            fmt = true;
        } else if (id == "data" && fmt) {
            // Only taken once the format is known; a data chunk before it is skipped like any
            // other.
            w.samples.resize(len / 2);
            std::memcpy(w.samples.data(), &bytes[body], w.samples.size() * 2);
            return w;
        }
        // RIFF pads chunks to an even length: after 5 bytes of body the next header is 6 bytes on.
        at = body + len + (len & 1);
    }
    // Keeps an earlier "not PCM", which says more.
    if (w.fault.empty()) w.fault = "no fmt and data chunks";
    return w;
}

// The sample-to-sample step across the loop point, against the largest step near either end.
struct Seam {
    int across = 0, nearby = 0;
};
// Looks at the first channel only, stepping by c through the interleaved samples. The clip needs
// at least 200 frames, because the loop reaches back to frame n - 200.
Seam seam(const Wav& w) {
    const auto& s = w.samples;
    const size_t n = s.size() / size_t(w.channels), c = size_t(w.channels);
    Seam r;
    r.across = std::abs(s[0] - s[(n - 1) * c]);
    for (size_t i = 0; i + 1 < 200; ++i) {
        r.nearby = std::max(r.nearby, std::abs(s[(i + 1) * c] - s[i * c]));
        r.nearby = std::max(r.nearby, std::abs(s[(n - 1 - i) * c] - s[(n - 2 - i) * c]));
    }
    return r;
}

double rms_db(const Wav& w) {
    double sum = 0;
    for (int16_t v : w.samples)
        sum += double(v) * v;
    // The max avoids dividing by zero. Silent or empty clips give minus infinity, which fails the
    // loudness check as it should.
    return 10 * std::log10(sum / std::max<size_t>(1, w.samples.size()) / (32768.0 * 32768.0));
}

}  // namespace

TEST(SoundFiles, EveryClipTheSceneNamesIsAFileOfItsLength) {
    TempDir d;
    Game g(d.path());
    Sounds* sm = g.app.driver().feature<Sounds>();
    ASSERT_NE(sm, nullptr);
    struct Named {
        gh::ClipPtr clip;
        bool loop;
    };
    std::vector<Named> clips;
    for (const Sounds::Source* src : {&sm->machine_source, &sm->music_source, &sm->spinner_source,
                                      &sm->add_source, &sm->merge_source, &sm->income_source})
        if (const gh::AudioSource* a = src->get(); a && a->clip)
            clips.push_back({a->clip, a->loop});
    for (const Sounds::Clips* list :
         {&sm->stone_clips, &sm->wood_clips, &sm->metal_clips, &sm->grass_clips, &sm->ceramic_clips,
          &sm->phone_clips, &sm->plastic_clips, &sm->spin, &sm->other_clips})
        for (const gh::ClipPtr& c : *list)
            clips.push_back({c, false});
    // Seven materials with at least 4 clips each, plus 9 others, make 37. Without this, empty
    // lists would let the loop below pass with nothing checked.
    ASSERT_GE(clips.size(), 7u * 4 + 9);

    std::set<std::string> loops;
    for (const Named& n : clips) {
        SCOPED_TRACE(n.clip->name);
        const Wav w = read_wav(assets_dir() / "sounds" / (n.clip->name + ".wav"));
        ASSERT_EQ(w.fault, "");
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(w.rate, 44100);
        EXPECT_TRUE(w.channels == 1 || w.channels == 2);
        EXPECT_NEAR(w.seconds(), n.clip->length, 0.001);
        EXPECT_GT(rms_db(w), -40.0) << "too quiet to hear";
        if (n.loop) {
            loops.insert(n.clip->name);
            const Seam s = seam(w);
            // A loop that is nearly silent at its ends has tiny steps there, so jumps up to 64 are
            // accepted anyway: 64 / 32768 is about -54 dB.
            EXPECT_LE(s.across, std::max(s.nearby, 64)) << "a click where the loop wraps";
        } else {
            // One-shots end in silence so stopping or finishing never clicks.
            EXPECT_LE(std::abs(w.samples.back()), 64);
        }
    }
    // Compares the whole set, so a source that loses its loop flag fails here even though its file
    // is fine.
    EXPECT_EQ(loops, (std::set<std::string>{"machine", "music", "spinner"}));
}
