#include "platform/audio/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace gh {

namespace {
constexpr int kChannels = 32;
}

MixerAudio::MixerAudio(std::filesystem::path sounds_dir, Log log)
    : dir_(std::move(sounds_dir)), log_(std::move(log)) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("no audio: ") + SDL_GetError());
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        std::string why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw std::runtime_error("no audio device: " + why);
    }
    Mix_AllocateChannels(kChannels);
    channel_owner_.assign(kChannels, 0);
}

MixerAudio::~MixerAudio() {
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
            int(std::clamp(v.volume * listener_volume(), 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
}

VoiceId MixerAudio::play(const ClipPtr& clip, float volume, bool loop, double now) {
    if (!clip) return 0;
    // Voices that have ended answer "not playing" whether kept or not: let them go.
    if (voices_.size() > 256)
        std::erase_if(voices_, [&](const auto& kv) { return !is_playing(kv.first, now); });
    const VoiceId id = next_++;
    Voice v;
    v.volume = volume;
    v.end = loop ? -1.0 : now + std::max(0.0, clip->length);
    if (Mix_Chunk* c = chunk(clip->name)) {
        // Set the volume before the first sample plays.
        const int ch = Mix_GroupAvailable(-1);
        if (ch >= 0) {
            v.channel = ch;
            apply_volume(v);
            if (Mix_PlayChannel(ch, c, loop ? -1 : 0) == ch)
                channel_owner_[size_t(ch)] = id;
            else
                v.channel = -1;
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
