/*
 * Plays clips through gh::AudioSource in a headless engine and checks the silent backend's log of
 * plays and its count of running voices. All but the bus test build a one-source scene with
 * load(), act on the source, then advance the clock with run(). The backend is asked about voices
 * at a given time, and the tests pass the engine's unscaled time, because voices run on even when
 * the game is paused.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/audio/audio.h"
#include "platform/engine/engine.h"

namespace {

gh::ClipPtr clip(const char* name, double length) {
    return std::make_shared<const gh::AudioClip>(gh::AudioClip{name, length});
}

class AudioTest : public ::testing::Test {
  protected:
    // A scene with one source "S" playing `c`; the scene is running when this returns.
    gh::AudioSource& load(gh::ClipPtr c, bool loop = false, bool on_awake = false) {
        // The engine keeps this builder after load() returns, so the arguments are captured by
        // copy; a reference would dangle if the scene were loaded again.
        e.register_scene("t", [=](gh::Scene& s) {
            auto& src = s.create("S").add<gh::AudioSource>();
            src.clip = c;
            src.loop = loop;
            src.play_on_awake = on_awake;
        });
        e.load_scene("t");
        // A frame of zero length gets the scene running without moving the clock, so each test's
        // times count from its first run().
        e.frame(0);
        return *e.scene()->find("S")->get<gh::AudioSource>();
    }
    void run(double seconds) { e.frame(seconds); }
    // The pointer is dereferenced unchecked, so the engine's backend must be a SilentAudio or a
    // class derived from it.
    gh::SilentAudio& silent() { return *gh::silent_audio(e); }

    // The framework builds a new fixture for each test, so the play log, clock and listener volume
    // never carry over from one to the next.
    gh::Engine e;
};

TEST_F(AudioTest, PlaysForTheClipLengthInRealTime) {
    auto& s = load(clip("coin", 1.0));
    EXPECT_FALSE(s.is_playing());
    e.set_time_scale(0);  // a paused game still hears its sounds out
    s.play();
    EXPECT_TRUE(s.is_playing());
    run(0.6);
    EXPECT_TRUE(s.is_playing());
    // 0.6 + 0.5 = 1.1 s, just past the 1.0 s clip. With the time scale at 0 the scaled clock has
    // not moved, so only real time can have ended the voice.
    run(0.5);
    EXPECT_FALSE(s.is_playing());
    EXPECT_EQ(silent().play_count("coin"), 1u);
}

TEST_F(AudioTest, StopEndsAtOnce) {
    auto& s = load(clip("coin", 5.0));
    s.play();
    run(0.1);
    s.stop();
    EXPECT_FALSE(s.is_playing());
    s.stop();  // twice is fine
    // Asks the backend as well as the source: 4.9 s of the clip were left, so a voice that was
    // merely forgotten would still be counted here.
    EXPECT_EQ(silent().voices_playing(e.time().unscaled_time), 0u);
}

TEST_F(AudioTest, LoopPlaysUntilStopped) {
    auto& s = load(clip("machine", 0.5), /*loop=*/true);
    s.play();
    // 200 lengths of the clip. The single logged play below shows that one looping voice lasts
    // throughout, with no new play for each round.
    run(100);
    EXPECT_TRUE(s.is_playing());
    s.stop();
    EXPECT_FALSE(s.is_playing());
    ASSERT_EQ(silent().plays().size(), 1u);
    EXPECT_TRUE(silent().plays()[0].loop);
}

TEST_F(AudioTest, PlayAgainRestartsFromTheBeginning) {
    auto& s = load(clip("coin", 1.0));
    s.play();
    run(0.8);
    s.play();
    // At 0.8 s the first voice still had 0.2 s to go, so a count of 2 would mean that the two
    // overlap.
    EXPECT_EQ(silent().voices_playing(e.time().unscaled_time), 1u)
        << "the restart cut off the first voice";
    run(0.5);  // 1.3 s after the first play
    EXPECT_TRUE(s.is_playing());
    run(0.6);
    EXPECT_FALSE(s.is_playing());
    EXPECT_EQ(silent().play_count("coin"), 2u);
}

TEST_F(AudioTest, ListenerVolumeIsGlobalAndClamped) {
    auto& s = load(clip("coin", 1.0));
    EXPECT_FLOAT_EQ(gh::AudioListener::volume(e), 1.0f);
    s.object().add<gh::AudioListener>().set_volume(0.25f);
    // Set through a component and read through the engine: the level belongs to the engine, not to
    // the listener that set it.
    EXPECT_FLOAT_EQ(gh::AudioListener::volume(e), 0.25f);
    s.volume = 0.5f;
    s.play();
    // Listener 0.25 times source 0.5 is 0.125, then times the bus level. The source was given no
    // bus, so this also pins Effects as the default.
    EXPECT_FLOAT_EQ(silent().plays().back().heard, 0.125f * silent().mix().effects);

    gh::AudioListener::set_volume(e, 3);
    EXPECT_FLOAT_EQ(gh::AudioListener::volume(e), 1.0f);
    gh::AudioListener::set_volume(e, -1);
    EXPECT_FLOAT_EQ(s.object().get<gh::AudioListener>()->volume(), 0.0f);
}

TEST_F(AudioTest, PlayOnAwakePlaysEachTimeTheSourceIsShown) {
    auto& s = load(clip("hum", 10.0), false, /*on_awake=*/true);
    EXPECT_TRUE(s.is_playing());
    s.object().set_active(false);
    EXPECT_FALSE(s.is_playing()) << "hiding a source silences it";
    // Showing the source again starts a fresh play instead of resuming the old voice, hence two
    // plays in the log.
    s.object().set_active(true);
    EXPECT_TRUE(s.is_playing());
    EXPECT_EQ(silent().play_count("hum"), 2u);
}

TEST_F(AudioTest, OneShotsLeaveTheSourceVoiceAlone) {
    auto& s = load(clip("music", 10.0));
    s.play();
    s.play_one_shot(clip("pop", 0.2), 0.5f);
    s.play_one_shot(clip("pop", 0.2));
    EXPECT_EQ(silent().play_count("pop"), 2u);
    // The log is in order of play: entry 0 is the music, entry 1 the first pop.
    EXPECT_FLOAT_EQ(silent().plays()[1].volume, 0.5f);
    // Past the 0.2 s of both pops, so the one voice left is the music's.
    run(0.3);
    EXPECT_TRUE(s.is_playing());
    EXPECT_EQ(silent().voices_playing(e.time().unscaled_time), 1u);
}

TEST_F(AudioTest, NoClipPlaysNothing) {
    auto& s = load(nullptr);
    s.play();
    s.play_one_shot(nullptr);
    EXPECT_FALSE(s.is_playing());
    EXPECT_TRUE(silent().plays().empty());
}

TEST_F(AudioTest, CopiesAreSilentUntilPlayed) {
    auto& s = load(clip("coin", 5.0));
    s.play();
    // Copied while the original is playing: the clip goes along but the running voice does not, or
    // stop() on the copy would cut the original off.
    auto& copy = e.instantiate(s.object());
    auto* cs = copy.get<gh::AudioSource>();
    EXPECT_FALSE(cs->is_playing());
    EXPECT_EQ(cs->clip, s.clip);
    cs->stop();
    EXPECT_TRUE(s.is_playing()) << "stopping the copy must not stop the original's voice";
}

TEST_F(AudioTest, SourcesUseTheBackendThatWasSet) {
    class Counting : public gh::SilentAudio {
      public:
        gh::VoiceId play(const gh::ClipPtr& c, float v, bool l, double now,
                         gh::AudioBus bus) override {
            // Counts, then forwards, so the base class still keeps its log and voices.
            ++calls;
            return SilentAudio::play(c, v, l, now, bus);
        }
        int calls = 0;
    };
    auto backend = std::make_shared<Counting>();
    // Set before the scene is loaded, so the source never meets another backend.
    e.set_service<gh::AudioBackend>(backend);
    auto& s = load(clip("coin", 1.0));
    s.play();
    EXPECT_EQ(backend->calls, 1);
    EXPECT_EQ(gh::silent_audio(e), backend.get());
}

// Each source plays on its bus: heard at the bus's level, and the music dips under the effects
// that play, by more for each up to the floor, and comes back when they end.
TEST_F(AudioTest, BusesSetTheLevelsAndEffectsDuckTheMusic) {
    e.register_scene("t", [](gh::Scene& s) {
        const std::pair<const char*, gh::AudioBus> sources[] = {{"Music", gh::AudioBus::Music},
                                                                {"Loop", gh::AudioBus::Loops},
                                                                {"Hit1", gh::AudioBus::Effects},
                                                                {"Hit2", gh::AudioBus::Effects},
                                                                {"Hit3", gh::AudioBus::Effects}};
        for (auto [name, bus] : sources) {
            auto& src = s.create(name).add<gh::AudioSource>();
            src.bus = bus;
            // The hits last 1 s and do not loop while the beds do, so after 1.1 s only the beds
            // are left.
            src.clip = bus == gh::AudioBus::Effects ? clip("hit", 1.0) : clip("bed", 4.0);
            src.loop = bus != gh::AudioBus::Effects;
        }
    });
    e.load_scene("t");
    e.frame(0);
    auto src = [&](const char* name) { return e.scene()->find(name)->get<gh::AudioSource>(); };
    const gh::MixLevels& mix = silent().mix();
    EXPECT_LT(mix.loops, mix.effects) << "the running loops sit under the one-shots";
    src("Music")->play();
    src("Loop")->play();
    const double t0 = e.time().unscaled_time;
    // The loop voice is already running here and the music is still at its full level: only voices
    // on the effects bus duck it.
    EXPECT_FLOAT_EQ(silent().music_gain(t0), mix.music);
    src("Hit1")->play();
    EXPECT_FLOAT_EQ(silent().music_gain(t0), mix.music * (1 - mix.duck_per_voice));
    src("Hit2")->play();
    src("Hit3")->play();
    // Holds only while 1 - 3 * duck_per_voice is at or below duck_floor; a gentler duck in the mix
    // would need more hits here to reach the floor.
    EXPECT_FLOAT_EQ(silent().music_gain(t0), mix.music * mix.duck_floor);
    run(1.1);  // the hits are over
    EXPECT_FLOAT_EQ(silent().music_gain(e.time().unscaled_time), mix.music);
    const auto& plays = silent().plays();
    ASSERT_EQ(plays.size(), 5u);
    EXPECT_EQ(plays[0].bus, gh::AudioBus::Music);
    // The music started before any hit, so its logged level is not ducked.
    EXPECT_FLOAT_EQ(plays[0].heard, mix.music);
    EXPECT_FLOAT_EQ(plays[1].heard, mix.loops);
    EXPECT_FLOAT_EQ(plays[2].heard, mix.effects);
    // The listener volume still applies on top.
    gh::AudioListener::set_volume(e, 0.5f);
    src("Hit1")->play();
    EXPECT_FLOAT_EQ(silent().plays().back().heard, 0.5f * mix.effects);
}

}  // namespace
