/*
 * Plays sounds by bookkeeping alone when no device backend is set, and holds the volume rules that
 * backends share. An AudioSource finds the engine's backend, starts a voice there at unscaled time
 * and keeps its id for later stops and volume changes. SilentAudio stores each voice with an end
 * time and decides from the caller's clock whether it still plays, so ended voices need no update
 * step. Gain is the product of mix level, bus, master and listener volume.
 */
#include "platform/audio/audio.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace gh {

namespace {
float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

float MixLevels::level(AudioBus bus) const {
    switch (bus) {
        case AudioBus::Music:
            return music;
        case AudioBus::Loops:
            return loops;
        case AudioBus::Effects:
            break;
    }
    return effects;
}

// With the default levels one effect voice gives 0.7, two give 0.4, and three would give 0.1 but
// stop at the floor of 0.4.
float MixLevels::music_duck(size_t effect_voices) const {
    return std::max(duck_floor, 1.0f - duck_per_voice * float(effect_voices));
}

// SilentAudio does not override volumes_changed: heard_now works out the gain at each call, so a
// new volume counts at once.
void AudioBackend::set_master_volume(float v) {
    master_volume_ = clamp01(v);
    volumes_changed();
}

void AudioBackend::set_bus_volume(AudioBus bus, float v) {
    bus_volume_[size_t(bus)] = clamp01(v);
    volumes_changed();
}

float AudioBackend::gain(AudioBus bus, bool preview) const {
    return mix().level(bus) * bus_volume(bus) * master_volume_ *
           (preview ? 1.0f : listener_volume_);
}

VoiceId SilentAudio::play(const ClipPtr& clip, float volume, bool loop, double now, AudioBus bus) {
    if (!clip) return 0;
    VoiceId id = next_++;
    // Clamping the length keeps a negative one from pushing the end below 0, which would read as a
    // loop.
    voices_[id] = {loop ? -1.0 : now + std::max(0.0, clip->length), volume, bus, false};
    plays_.push_back({clip->name, volume, volume * gain(bus), loop, now, bus, false});
    return id;
}

VoiceId SilentAudio::play_preview(const ClipPtr& clip, float volume, double now, AudioBus bus) {
    if (!clip) return 0;
    VoiceId id = next_++;
    voices_[id] = {now + std::max(0.0, clip->length), volume, bus, true};
    plays_.push_back({clip->name, volume, volume * gain(bus, true), false, now, bus, true});
    return id;
}

float SilentAudio::heard_now(VoiceId voice, double now) const {
    if (!is_playing(voice, now)) return 0;
    // is_playing has found the id, so at() cannot throw.
    const Voice& v = voices_.at(voice);
    return v.volume * gain(v.bus, v.preview);
}

void SilentAudio::stop(VoiceId voice) {
    voices_.erase(voice);
}

bool SilentAudio::is_playing(VoiceId voice, double now) const {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return false;
    // A 2 s clip started at 10 still plays at 11.9 and has ended at 12.
    return it->second.end < 0 || now < it->second.end;
}

void SilentAudio::set_voice_volume(VoiceId voice, float volume) {
    auto it = voices_.find(voice);
    if (it != voices_.end()) it->second.volume = volume;
}

size_t SilentAudio::play_count(const std::string& clip) const {
    return std::count_if(plays_.begin(), plays_.end(),
                         [&](const Play& p) { return p.clip == clip; });
}

size_t SilentAudio::voices_playing(double now) const {
    return std::count_if(voices_.begin(), voices_.end(),
                         [&](auto& v) { return v.second.end < 0 || now < v.second.end; });
}

size_t SilentAudio::voices_playing(double now, AudioBus bus) const {
    return std::count_if(voices_.begin(), voices_.end(), [&](auto& v) {
        return v.second.bus == bus && (v.second.end < 0 || now < v.second.end);
    });
}

float SilentAudio::music_gain(double now) const {
    // Leaves out the player's and the listener's volumes: one effect voice gives 0.4 * 0.7 = 0.28.
    return mix().level(AudioBus::Music) * mix().music_duck(voices_playing(now, AudioBus::Effects));
}

AudioBackend& audio_backend(Engine& e) {
    return e.service_or<AudioBackend>([] { return std::make_shared<SilentAudio>(); });
}

SilentAudio* silent_audio(Engine& e) {
    return dynamic_cast<SilentAudio*>(&audio_backend(e));
}

void AudioSource::play() {
    auto& b = audio_backend(engine());
    if (voice_) b.stop(voice_);
    voice_ = b.play(clip, clamp01(volume), loop, engine().time().unscaled_time, bus);
}

void AudioSource::stop() {
    if (!voice_ || !owner()) return;
    audio_backend(engine()).stop(voice_);
    // Clearing the id makes a second call do nothing, as when on_destroy follows on_disable.
    voice_ = 0;
}

bool AudioSource::is_playing() const {
    if (!voice_ || !owner()) return false;
    return audio_backend(engine()).is_playing(voice_, engine().time().unscaled_time);
}

void AudioSource::play_one_shot(const ClipPtr& c, float volume_scale) {
    // The id is dropped, so stop() and set_volume() cannot reach this voice; a volume of 0.5
    // scaled by 3 is clamped to 1.
    audio_backend(engine()).play(c, clamp01(volume * volume_scale), false,
                                 engine().time().unscaled_time, bus);
}

void AudioSource::set_volume(float v) {
    volume = clamp01(v);
    if (voice_ && owner()) audio_backend(engine()).set_voice_volume(voice_, volume);
}

void AudioSource::on_enable() {
    if (play_on_awake && clip) play();
}

void AudioSource::on_disable() {
    stop();
}
void AudioSource::on_destroy() {
    stop();
}

float AudioListener::volume() const {
    return volume(engine());
}
void AudioListener::set_volume(float v) {
    set_volume(engine(), v);
}
float AudioListener::volume(Engine& e) {
    return audio_backend(e).listener_volume();
}
void AudioListener::set_volume(Engine& e, float v) {
    audio_backend(e).set_listener_volume(v);
}

}  // namespace gh
