// Every object of the catalogue sounds when it is crushed: its material has clips that are files
// loud enough to hear, and a drop through the machine plays them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "game/dragging/dragging_object.h"
#include "game/dragging/slot.h"
#include "game/slots/slots.h"
#include "game/sound/sound_manager.h"
#include "platform/audio/audio.h"
#include "scenes/content.h"
#include "tests/game/harness.h"

namespace {

const Sounds::Clips& clips_of(const Sounds& sm, ObjectType m) {
    // Indexed by the value of ObjectType, so the order of this list must follow the enum, and a
    // new material needs an entry here.
    const Sounds::Clips* by_material[] = {&sm.stone_clips,  &sm.wood_clips,    &sm.metal_clips,
                                          &sm.grass_clips,  &sm.ceramic_clips, &sm.phone_clips,
                                          &sm.plastic_clips};
    return *by_material[size_t(m)];
}

// Loudness of a 16-bit PCM file's samples in dB below full scale; 0 samples read -200.
double rms_db(const std::filesystem::path& file) {
    // A file that cannot be opened leaves the string empty, so it finds no "data" and reads -200
    // like a file without samples.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t data = bytes.find("data");
    if (data == std::string::npos || data + 8 > bytes.size()) return -200;
    double sum = 0;
    size_t n = 0;
    // Samples start 8 bytes after the tag begins: 4 for "data" and 4 for its length. They are
    // taken to run to the end of the file; an odd last byte is dropped.
    for (size_t i = data + 8; i + 1 < bytes.size(); i += 2, ++n) {
        // Low byte first: 0x00 0x80 gives 0x8000, which is -32768. Without the uint8_t casts,
        // bytes above 0x7f could sign-extend and spoil the other half.
        const int16_t v =
            int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8);
        sum += double(v) * v;
    }
    // Ten times the log of the mean square equals twenty times the log of the RMS: samples all at
    // 16384 give 0.25, about -6 dB. The 1e-20 keeps the log finite, so pure silence reads -200
    // too.
    return n ? 10 * std::log10(sum / double(n) / (32768.0 * 32768.0) + 1e-20) : -200;
}

}  // namespace

TEST(CrushSounds, EveryMaterialOfTheCatalogueHasClipsLoudEnoughToHear) {
    const Content content = load_content(assets_dir() / "content.json");
    TempDir d;
    Game g(d.path());
    const Sounds& sm = g.feature<Sounds>();
    std::set<ObjectType> materials;
    for (const ContentObject& o : content.objects)
        materials.insert(o.material);
    EXPECT_EQ(materials.size(), 7u) << "the catalogue uses every material";
    for (ObjectType m : materials) {
        const Sounds::Clips& clips = clips_of(sm, m);
        SCOPED_TRACE(int(m));
        // Fatal, unlike the checks on single clips: with too few clips the rest would say little
        // about the material.
        ASSERT_GE(clips.size(), 4u);
        std::set<std::string> names;
        for (const gh::ClipPtr& c : clips) {
            names.insert(c->name);
            const auto file = assets_dir() / "sounds" / (c->name + ".wav");
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            // Next to the others: none of a material's clips is much quieter than the mix's
            // crushes, so none is lost under the machine.
            EXPECT_GT(rms_db(file), -25.0) << c->name;
        }
        // The set drops repeated names, so the sizes agree only if no clip is listed twice.
        EXPECT_EQ(names.size(), clips.size()) << "each clip of a material is its own";
    }
}

TEST(CrushSounds, EveryCatalogueObjectDroppedIsHeardInItsMaterial) {
    // Set before the Game is built, so that it already holds during start-up.
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    gh::SilentAudio* silent = gh::silent_audio(g.engine());
    ASSERT_NE(silent, nullptr);
    const Sounds& sm = g.feature<Sounds>();
    const int n = int(g.slots().placeable.size());
    ASSERT_GT(n, 20);
    // The same t picks the placeable object, its entry in the record and the object to add, so the
    // three must share one order.
    for (int t = 0; t < n; ++t) {
        SCOPED_TRACE(g.record().data.objectSpec[t].objName);
        // Every object goes through slot 0, so what the last round left there is cleared first.
        g.slots().slots[0]->get<Slot>()->clear();
        g.frames(1);
        g.slots().add_object(0, t);
        g.run(0.3);
        // Cleared after the object is added and right before the drop, so sounds from adding it or
        // from earlier rounds are not counted.
        silent->clear_log();
        g.drag("Slot_0");
        // The first 60 frames always run, since the machine may not have started or received
        // anything yet. After that it waits until the machine is idle and empty, and the cap of
        // 1200 frames keeps a stuck object from hanging the test.
        for (int f = 0; f < 20 * 60 && (f < 60 || g.machine().running ||
                                        g.machine().contents_root->child_count() > 0);
             ++f)
            g.frames(1);
        std::set<std::string> own;
        for (const gh::ClipPtr& c :
             clips_of(sm, g.slots().placeable[size_t(t)]->get<DraggingObject>()->material))
            own.insert(c->name);
        size_t crushes = 0;
        for (const gh::SilentAudio::Play& p : silent->plays()) {
            // A search with rfind at position 0 is a prefix test; other sounds, such as the
            // machine's own, are passed over.
            if (p.clip.rfind("crush_", 0) != 0) continue;
            ++crushes;
            EXPECT_TRUE(own.count(p.clip)) << p.clip;
            EXPECT_EQ(p.bus, gh::AudioBus::Effects);
            EXPECT_GT(p.heard, 0.5f);
        }
        EXPECT_GE(crushes, 2u) << "both layers of the crush";
    }
    unsetenv("GRINDHALL_OFFLINE");
}
