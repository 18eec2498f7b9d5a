#include "game/sound/sound_manager.h"

void Sounds::follow_panels(bool panel_open, bool store_open, bool spinner_open, bool sound_on) {
    if (machine_source) machine_source->set_volume(panel_open ? 0.0f : 1.0f);
    // The music plays under the machine all the time, on a bus of its own that dips under the
    // crushes; only the sound switch silences it.
    (void)store_open;
    if (music_source) music_source->set_volume(sound_on ? 1.0f : 0.0f);
    if (spinner_source) spinner_source->set_volume(spinner_open && sound_on ? 1.0f : 0.0f);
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

void Sounds::play_other(int value) {
    play_clip(other_source, other_clips, value);
}

void Sounds::play_spinner(int value) {
    play_clip(other_source, spin, value);
}

void Sounds::play_upgrade(int value) {
    switch (value) {
        case 1:
            play(add_source);
            break;
        case 2:
            play(merge_source);
            break;
        case 3:
            play(income_source);
            break;
        default:
            break;
    }
}

void Sounds::play_crush(int value) {
    if (value < 0 || value > 6) return;
    const Clips* by_material[] = {&stone_clips,   &wood_clips,  &metal_clips,  &grass_clips,
                                  &ceramic_clips, &phone_clips, &plastic_clips};
    const Clips& clips = *by_material[value];
    if (clips.empty()) return;
    // The last clip of a material is its base layer; the others vary on top of it. A layer still
    // playing is left alone so rapid slices do not cut each other off.
    if (crush_source_1 && !crush_source_1->is_playing() && clips.size() > 3)
        play_clip(crush_source_1, clips, 3);
    const int pick = engine().random().range(0, int32_t(clips.size()) - 1);
    if (crush_source_2 && !crush_source_2->is_playing()) play_clip(crush_source_2, clips, pick);
}

void Sounds::play_return() {
    play(return_source);
}

void Sounds::stop_crush() {
    if (crush_source_1) crush_source_1->stop();
    if (crush_source_2) crush_source_2->stop();
}

void Sounds::remap(const gh::CloneMap& m) {
    for (Source* s :
         {&machine_source, &music_source, &crush_source_1, &crush_source_2, &other_source,
          &spinner_source, &add_source, &merge_source, &income_source, &return_source})
        m.fix(*s);
}
