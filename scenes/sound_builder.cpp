// The Sounds: its looping and one-shot sources, and the clips of every material and control.
#include "game/sound/sound_manager.h"
#include "platform/audio/audio.h"
#include "scenes/builders.h"

using namespace gh;

// Creates one child object per source under the SoundManager and stores references to them in
// Sounds, then fills its clip lists. Lengths come from the content, with a fallback for each.
void build_sound(MainSceneBuild& b) {
    Scene& s = b.s;
    const Content& content = b.content;
    SceneObject& snd = s.create("SoundManager");
    auto& sm = snd.add<Sounds>();
    auto clip = [](const std::string& name, double len) {
        return std::make_shared<const AudioClip>(AudioClip{name, len});
    };
    // Without a clip the source starts silent, even if it loops. The test reads a.clip because c
    // has been moved from by then.
    auto source = [&](const std::string& name, bool loop, ClipPtr c = {},
                      AudioBus bus = AudioBus::Effects) {
        SceneObject& o = s.create(name, &snd);
        auto& a = o.add<AudioSource>();
        a.loop = loop;
        a.bus = bus;
        a.clip = std::move(c);
        a.play_on_awake = loop && a.clip;
        return o.get_ref<AudioSource>();
    };
    // Falls back when the key is missing or its list is too short: with one length under "spin",
    // index 1 gives 1.2.
    auto lengths = [&](const std::string& key, size_t i, double fallback) {
        auto it = content.clip_lengths.find(key);
        return it != content.clip_lengths.end() && i < it->second.size() ? it->second[i] : fallback;
    };
    sm.machine_source =
        source("machineSound", true, clip("machine", lengths("machine", 0, 8)), AudioBus::Loops);
    sm.music_source =
        source("musicAudio", true, clip("music", lengths("music", 0, 30)), AudioBus::Music);
    // These three get no clip here, so play_on_awake stays false.
    sm.crush_source_1 = source("CrushSound1", false);
    sm.crush_source_2 = source("CrushSound2", false);
    sm.other_source = source("otherSound", false);
    sm.spinner_source =
        source("spinnerSound", true, clip("spinner", lengths("spinner", 0, 1)), AudioBus::Loops);
    sm.add_source = source("AddSound", false, clip("add", lengths("add", 0, 0.35)));
    sm.merge_source = source("MergeSound", false, clip("merge", lengths("merge", 0, 0.5)));
    sm.income_source = source("IncomeSound", false, clip("income", lengths("income", 0, 0.4)));
    sm.return_source = source("ReturnSound", false, clip("return", lengths("return", 0, 0.18)));
    // Holds a reference rather than a pointer and looks it up at each call, so nothing plays once
    // the Sounds is gone.
    b.f.drops.on_returned.push_back([sounds = snd.get_ref<Sounds>()] {
        if (auto* s = sounds.get()) s->play_return();
    });
    // Runs parallel to names: the same index must mean the same material in both, and the loop's 7
    // must match their length.
    Sounds::Clips* by_material[] = {&sm.stone_clips,  &sm.wood_clips,    &sm.metal_clips,
                                    &sm.grass_clips,  &sm.ceramic_clips, &sm.phone_clips,
                                    &sm.plastic_clips};
    // These are the content's keys, matched with case; a name that differs silently gets the
    // default lengths.
    const char* names[] = {"Stone", "Wood", "Metal", "Grass", "ceramic", "phone", "plastic"};
    for (int m = 0; m < 7; ++m) {
        auto it = content.crush_clip_lengths.find(names[m]);
        const std::vector<double> lens = it != content.crush_clip_lengths.end()
                                             ? it->second
                                             : std::vector<double>{0.5, 0.5, 0.5, 0.9};
        // Clips are named by material and index, such as crush_Stone_0. A material listed with no
        // lengths gets no clips, not the defaults.
        for (size_t k = 0; k < lens.size(); ++k)
            by_material[m]->push_back(
                clip(std::string("crush_") + names[m] + "_" + std::to_string(k), lens[k]));
    }
    sm.spin = {clip("spin_start", lengths("spin", 0, 0.6)),
               clip("spin_award", lengths("spin", 1, 1.2))};
    sm.other_clips = {clip("click", lengths("click", 0, 0.08))};
}
