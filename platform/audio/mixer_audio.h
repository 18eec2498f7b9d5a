#pragma once
// The sound device through SDL2_mixer. A clip named "machine" plays the file machine.wav of
// the sounds folder; a clip whose file is missing or unreadable keeps its timing silently, so
// is-playing answers as it would headless.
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

    VoiceId play(const ClipPtr& clip, float volume, bool loop, double now) override;
    void stop(VoiceId voice) override;
    bool is_playing(VoiceId voice, double now) const override;
    void set_voice_volume(VoiceId voice, float volume) override;
    void set_listener_volume(float v) override;

    // Holds every voice where it is (the application is paused), or lets them go on.
    void pause(bool paused);
    // The device volume (0..128) a voice plays at, or -1 when it has no channel.
    int device_volume(VoiceId voice) const;

    // The file a clip name maps to; empty for a name that is not a plain file name
    // (letters, digits, '_' and '-'), so a name can never reach outside the folder.
    static std::filesystem::path clip_file(const std::filesystem::path& dir,
                                           const std::string& name);

  private:
    struct Voice {
        int channel = -1;  // -1: no channel, timed only
        float volume = 1;
        double end = 0;  // for timed voices; < 0 loops
    };
    Mix_Chunk* chunk(const std::string& name);
    void apply_volume(const Voice& v) const;

    std::filesystem::path dir_;
    Log log_;
    std::map<std::string, Mix_Chunk*> chunks_;  // nullptr: missing, reported once
    std::map<VoiceId, Voice> voices_;
    std::vector<VoiceId> channel_owner_;
    VoiceId next_ = 1;
};

}  // namespace gh
