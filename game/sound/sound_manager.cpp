#include "game/sound/sound_manager.h"

void Sounds::follow_panels(bool panel_open, bool store_open, bool spinner_open, bool sound_on) {
    if (machineSound) machineSound->set_volume(panel_open ? 0.0f : 1.0f);
    if (musicAudio) musicAudio->set_volume(store_open && sound_on ? 1.0f : 0.0f);
    if (spinnerSound) spinnerSound->set_volume(spinner_open && sound_on ? 1.0f : 0.0f);
}

namespace {
void play_clip(const Sounds::Source& s, const Sounds::Clips& clips, int i) {
    if (!s || i < 0 || size_t(i) >= clips.size()) return;
    s->clip = clips[i];
    s->play();
}
void play(const Sounds::Source& s) {
    if (s) s->play();
}
}  // namespace

void Sounds::PlaySound(int value) {
    play_clip(otherSound, otherSounds, value);
}

void Sounds::play_spinner(int value) {
    play_clip(otherSound, spin, value);
}

void Sounds::play_upgrade(int value) {
    switch (value) {
        case 1:
            play(AddSound);
            break;
        case 2:
            play(MergeSound);
            break;
        case 3:
            play(IncomeSound);
            break;
        default:
            break;
    }
}

void Sounds::play_crush(int value) {
    if (value < 0 || value > 6) return;
    const Clips* by_material[] = {&stoneType,   &woodType,  &metalType,  &grassType,
                                  &ceramicType, &phoneType, &plasticType};
    const Clips& clips = *by_material[value];
    if (clips.empty()) return;
    // The last clip of a material is its base layer; the others vary on top of it. A layer still
    // playing is left alone so rapid slices do not cut each other off.
    if (CrushSound1 && !CrushSound1->is_playing() && clips.size() > 3)
        play_clip(CrushSound1, clips, 3);
    const int pick = engine().random().range(0, int32_t(clips.size()) - 1);
    if (CrushSound2 && !CrushSound2->is_playing()) play_clip(CrushSound2, clips, pick);
}

void Sounds::stop_crush() {
    if (CrushSound1) CrushSound1->stop();
    if (CrushSound2) CrushSound2->stop();
}

void Sounds::remap(const gh::CloneMap& m) {
    for (Source* s : {&machineSound, &musicAudio, &CrushSound1, &CrushSound2, &otherSound,
                      &spinnerSound, &AddSound, &MergeSound, &IncomeSound})
        m.fix(*s);
}
