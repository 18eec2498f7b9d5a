// Sound through SDL2_mixer, on SDL's dummy output so no sound card is needed.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>

#include <fstream>

#include "platform/audio/mixer_audio.h"
#include "tests/game/harness.h"

namespace {

// A mono 16-bit WAV of `seconds` of a square wave, quiet unless `level` says.
void write_wav(const std::filesystem::path& file, double seconds, int16_t level = 2000) {
    const uint32_t rate = 22050, n = uint32_t(rate * seconds), data = n * 2;
    std::ofstream f(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f << "RIFF";
    u32(36 + data);
    f << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f << "data";
    u32(data);
    for (uint32_t i = 0; i < n; ++i)
        u16(uint16_t((i / 50) % 2 ? level : -level));
}

gh::ClipPtr clip(const std::string& name, double length) {
    return std::make_shared<const gh::AudioClip>(gh::AudioClip{name, length});
}

}  // namespace

TEST(MixerAudio, ClipNamesMapToFilesInsideTheSoundsFolderOnly) {
    const std::filesystem::path dir = "/s";
    struct Case {
        const char* name;
        const char* file;
    };
    for (Case c : {Case{"machine", "/s/machine.wav"}, Case{"crush_stone_3", "/s/crush_stone_3.wav"},
                   Case{"spin-start", "/s/spin-start.wav"}, Case{"../etc/passwd", ""},
                   Case{"a/b", ""}, Case{"", ""}, Case{"x.wav", ""}, Case{"sp ace", ""}})
        EXPECT_EQ(gh::MixerAudio::clip_file(dir, c.name).string(), c.file) << c.name;
}

TEST(MixerAudio, PlaysFilesAtTheirVolumesAndKeepsTheTimingOfMissingOnes) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TempDir d;
    write_wav(d.path() / "click.wav", 0.3);
    write_wav(d.path() / "machine.wav", 0.2);
    std::vector<std::string> log;
    gh::MixerAudio a(d.path(), [&](std::string_view l) { log.emplace_back(l); });

    const auto device = [&](float v, gh::AudioBus bus) {
        return int(v * a.mix().level(bus) * 128 + 0.5f);  // the device scale is 0..128
    };
    const gh::VoiceId click = a.play(clip("click", 0.3), 0.5f, false, 0, gh::AudioBus::Effects);
    EXPECT_TRUE(a.is_playing(click, 0));
    EXPECT_EQ(a.device_volume(click), device(0.5f, gh::AudioBus::Effects));
    // The bus level and the listener volume apply on top of each voice's own, also to voices
    // already playing.
    a.set_listener_volume(0.5f);
    EXPECT_EQ(a.device_volume(click), device(0.25f, gh::AudioBus::Effects));
    a.set_voice_volume(click, 1);
    EXPECT_EQ(a.device_volume(click), device(0.5f, gh::AudioBus::Effects));
    a.set_listener_volume(0);
    EXPECT_EQ(a.device_volume(click), 0);
    a.set_listener_volume(1);
    a.stop(click);
    EXPECT_FALSE(a.is_playing(click, 0));

    // A loop plays on past its file's length until stopped.
    const gh::VoiceId hum = a.play(clip("machine", 0.2), 1, true, 0, gh::AudioBus::Loops);
    EXPECT_EQ(a.device_volume(hum), device(1, gh::AudioBus::Loops));
    SDL_Delay(400);
    EXPECT_TRUE(a.is_playing(hum, 0.4));
    a.stop(hum);
    EXPECT_FALSE(a.is_playing(hum, 0.4));

    // No file: silent, but playing for the clip's length; said once in the log.
    const gh::VoiceId a1 = a.play(clip("crush_wood_1", 1.5), 1, false, 10, gh::AudioBus::Effects);
    const gh::VoiceId a2 = a.play(clip("crush_wood_1", 1.5), 1, false, 10, gh::AudioBus::Effects);
    EXPECT_TRUE(a.is_playing(a1, 11));
    EXPECT_FALSE(a.is_playing(a1, 11.6));
    EXPECT_EQ(a.device_volume(a2), -1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("crush_wood_1"), std::string::npos) << log[0];
}

// Three full-scale crushes at once over the music: the sum goes past full scale inside the mix,
// the limiter brings every sample back under the ceiling, and the music dips while they sound.
TEST(MixerAudio, ALimiterHoldsLoudEffectsUnderTheCeilingAndTheMusicDips) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TempDir d;
    write_wav(d.path() / "crush.wav", 0.6, 32000);
    write_wav(d.path() / "music.wav", 0.5);
    gh::MixerAudio a(d.path());
    a.play(clip("music", 0.5), 1, true, 0, gh::AudioBus::Music);
    SDL_Delay(200);
    EXPECT_FLOAT_EQ(a.music_duck(), 1.0f) << "nothing to dip under yet";
    for (int k = 0; k < 3; ++k)
        a.play(clip("crush", 0.6), 1, false, 0, gh::AudioBus::Effects);
    SDL_Delay(400);
    EXPECT_LT(a.music_duck(), 0.6f) << "the music dips under three effects";
    EXPECT_GT(a.mix_peak(), 1.5f) << "the voices add up past full scale before the limiter";
    EXPECT_LE(a.output_peak(), a.mix().ceiling + 1e-4f);
    SDL_Delay(1500);  // the crushes are over; the music comes back
    EXPECT_GT(a.music_duck(), 0.9f);
}
