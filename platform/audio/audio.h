#pragma once
// Sound: clips, sources, the listener volume and the backend that plays them. The headless
// backend (SilentAudio) keeps time and counts plays without a sound device; it is also what
// sources use when no backend was set.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace gh {

class Engine;

struct AudioClip {
    std::string name;
    double length = 0;  // seconds
};
using ClipPtr = std::shared_ptr<const AudioClip>;

using VoiceId = uint64_t;  // 0 is no voice

// Every voice plays on one bus of the mix. Effects are the one-shots (crushes, clicks, rewards),
// music the score, loops the running sounds of machines and wheels. A source says which bus it is
// on; the levels of the buses and the ducking are the mix's, the same for every game.
enum class AudioBus : uint8_t { Effects, Music, Loops };

struct MixLevels {
    float effects = 0.8f;
    float music = 0.4f;
    float loops = 0.22f;
    // While effect voices play, the music dips by `duck_per_voice` for each, to `duck_floor` at
    // most, so a crush is heard over the score and the score comes back when it ends.
    float duck_per_voice = 0.3f;
    float duck_floor = 0.4f;
    // The limiter at the end of the mix keeps every sample at or below this (about -1 dBFS).
    float ceiling = 0.89f;

    float level(AudioBus bus) const;
    // The music's gain while `effect_voices` effect voices play.
    float music_duck(size_t effect_voices) const;
};

// Engine service: engine.set_service<AudioBackend>(...). Times are real (unscaled) seconds.
class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    // Starts a voice on `bus`; `volume` is the source's own volume (the bus level and the
    // listener volume apply on top).
    virtual VoiceId play(const ClipPtr& clip, float volume, bool loop, double now,
                         AudioBus bus) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual bool is_playing(VoiceId voice, double now) const = 0;
    virtual void set_voice_volume(VoiceId voice, float volume) = 0;

    float listener_volume() const { return listener_volume_; }
    virtual void set_listener_volume(float v) { listener_volume_ = v < 0 ? 0 : (v > 1 ? 1 : v); }

    // The player's own volumes, 0..1: the master over everything and one per bus. They apply on
    // top of the mix's levels and at once to voices already playing.
    float master_volume() const { return master_volume_; }
    float bus_volume(AudioBus bus) const { return bus_volume_[size_t(bus)]; }
    void set_master_volume(float v);
    void set_bus_volume(AudioBus bus, float v);
    // What a voice on `bus` is multiplied by apart from its own volume: the mix's level, the
    // player's volumes and, unless `preview`, the listener volume.
    float gain(AudioBus bus, bool preview = false) const;

    // A sample of `bus` at the player's volumes that the listener volume does not silence: the
    // settings panel keeps the game quiet, yet a volume being set is heard.
    virtual VoiceId play_preview(const ClipPtr& clip, float volume, double now, AudioBus bus) = 0;

    const MixLevels& mix() const { return mix_; }

  protected:
    // The volumes changed: voices already playing take their new gain.
    virtual void volumes_changed() {}

  private:
    float listener_volume_ = 1;
    float master_volume_ = 1;
    float bus_volume_[3] = {1, 1, 1};
    MixLevels mix_;
};

class SilentAudio : public AudioBackend {
  public:
    struct Play {
        std::string clip;
        float volume = 1;  // the source's volume
        float heard = 1;   // times the bus's gain (gain()) at the time of the play
        bool loop = false;
        double at = 0;
        AudioBus bus = AudioBus::Effects;
        bool preview = false;
    };

    VoiceId play(const ClipPtr& clip, float volume, bool loop, double now, AudioBus bus) override;
    VoiceId play_preview(const ClipPtr& clip, float volume, double now, AudioBus bus) override;
    void stop(VoiceId voice) override;
    bool is_playing(VoiceId voice, double now) const override;
    void set_voice_volume(VoiceId voice, float volume) override;

    size_t play_count(const std::string& clip) const;
    const std::vector<Play>& plays() const { return plays_; }
    size_t voices_playing(double now) const;
    size_t voices_playing(double now, AudioBus bus) const;
    // What the music bus plays at now: its level, ducked under the effect voices playing.
    float music_gain(double now) const;
    void clear_log() { plays_.clear(); }
    // What a playing voice is heard at now (its volume times its gain); 0 when it has ended.
    float heard_now(VoiceId voice, double now) const;

  private:
    struct Voice {
        double end = 0;  // < 0: loops until stopped
        float volume = 1;
        AudioBus bus = AudioBus::Effects;
        bool preview = false;
    };
    std::map<VoiceId, Voice> voices_;
    std::vector<Play> plays_;
    VoiceId next_ = 1;
};

// The engine's backend; puts a SilentAudio in place when none was set.
AudioBackend& audio_backend(Engine& e);
// The engine's backend when it is a SilentAudio (tests, headless runs), else nullptr.
SilentAudio* silent_audio(Engine& e);

class AudioSource : public Behaviour<AudioSource> {
  public:
    ClipPtr clip;
    float volume = 1;
    bool loop = false;
    AudioBus bus = AudioBus::Effects;
    bool play_on_awake = false;  // plays each time the source becomes enabled

    void play();  // from the start, cutting off what this source was playing
    void stop();
    bool is_playing() const;
    // A fire-and-forget play of `c` that does not touch this source's own voice.
    void play_one_shot(const ClipPtr& c, float volume_scale = 1);
    void set_volume(float v);

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

  private:
    Fresh<VoiceId> voice_;  // a copy has the settings, not the voice: silent until played
};

// The ear of the scene. The volume is global (kept by the backend): 0 mutes every sound, as the
// game's sound toggle does.
class AudioListener : public Behaviour<AudioListener> {
  public:
    float volume() const;
    void set_volume(float v);
    static float volume(Engine& e);
    static void set_volume(Engine& e, float v);
};

}  // namespace gh
