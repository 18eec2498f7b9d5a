// Cutting in the scene: the sliceable's ignore rules, the clone that takes the other side, the
// finished hook, and pieces of pieces; then the sounds and the vibration of a cut.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "game/dragging/dragging_object.h"
#include "game/dragging/slot.h"
#include "game/machine/cutter_blade.h"
#include "game/sound/sound_manager.h"
#include "platform/audio/audio.h"
#include "platform/mesh/primitives.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/slicer/hull_points.h"
#include "platform/slicer/slicing.h"
#include "platform/tween/tween.h"
#include "tests/game/harness.h"

using namespace gh;

namespace {

// A sliceable that counts its hook calls.
struct Counting : Behaviour<Counting, Sliceable> {
    // `finished` counts each call of the hook, `cut` just those where the plane really divided the
    // mesh; a miss raises the first alone.
    int finished = 0, cut = 0;
    void on_slice_finished(const SliceResult& r) override {
        ++finished;
        if (r.cut) ++cut;
    }
};

// A small engine with one block in its scene, enough to cut without the game. In lockstep, the
// default, a requested cut lands in the next frame, so tests can count frames; without it the
// landing frame is not fixed.
struct SliceWorld {
    Engine engine{3};
    // Set by the scene's builder below, which has run by the time the constructor returns. The
    // scene owns the object.
    SceneObject* block = nullptr;
    explicit SliceWorld(bool lockstep = true) {
        engine.set_service(std::make_shared<SlicerSettings>(SlicerSettings{lockstep, 1}));
        engine.register_scene("s", [this](Scene& s) {
            SceneObject& o = s.create("Block");
            auto mesh = std::make_shared<Mesh>();
            // Two boxes make two mesh parts, so cuts are tested on a mesh of several parts.
            mesh->parts.push_back(make_box(Vec3(0.5f), Mat4(1), Color(1)));
            mesh->parts.push_back(
                make_box(Vec3(0.2f), glm::translate(Mat4(1), Vec3(0, 0.7f, 0)), Color(1)));
            o.add<MeshRenderer>().mesh = mesh;
            // One hull for each mesh part, with at most 32 points. The pieces of a cut are checked
            // against the same two rules.
            MeshCollider::Parts parts;
            for (auto& p : mesh->parts)
                parts.push_back(hull_points(p, 32));
            o.add<MeshCollider>().set_parts(parts);
            // The ignore rules are tested against this half second, which is 30 of the frames
            // below.
            o.add<Counting>().min_delay = 0.5;
            block = &o;
        });
        engine.load_scene("s");
    }
    // Game time moves by a fixed 1/60 s per frame however fast the test runs, so 30 frames are
    // half a second.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.frame(1.0 / 60);
    }
    Counting& sl() { return *block->get<Counting>(); }
    // Each successful cut adds one root object: one block, then two pieces, then three.
    size_t objects() { return engine.scene()->roots().size(); }
    static CutPlane plane_x(float x) {
        return plane_from_point_normal(Vec3(x, 0, 0), Vec3(1, 0, 0));
    }
};

// Meaningful for closed surfaces, so comparing the sum of the pieces with the whole also catches a
// cut face left open.
double volume_of(const SceneObject& o) {
    return signed_volume(*o.get<MeshRenderer>()->mesh);
}

}  // namespace

TEST(Slicing, ACutLandsInALaterFrameAndTheCopyTakesTheOtherSide) {
    SliceWorld w;
    const double before = volume_of(*w.block);
    ASSERT_TRUE(w.sl().request_slice(SliceWorld::plane_x(0.1f), 42));
    EXPECT_TRUE(w.sl().cut_pending());
    EXPECT_EQ(w.objects(), 1u);  // nothing yet in the requesting frame
    w.frames(1);
    EXPECT_EQ(w.objects(), 2u);
    EXPECT_EQ(w.sl().cut, 1);
    // The copy is added at the end of the roots, while the original object stays in place and
    // keeps the other side.
    SceneObject& other = *w.engine.scene()->roots().back();
    EXPECT_EQ(other.name(), "Block");
    EXPECT_NE(other.get<Counting>(), nullptr);  // every component came along
    // The hook ran on the original alone; the copy starts with a count of its own.
    EXPECT_EQ(other.get<Counting>()->finished, 0);
    EXPECT_NEAR(volume_of(*w.block) + volume_of(other), before, 1e-4 * before);
    EXPECT_EQ(other.get<MeshCollider>()->parts().size(),
              other.get<MeshRenderer>()->mesh->parts.size());
    for (auto& hull : other.get<MeshCollider>()->parts())
        EXPECT_LE(hull.size(), 32u);
}

TEST(Slicing, IgnoreRules) {
    SliceWorld w;
    auto& s = w.sl();
    EXPECT_TRUE(s.request_slice(SliceWorld::plane_x(0.0f), 7));
    EXPECT_FALSE(s.request_slice(SliceWorld::plane_x(0.2f), 9)) << "one cut at a time";
    // Lets the first cut land, so the next refusal is due to the repeated id 7 and not to a cut
    // still pending.
    w.frames(2);
    EXPECT_FALSE(s.request_slice(SliceWorld::plane_x(0.2f), 7)) << "same stroke";
    // Accepted just two frames after the last cut: a new id other than 0 does not wait for the
    // minimum delay.
    EXPECT_TRUE(s.request_slice(SliceWorld::plane_x(-0.2f), 8)) << "a new stroke";
    w.frames(2);
    // Id 0 is limited by the minimum delay after the last accepted request.
    EXPECT_FALSE(s.request_slice(SliceWorld::plane_x(-0.3f), 0)) << "too soon after stroke 8";
    // With the two frames before, 32 frames or about 0.53 s have passed since stroke 8, just over
    // the delay of 0.5.
    w.frames(30);
    EXPECT_TRUE(s.request_slice(SliceWorld::plane_x(-0.3f), 0));
    w.frames(2);
    EXPECT_FALSE(s.request_slice(SliceWorld::plane_x(-0.35f), 0)) << "too soon";
    w.frames(30);
    EXPECT_TRUE(s.request_slice(SliceWorld::plane_x(-0.35f), 0));
    w.frames(2);
    // Four requests were accepted, with ids 7, 8, 0 and 0. The refused ones never reach the hook.
    EXPECT_EQ(s.finished, 4);
    // A zero normal is no plane at all.
    EXPECT_FALSE(s.request_slice(plane_from_point_normal(Vec3(0), Vec3(0)), 99));
}

TEST(Slicing, APlaneThatMissesCutsNothingAndTheHookSaysSo) {
    SliceWorld w;
    // The request itself is accepted; that the plane misses the block is known just when the work
    // is done, and the hook reports it.
    ASSERT_TRUE(w.sl().request_slice(SliceWorld::plane_x(5.0f), 1));
    w.frames(2);
    EXPECT_EQ(w.sl().finished, 1);
    EXPECT_EQ(w.sl().cut, 0);
    EXPECT_EQ(w.objects(), 1u);
}

TEST(Slicing, APieceOfAPieceAndTheSmallestPieceStaysWhole) {
    SliceWorld w;
    const double before = volume_of(*w.block);
    ASSERT_TRUE(w.sl().request_slice(SliceWorld::plane_x(0.0f), 1));
    w.frames(1);
    // This reference stays good when the next cut adds a root, because the list holds pointers to
    // the objects.
    SceneObject& half = *w.engine.scene()->roots().back();
    ASSERT_TRUE(
        half.get<Counting>()->request_slice(plane_from_point_normal(Vec3(0), Vec3(0, 0, 1)), 2));
    w.frames(1);
    ASSERT_EQ(w.objects(), 3u);
    double sum = 0;
    for (auto& o : w.engine.scene()->roots())
        sum += volume_of(*o);
    EXPECT_NEAR(sum, before, 1e-4 * before);
    auto& quarter = *w.engine.scene()->roots().back()->get<Counting>();
    // Larger than the piece, so the request is refused at once although its plane and id are
    // valid.
    quarter.min_extent = 5;
    EXPECT_FALSE(quarter.request_slice(SliceWorld::plane_x(0.2f), 3));
}

TEST(Slicing, WindowedCutsNeverWaitAndStillLand) {
    SliceWorld w(false);
    ASSERT_TRUE(w.sl().request_slice(SliceWorld::plane_x(0.1f), 5));
    // Frames run back to back here; give the worker real time between them.
    for (int i = 0; i < 5000 && w.sl().finished == 0; ++i) {
        // The landing frame depends on the worker thread, so this loop polls. It gives up after
        // 5000 rounds of at least a millisecond each, some five seconds, and the checks below then
        // fail.
        w.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(w.sl().cut, 1);
    EXPECT_EQ(w.objects(), 2u);
}

TEST(Slicing, ASyncSliceableCutsAtOnce) {
    SliceWorld w;
    SceneObject& o = *w.block;
    o.add<SyncSliceable>();
    // Returns the result directly. No frame is run before the count below, so the second piece
    // must be there already.
    const SliceResult r = o.get<SyncSliceable>()->slice_now(SliceWorld::plane_x(0.0f));
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(w.objects(), 2u);
}

TEST(Knife, RenewsItsStrokeEverySecond) {
    SliceWorld w;
    SceneObject& k = w.engine.scene()->create("knife");
    Knife& knife = k.add<Knife>();
    w.frames(2);
    // The knife has no stroke yet: the id stays 0 until its first second is over.
    EXPECT_EQ(knife.slice_id(), 0);
    // 62 frames in all, a little over one second, so the first stroke has begun; 60 more bring the
    // next.
    w.frames(60);
    const int32_t first = knife.slice_id();
    EXPECT_NE(first, 0);
    w.frames(60);
    EXPECT_NE(knife.slice_id(), first);
}

TEST(KnifeContact, EveryContactSoundsAndVibratesButOnlyTheFirstStartsTheCheck) {
    TempDir d;
    Game g(d.path());
    // The wait matters for the vibration count below: a buzz asked for in the first half second of
    // game time is refused.
    g.run(0.5);
    gh::SceneObject* obj = g.slots().slots[0]->get<Slot>()->held.get();
    auto* kc = obj->get<KnifeContact>();
    SceneObject& blade = g.scene().create("TestKnife");
    blade.set_local_position(Vec3(0, 1, 0));
    Knife& knife = blade.add<Knife>();
    auto* silent = silent_audio(g.engine());
    ASSERT_NE(silent, nullptr);
    // The game may have played sounds already, so the contact's two layers are counted from here.
    const size_t plays = silent->plays().size();
    kc->start_sequence(kc->slice_after_frame(blade.get_ref<Knife>()));
    EXPECT_FALSE(g.machine().running);  // it waits a frame first
    g.frames(1);
    EXPECT_TRUE(g.machine().running);
    EXPECT_TRUE(kc->cutting);
    EXPECT_EQ(obj->get<gh::TweenAnimation>(), nullptr);  // the idle motion is gone
    EXPECT_EQ(silent->plays().size(), plays + 2);        // both crush layers
    EXPECT_EQ(g.log_count("Haptic: LightImpact"), 1u);
    EXPECT_EQ(obj->get<Sliceable>()->last_slice_id(), knife.slice_id());
    // A second contact soon after: sound layers still busy, vibration spaced by half a second.
    g.machine().running = false;
    // The machine's flag was cleared by hand just above. If it stays false, this contact did not
    // start the check a second time.
    kc->start_sequence(kc->slice_after_frame(blade.get_ref<Knife>()));
    g.frames(1);
    EXPECT_FALSE(g.machine().running);
    EXPECT_EQ(g.log_count("Haptic: LightImpact"), 1u);
}

TEST(Sound, CrushLayersAndUpgradeSounds) {
    TempDir d;
    Game g(d.path());
    g.frames(2);
    Sounds& sm = *g.app.driver().feature<Sounds>();
    // 7 and -1 name no crush sound and must be ignored, leaving the source silent.
    sm.play_crush(7);
    sm.play_crush(-1);
    EXPECT_FALSE(sm.crush_source_1->is_playing());
    sm.play_crush(0);
    ASSERT_TRUE(sm.crush_source_1->is_playing());
    EXPECT_EQ(sm.crush_source_1->clip, sm.stone_clips[3]);
    const auto second = sm.crush_source_2->clip;
    g.run(0.1);
    // The variation from the first call is still sounding after 0.1 s, so this call must not swap
    // its clip.
    sm.play_crush(0);
    EXPECT_EQ(sm.crush_source_2->clip, second);  // still playing: left alone
    // The variation layer never takes the base clip.
    for (int i = 0; i < 200; ++i) {
        // Without the stop, the layer still playing would be left alone and no new clip picked.
        // The 200 rounds give a wrong pick many chances to show.
        sm.stop_crush();
        sm.play_crush(2);
        EXPECT_NE(sm.crush_source_2->clip, sm.metal_clips[3]);
    }
    sm.stop_crush();
    EXPECT_FALSE(sm.crush_source_1->is_playing() || sm.crush_source_2->is_playing());
    sm.play_upgrade(2);
    EXPECT_TRUE(sm.merge_source->is_playing());
    // Nothing is checked after this call: it is enough that a number out of range does no harm.
    sm.play_upgrade(9);
    sm.play_other(0);
    EXPECT_EQ(sm.other_source->clip, sm.other_clips[0]);
}

TEST(Vibration, HalfASecondApartAndOnlyWhenSwitchedOn) {
    TempDir d;
    Game g(d.path());
    g.frames(2);
    // Counts over the whole log, so the expected numbers below are running totals.
    auto haptics = [&] { return g.log_count("Haptic: LightImpact"); };
    g.vibration().buzz();  // within the first half second of game time
    EXPECT_EQ(haptics(), 0u);
    g.run(0.6);
    g.vibration().buzz();
    EXPECT_EQ(haptics(), 1u);
    g.run(0.3);
    g.vibration().buzz();
    EXPECT_EQ(haptics(), 1u);
    g.run(0.3);
    // 0.6 s after the last buzz that went through. The refused one in between did not move the
    // clock, or just 0.3 s would count and this would be refused too.
    g.vibration().buzz();
    EXPECT_EQ(haptics(), 2u);
    // Switched off, a request still moves the clock.
    g.run(0.6);
    g.record().data.vibrate = false;
    g.vibration().buzz();
    g.record().data.vibrate = true;
    g.run(0.2);
    // 0.2 s after the request made while switched off, so it is refused. Had that request not
    // moved the clock, 0.8 s would have passed and the total would be 3.
    g.vibration().buzz();
    EXPECT_EQ(haptics(), 2u);
}
