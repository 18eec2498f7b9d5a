#pragma once
// The sound device through SDL2_mixer. A clip named "machine" plays the file machine.wav of
// the sounds folder; a clip whose file is missing or unreadable keeps its timing silently, so
// is-playing answers as it would headless.
//
// The mix runs in floating point: each voice plays at its own volume times its bus level and the
// listener volume; music voices dip while effect voices play; a limiter at the end keeps the sum
// below full scale however many crushes sound at once.
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio.h"

struct Mix_Chunk;

namespace gh {

class MixerAudio : public AudioBackend {
  public:
    using Log = std::function<void(std::string_view)>;

    // Opens the default output device. Throws std::runtime_error when there is none.
    MixerAudio(std::filesystem::path sounds_dir, Log log = {});
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    VoiceId play(const ClipPtr& clip, float volume, bool loop, double now, AudioBus bus) override;
    void stop(VoiceId voice) override;
    bool is_playing(VoiceId voice, double now) const override;
    void set_voice_volume(VoiceId voice, float volume) override;
    VoiceId play_preview(const ClipPtr& clip, float volume, double now, AudioBus bus) override;
    void set_listener_volume(float v) override;

    // Holds every voice where it is (the application is paused), or lets them go on.
    void pause(bool paused);
    // The device volume (0..128) a voice plays at, or -1 when it has no channel.
    int device_volume(VoiceId voice) const;
    // The loudest sample the limiter was given, and the loudest it let out, since the start.
    float mix_peak() const { return mix_peak_.load(); }
    float output_peak() const { return output_peak_.load(); }
    // The gain the music has now under the effect voices (1 when nothing ducks it).
    float music_duck() const { return duck_now_.load(); }

    // The file a clip name maps to; empty for a name that is not a plain file name
    // (letters, digits, '_' and '-'), so a name can never reach outside the folder.
    static std::filesystem::path clip_file(const std::filesystem::path& dir,
                                           const std::string& name);

  private:
    static constexpr int kChannels = 32;
    struct Voice {
        int channel = -1;  // -1: no channel, timed only
        float volume = 1;
        double end = 0;  // for timed voices; < 0 loops
        AudioBus bus = AudioBus::Effects;
        bool preview = false;  // not silenced by the listener volume
    };
    // What a channel's effect hook needs to know in the audio thread.
    struct Tap {
        MixerAudio* self = nullptr;
        AudioBus bus = AudioBus::Effects;
    };
    void volumes_changed() override;
    VoiceId start(const ClipPtr& clip, float volume, bool loop, double now, AudioBus bus,
                  bool preview);
    Mix_Chunk* chunk(const std::string& name);
    void apply_volume(const Voice& v) const;
    static void on_channel(int channel, void* stream, int len, void* tap);
    static void on_mix(void* self, unsigned char* stream, int len);
    size_t effects_heard() const;

    std::array<Tap, 3> taps_;
    int out_channels_ = 2;
    int rate_ = 44100;
    // Audio thread: the block count, the block each channel last played an effect voice in (+1),
    // the music's duck gain per channel and the limiter's gain.
    std::atomic<uint64_t> block_{0};
    std::array<std::atomic<uint64_t>, kChannels> effect_heard_{};
    std::array<float, kChannels> duck_{};
    float limiter_gain_ = 1;
    std::atomic<float> mix_peak_{0}, output_peak_{0}, duck_now_{1};

    std::filesystem::path dir_;
    Log log_;
    std::map<std::string, Mix_Chunk*> chunks_;  // nullptr: missing, reported once
    std::map<VoiceId, Voice> voices_;
    std::vector<VoiceId> channel_owner_;
    VoiceId next_ = 1;
};

}  // namespace gh
