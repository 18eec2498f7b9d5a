/*
 * Declares a component that groups audio sources with lists of clips and offers play calls taking
 * an int, plus one to stop.
 */
#pragma once
#include <vector>

#include "platform/audio/audio.h"
#include "platform/engine/engine.h"

// The scene's audio sources and clips, played on request.
class SoundManager : public gh::Behaviour<SoundManager> {
  public:
    using Source = gh::Ref<gh::AudioSource>;
    using Clips = std::vector<gh::ClipPtr>;

    // One pointer for the whole program: with several managers alive, only one can be reached
    // through it.
    static SoundManager* Instance;

    Source machineSound, musicAudio, CrushSound1, CrushSound2, otherSound, spinnerSound;
    Clips stoneType, woodType, metalType, grassType, ceramicType, phoneType, plasticType;
    Clips spin;
    Clips otherSounds;
    Source AddSound, MergeSound, IncomeSound;

    ~SoundManager() override;
    void awake() override;

    void PlaySound(int value);
    void PlaySpinnerSound(int value);
    void PlaySounds_UpgradeButton(int value);
    void PlaySoundsCrush(int value);
    void StopPlaying();

    void remap(const gh::CloneMap& m) override;
};
