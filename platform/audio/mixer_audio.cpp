#include "platform/audio/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace gh {

namespace {
// How fast the music dips under an effect and comes back, and how fast the limiter lets go.
constexpr double kDuckDown = 0.04, kDuckUp = 0.35, kLimiterRelease = 0.15;  // seconds

float per_frame(double seconds, int rate) {
    return float(1.0 - std::exp(-1.0 / (seconds * double(rate))));
}

void raise(std::atomic<float>& peak, float v) {
    float was = peak.load(std::memory_order_relaxed);
    while (v > was && !peak.compare_exchange_weak(was, v, std::memory_order_relaxed)) {
    }
}
}  // namespace

MixerAudio::MixerAudio(std::filesystem::path sounds_dir, Log log)
    : dir_(std::move(sounds_dir)), log_(std::move(log)) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("no audio: ") + SDL_GetError());
    // Floating point: voices add up past full scale without wrapping or clipping, and the
    // limiter brings the sum back before the device gets it.
    if (Mix_OpenAudio(44100, AUDIO_F32SYS, 2, 1024) != 0) {
        std::string why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error("no audio device: " + why);
    }
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate_, &format, &out_channels_) == 0 || format != AUDIO_F32SYS) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error("no audio device: it does not take floating-point samples");
    }
    Mix_AllocateChannels(kChannels);
    channel_owner_.assign(kChannels, 0);
    duck_.fill(1);
    for (size_t b = 0; b < taps_.size(); ++b)
        taps_[b] = {this, AudioBus(b)};
    Mix_SetPostMix(&MixerAudio::on_mix, this);
}

MixerAudio::~MixerAudio() {
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltChannel(-1);
    for (auto& [name, c] : chunks_)
        if (c) Mix_FreeChunk(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::filesystem::path MixerAudio::clip_file(const std::filesystem::path& dir,
                                            const std::string& name) {
    if (name.empty() || name.size() > 64) return {};
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return {};
    return dir / (name + ".wav");
}

Mix_Chunk* MixerAudio::chunk(const std::string& name) {
    if (auto it = chunks_.find(name); it != chunks_.end()) return it->second;
    Mix_Chunk* c = nullptr;
    const std::filesystem::path file = clip_file(dir_, name);
    if (!file.empty()) c = Mix_LoadWAV(file.string().c_str());
    if (!c && log_)
        log_("Sound \"" + name + "\" plays silently: " +
             (file.empty() ? std::string("not a file name")
                           : file.string() + ": " + Mix_GetError()));
    chunks_[name] = c;
    return c;
}

void MixerAudio::apply_volume(const Voice& v) const {
    if (v.channel >= 0)
        Mix_Volume(
            v.channel,
            int(std::clamp(v.volume * gain(v.bus, v.preview), 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
}

size_t MixerAudio::effects_heard() const {
    // Heard in this block or the one before: channels mix in turn, so a music channel may come
    // before the effect channel that plays in the same block.
    const uint64_t now = block_.load(std::memory_order_relaxed);
    size_t n = 0;
    for (const auto& heard : effect_heard_) {
        const uint64_t h = heard.load(std::memory_order_relaxed);  // block + 1, 0: never
        n += h != 0 && h >= now;
    }
    return n;
}

// Each playing channel's samples pass here before they are mixed, in the audio thread. Effect
// channels say that they sound; music channels dip while any do.
void MixerAudio::on_channel(int channel, void* stream, int len, void* tap_ptr) {
    const Tap& tap = *static_cast<const Tap*>(tap_ptr);
    MixerAudio& m = *tap.self;
    if (channel < 0 || channel >= kChannels) return;
    if (tap.bus == AudioBus::Effects) {
        m.effect_heard_[size_t(channel)].store(m.block_.load(std::memory_order_relaxed) + 1,
                                               std::memory_order_relaxed);
        return;
    }
    if (tap.bus != AudioBus::Music) return;
    const float target = m.mix().music_duck(m.effects_heard());
    const float down = per_frame(kDuckDown, m.rate_), up = per_frame(kDuckUp, m.rate_);
    float g = m.duck_[size_t(channel)];
    float* s = static_cast<float*>(stream);
    const int frames = len / int(sizeof(float)) / m.out_channels_;
    for (int f = 0; f < frames; ++f) {
        g += (target - g) * (target < g ? down : up);
        for (int c = 0; c < m.out_channels_; ++c)
            *s++ *= g;
    }
    m.duck_[size_t(channel)] = g;
    m.duck_now_.store(g, std::memory_order_relaxed);
}

// The whole mix, after every channel, in the audio thread: a peak limiter with an instant attack
// (no sample ever passes above the ceiling) and a smooth release.
void MixerAudio::on_mix(void* self, unsigned char* stream, int len) {
    MixerAudio& m = *static_cast<MixerAudio*>(self);
    const float ceiling = m.mix().ceiling, release = per_frame(kLimiterRelease, m.rate_);
    float g = m.limiter_gain_, in_peak = 0, out_peak = 0;
    float* s = reinterpret_cast<float*>(stream);
    const int frames = len / int(sizeof(float)) / m.out_channels_;
    for (int f = 0; f < frames; ++f, s += m.out_channels_) {
        float p = 0;
        for (int c = 0; c < m.out_channels_; ++c)
            p = std::max(p, std::abs(s[c]));
        in_peak = std::max(in_peak, p);
        g += (1 - g) * release;
        if (p * g > ceiling) g = ceiling / p;
        for (int c = 0; c < m.out_channels_; ++c)
            s[c] *= g;
        out_peak = std::max(out_peak, p * g);
    }
    m.limiter_gain_ = g;
    raise(m.mix_peak_, in_peak);
    raise(m.output_peak_, out_peak);
    m.block_.fetch_add(1, std::memory_order_relaxed);
}

VoiceId MixerAudio::play(const ClipPtr& clip, float volume, bool loop, double now, AudioBus bus) {
    return start(clip, volume, loop, now, bus, false);
}

VoiceId MixerAudio::play_preview(const ClipPtr& clip, float volume, double now, AudioBus bus) {
    return start(clip, volume, false, now, bus, true);
}

VoiceId MixerAudio::start(const ClipPtr& clip, float volume, bool loop, double now, AudioBus bus,
                          bool preview) {
    if (!clip) return 0;
    // Voices that have ended answer "not playing" whether kept or not: let them go.
    if (voices_.size() > 256)
        std::erase_if(voices_, [&](const auto& kv) { return !is_playing(kv.first, now); });
    const VoiceId id = next_++;
    Voice v;
    v.volume = volume;
    v.bus = bus;
    v.preview = preview;
    v.end = loop ? -1.0 : now + std::max(0.0, clip->length);
    if (Mix_Chunk* c = chunk(clip->name)) {
        // Set the volume before the first sample plays.
        const int ch = Mix_GroupAvailable(-1);
        if (ch >= 0) {
            v.channel = ch;
            apply_volume(v);
            if (bus == AudioBus::Music) duck_[size_t(ch)] = duck_now_.load();
            if (Mix_PlayChannel(ch, c, loop ? -1 : 0) == ch) {
                channel_owner_[size_t(ch)] = id;
                // A channel's hooks go when it stops, so each play sets its own.
                Mix_RegisterEffect(ch, &MixerAudio::on_channel, nullptr, &taps_[size_t(bus)]);
            } else {
                v.channel = -1;
            }
        }
    }
    voices_[id] = v;
    return id;
}

void MixerAudio::stop(VoiceId voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    const int ch = it->second.channel;
    if (ch >= 0 && channel_owner_[size_t(ch)] == voice) {
        Mix_HaltChannel(ch);
        channel_owner_[size_t(ch)] = 0;
    }
    voices_.erase(it);
}

bool MixerAudio::is_playing(VoiceId voice, double now) const {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return false;
    const Voice& v = it->second;
    if (v.channel < 0) return v.end < 0 || now < v.end;
    return channel_owner_[size_t(v.channel)] == voice && Mix_Playing(v.channel) != 0;
}

void MixerAudio::set_voice_volume(VoiceId voice, float volume) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    it->second.volume = volume;
    if (it->second.channel >= 0 && channel_owner_[size_t(it->second.channel)] == voice)
        apply_volume(it->second);
}

void MixerAudio::set_listener_volume(float v) {
    AudioBackend::set_listener_volume(v);
    volumes_changed();
}

void MixerAudio::volumes_changed() {
    for (auto& [id, voice] : voices_)
        if (voice.channel >= 0 && channel_owner_[size_t(voice.channel)] == id) apply_volume(voice);
}

int MixerAudio::device_volume(VoiceId voice) const {
    auto it = voices_.find(voice);
    if (it == voices_.end() || it->second.channel < 0 ||
        channel_owner_[size_t(it->second.channel)] != voice)
        return -1;
    return Mix_Volume(it->second.channel, -1);
}

void MixerAudio::pause(bool paused) {
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

}  // namespace gh
