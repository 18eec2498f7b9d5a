#pragma once
#include <vector>

#include "platform/audio/audio.h"
#include "platform/engine/engine.h"

// The scene's audio sources and clips, played on request.
class Sounds : public gh::Behaviour<Sounds> {
  public:
    using Source = gh::Ref<gh::AudioSource>;
    using Clips = std::vector<gh::ClipPtr>;

    Source machine_source, music_source, crush_source_1, crush_source_2, other_source,
        spinner_source;
    Clips stone_clips, wood_clips, metal_clips, grass_clips, ceramic_clips, phone_clips,
        plastic_clips;
    Clips spin;
    Clips other_clips;
    Source add_source, merge_source, income_source;
    Source return_source;  // an object let go away from the machine goes home

    // The machine hums unless a panel is open; the store's music and the spinner's loop play
    // while their panel is open and sound is on.
    void follow_panels(bool panel_open, bool store_open, bool spinner_open, bool sound_on);

    void play_other(int value);
    void play_spinner(int value);
    void play_upgrade(int value);
    void play_crush(int value);
    void play_return();
    void stop_crush();

    void remap(const gh::CloneMap& m) override;
};
