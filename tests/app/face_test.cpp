// The faces seam: a session on an uneven clock with pauses, recorded and replayed headless; the
// replay file's checks; frame statistics; the loading scene.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/frame_stats.h"
#include "app/game_app.h"
#include "app/headless_face.h"
#include "app/replay.h"
#include "game/loading/loading_manager.h"
#include "platform/ui/ui.h"
#include "scenes/loading_scene.h"
#include "scenes/main_scene.h"
#include "tests/game/harness.h"

namespace {

// Stands in for a window: frames of uneven length, and the game sent away and back.
class UnevenFace : public HeadlessFace {
  public:
    std::vector<long> away_at, back_at;  // poll numbers
    long polls = 0;
    void poll(FaceInput& in) override {
        ++polls;
        for (long p : away_at)
            if (p == polls) in.pause = true;
        for (long p : back_at)
            if (p == polls) in.pause = false;
    }
    double clock() override {
        static const double pattern[] = {0.016, 0.0171, 0.0333, 0.0152, 0.0169, 0.05};
        return pattern[n_++ % 6];
    }

  private:
    size_t n_ = 0;
};

struct PauseProbe : gh::Behaviour<PauseProbe> {
    std::vector<bool> seen;
    void on_application_pause(bool p) override { seen.push_back(p); }
};

AppOptions opts(const std::filesystem::path& dir) {
    AppOptions o;
    o.data_dir = dir;
    o.seed = 11;
    return o;
}

std::string state_of(const GameApp& app) {
    auto j = app.driver().dump();
    return j["record"].dump() + "|" + j["prefs"].dump() + "|" + j["slots"].dump() + "|" +
           j["pieces"].dump() + "|" + j["time"].dump() + "|" + j["frame"].dump() + "|" +
           j["labels"].dump();
}

}  // namespace

TEST(Replay, AnUnevenSessionWithPausesReplaysHeadlessToTheSameState) {
    TempDir d;
    const auto file = d.path() / "session.replay";
    std::string recorded;
    {
        TempDir data;
        // A session that starts from an existing save, so the replay must bring it along.
        data.write("data.json", R"({"gameData":{"coins":"5000"}})");
        AppOptions o = opts(data.path());
        o.record = file;
        auto face = std::make_unique<UnevenFace>();
        face->away_at = {40};
        face->back_at = {55};
        GameApp app(o, std::move(face));
        auto& probe = app.engine().scene()->create("probe").add<PauseProbe>();
        app.wait(0.5);
        app.driver().click("Close_dailyRewardPopUp");  // a first run opens the daily reward
        app.driver().press("Slot_0");
        app.driver().move("DropZone");
        app.driver().release();
        app.wait(1.5);
        EXPECT_EQ(probe.seen, (std::vector<bool>{true, false}));
        EXPECT_GT(app.driver().dump()["pieces"].get<int>(), 0);
        recorded = state_of(app);
    }
    TempDir replay_dir;
    AppOptions o = opts(replay_dir.path());
    o.seed = 999;  // the recording's seed wins
    o.replay = file;
    GameApp app(o);
    auto& probe = app.engine().scene()->create("probe").add<PauseProbe>();
    EXPECT_TRUE(app.run_replay());
    EXPECT_EQ(probe.seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(state_of(app), recorded);
    EXPECT_NE(recorded.find("5"), std::string::npos);
}

TEST(Replay, WhileAwayTheGameStandsStill) {
    TempDir d;
    auto face = std::make_unique<UnevenFace>();
    face->away_at = {10};
    face->back_at = {30};
    GameApp app(opts(d.path()), std::move(face));
    app.frames(9);
    const double before = app.engine().time().time;
    const long frame = app.engine().time().frame;
    app.frames(20);  // polls 10..29: away
    EXPECT_EQ(app.engine().time().time, before);
    EXPECT_EQ(app.engine().time().frame, frame);
    app.frames(1);
    EXPECT_GT(app.engine().time().time, before);
}

TEST(Replay, BadFilesAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* says;
    };
    for (Case c :
         {Case{"", "empty"}, Case{"hello\n", "line 1: not a Grindhall replay"},
          Case{"grindhall-replay 1\nseed 1\n", "no scene line"},
          Case{"grindhall-replay 1\nscene Grindhall 1\nframe soon\n", "line 3: bad frame time"},
          Case{"grindhall-replay 1\nscene Grindhall 1\nframe -1\n", "line 3: bad frame time"},
          Case{"grindhall-replay 1\nscene Grindhall 1\ndown 3\n", "line 3: down needs X Y"},
          Case{"grindhall-replay 1\nscene Grindhall 1\nkeydown 1 2\n",
               "line 3: keydown needs X Y and a key name"},
          Case{"grindhall-replay 1\nscene Grindhall 1\nsize 0 10\n", "line 3: size"},
          Case{"grindhall-replay 1\nscene Grindhall 1\nsave {oops\n",
               "line 3: expected a quoted text"},
          Case{"grindhall-replay 1\nscene Grindhall 1\njump\n", "line 3: unknown line"}}) {
        try {
            parse_replay(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ReplayError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.text << " -> " << e.what();
        }
    }
}

// Lines of nothing but spaces are blank lines; a very long line is refused, but the save and
// the preferences lines carry whole files and may be long.
TEST(Replay, LinesOfSpacesAreBlankAndLongLinesAreRefused) {
    const Replay r =
        parse_replay("grindhall-replay 1\n \nscene Grindhall 1\n    \nframe 0.5\n \r\n");
    EXPECT_EQ(r.scene, "Grindhall 1");
    EXPECT_EQ(r.frames(), 1u);
    const std::string big = nlohmann::json(std::string(100000, 'a')).dump();
    EXPECT_EQ(parse_replay("grindhall-replay 1\nscene S\nsave " + big + "\n").save->size(),
              100000u);
    try {
        parse_replay("grindhall-replay 1\nscene S\nkeydown 1 2 " + std::string(5000, 'k') + "\n");
        ADD_FAILURE() << "accepted";
    } catch (const ReplayError& e) {
        EXPECT_STREQ(e.what(), "line 3: longer than 4096 bytes");
    }
}

TEST(Replay, WriterAndReaderAgreeOnEveryLine) {
    TempDir d;
    const auto file = d.path() / "r.replay";
    {
        ReplayWriter w(file, 42, "Loading", std::string("{\"a\":\"b\\n\"}"), std::nullopt);
        w.size({1024.5f, 700});
        w.event({gh::InputEvent::Type::PointerDown, {1.0f / 3, 2}, {}});
        w.event({gh::InputEvent::Type::KeyUp, {5, 6}, "escape"});
        w.pause(true);
        w.frame(1.0 / 60.0);
    }
    const Replay r = parse_replay(d.read("r.replay"));
    EXPECT_EQ(r.seed, 42u);
    EXPECT_EQ(r.scene, "Loading");
    EXPECT_EQ(r.save, std::optional<std::string>("{\"a\":\"b\\n\"}"));
    EXPECT_FALSE(r.prefs);
    ASSERT_EQ(r.steps.size(), 5u);
    EXPECT_EQ(r.steps[0].size, gh::Vec2(1024.5f, 700));
    EXPECT_EQ(r.steps[1].event.position.x, 1.0f / 3);  // exact, not rounded
    EXPECT_EQ(r.steps[2].event.key, "escape");
    EXPECT_EQ(r.steps[3].kind, ReplayStep::Kind::Pause);
    EXPECT_EQ(r.steps[4].dt, 1.0 / 60.0);
    EXPECT_EQ(r.frames(), 1u);
}

TEST(Replay, NeverWritesOverAPlayersSave) {
    TempDir d;
    d.write("r.replay", "grindhall-replay 1\nseed 1\nscene Grindhall 1\nsave \"{}\"\nframe 0.1\n");
    TempDir player;
    player.write("data.json", "{\"mine\":1}");
    AppOptions o = opts(player.path());
    o.replay = d.path() / "r.replay";
    try {
        GameApp app(o);
        ADD_FAILURE() << "played over a save";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("already holds one"), std::string::npos) << e.what();
    }
    EXPECT_EQ(player.read("data.json"), "{\"mine\":1}");
    // Without a data folder it plays in one of its own and cleans up after itself.
    o.data_dir.reset();
    std::filesystem::path used;
    {
        GameApp app(o);
        used = app.data_dir();
        EXPECT_TRUE(app.run_replay());
        EXPECT_TRUE(std::filesystem::exists(used / "data.json"));
    }
    EXPECT_FALSE(std::filesystem::exists(used));
}

// Any file of the save or of the preferences, a backup or a broken file kept aside included, is
// a player's: a replay refuses the folder and leaves the file as it was.
TEST(Replay, AnySaveFileMakesTheFolderAPlayers) {
    TempDir d;
    d.write("r.replay", "grindhall-replay 1\nseed 1\nscene Grindhall 1\nsave \"{}\"\nframe 0.1\n");
    for (const char* name : {"data.json.bak", "data.json.corrupt", "prefs.json", "prefs.json.bak",
                             "prefs.json.corrupt"}) {
        SCOPED_TRACE(name);
        TempDir player;
        player.write(name, "{\"mine\":1}");
        AppOptions o = opts(player.path());
        o.replay = d.path() / "r.replay";
        try {
            GameApp app(o);
            ADD_FAILURE() << "played over a save";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("already holds one"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(player.read(name), "{\"mine\":1}");
        EXPECT_FALSE(player.exists("data.json"));
    }
}

TEST(FrameStats, PercentilesByNearestRank) {
    FrameStats s;
    EXPECT_EQ(s.percentile(50), 0);
    for (int i = 1; i <= 100; ++i)
        s.add(i / 1000.0);
    struct Case {
        double p, want;
    };
    for (Case c :
         {Case{50, 0.050}, Case{95, 0.095}, Case{99, 0.099}, Case{100, 0.100}, Case{0, 0.001}})
        EXPECT_DOUBLE_EQ(s.percentile(c.p), c.want) << c.p;
    EXPECT_NE(s.summary().find("p95 95.00 ms"), std::string::npos) << s.summary();
}

// Over a long run percentiles stay within half a percent and the frame rate follows the latest
// frames; a time that is not one counts as none.
TEST(FrameStats, ALongRunHoldsAFixedAmountAndStaysClose) {
    FrameStats s;
    for (int i = 0; i < 2'000'000; ++i)
        s.add(i % 10 == 0 ? 0.040 : 0.0166 + 1e-7 * (i % 7));
    EXPECT_EQ(s.count(), 2'000'000u);
    EXPECT_NEAR(s.percentile(50), 0.0166, 0.0166 * 0.005);
    EXPECT_NEAR(s.percentile(95), 0.040, 0.040 * 0.005);
    for (int i = 0; i < 40; ++i)
        s.add(0.0125);
    EXPECT_EQ(s.last(), 0.0125);
    EXPECT_NEAR(s.recent_fps(), 80, 0.5);
    s.add(std::nan(""));
    s.add(1e9);
    EXPECT_EQ(s.count(), 2'000'042u);
    EXPECT_EQ(s.percentile(0), 0);  // the nan
    EXPECT_EQ(s.percentile(100), 1e9);
}

// A face that caps its frames sleeps out the rest of each: --stats tells the frames' own work
// apart from that sleep, and a face that never waits prints the frame time alone.
TEST(FrameStats, TheWorkOfAPacedFrameLeavesOutTheWaitThatPacesIt) {
    class PacedFace : public HeadlessFace {
      public:
        double clock() override {
            const auto t0 = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            wait_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            return 1.0 / 60;
        }
        double last_wait() const override { return wait_; }

      private:
        double wait_ = 0;
    };
    for (const bool paced : {true, false}) {
        SCOPED_TRACE(paced ? "paced" : "headless");
        TempDir dir;
        AppOptions o = opts(dir.path());
        o.frames = 12;
        o.stats = true;
        GameApp app(o, paced ? std::make_unique<PacedFace>() : std::make_unique<HeadlessFace>());
        std::ostringstream out, err;
        EXPECT_EQ(app.run(out, err), 0) << err.str();
        EXPECT_NE(out.str().find("frame time p50"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("frame work p50") != std::string::npos, paced) << out.str();
        const FrameStats &time = app.stats(), &work = app.work_stats();
        ASSERT_EQ(work.count(), time.count());
        if (paced) {
            EXPECT_GE(time.percentile(0), 0.030);
            // Every frame's work is its time less at least the 30 ms it slept.
            EXPECT_LE(work.percentile(100), time.percentile(100) - 0.030 * 0.99);
        } else {
            EXPECT_EQ(work.percentile(50), time.percentile(50));
        }
    }
}

TEST(LoadingScene, WaitsASecondThenFollowsTheLoadAndHandsOverAtNinety) {
    TempDir d;
    AppOptions o = opts(d.path());
    o.loading_scene = true;
    GameApp app(o);
    ASSERT_EQ(app.engine().scene()->name(), kLoadingScene);
    auto* lm = app.engine().scene()->first<LoadingManager>();
    ASSERT_TRUE(lm);
    // Held here, so the label and the bar can still be read once their scene has gone.
    auto keep_label = lm->percent->object().shared_from_this();
    auto keep_bar = lm->loading->object().shared_from_this();
    gh::Label* label = lm->percent.get();
    gh::Image* bar = lm->loading.get();
    // The first second keeps what the scene shows.
    app.wait(0.95);
    EXPECT_EQ(label->text, "0%");
    EXPECT_EQ(bar->fill_amount, 0);
    EXPECT_FALSE(lm->sceneOp);
    std::vector<std::pair<float, std::string>> seen;
    // Headless frames come faster than the scene builds: pace them a little.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.engine().scene()->name() == kLoadingScene &&
           std::chrono::steady_clock::now() < give_up) {
        seen.emplace_back(bar->fill_amount, label->text);
        app.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(app.engine().scene()->name(), kMainScene);
    EXPECT_TRUE(app.driver().feature<GameController>());
    ASSERT_GE(seen.size(), 3u);
    // Until the end the label shows the bar of the frame before.
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
        if (seen[i].first >= 0.9f) continue;
        EXPECT_EQ(seen[i + 1].second, std::to_string(int(seen[i].first * 100.0f)) + "%") << i;
    }
    // The hand-over frame shows 90 on the label and the bar alike.
    EXPECT_EQ(label->text, "90%");
    EXPECT_FLOAT_EQ(bar->fill_amount, 0.9f);
}
