#pragma once
#include <vector>

#include "platform/audio/audio.h"
#include "platform/engine/engine.h"

// The scene's audio sources and clips, played on request.
class SoundManager : public gh::Behaviour<SoundManager> {
  public:
    using Source = gh::Ref<gh::AudioSource>;
    using Clips = std::vector<gh::ClipPtr>;

    Source machineSound, musicAudio, CrushSound1, CrushSound2, otherSound, spinnerSound;
    Clips stoneType, woodType, metalType, grassType, ceramicType, phoneType, plasticType;
    Clips spin;
    Clips otherSounds;
    Source AddSound, MergeSound, IncomeSound;

    // The machine hums unless a panel is open; the store's music and the spinner's loop play
    // while their panel is open and sound is on.
    void follow_panels(bool panel_open, bool store_open, bool spinner_open, bool sound_on);

    void PlaySound(int value);
    void PlaySpinnerSound(int value);
    void PlaySounds_UpgradeButton(int value);
    void PlaySoundsCrush(int value);
    void StopPlaying();

    void remap(const gh::CloneMap& m) override;
};
