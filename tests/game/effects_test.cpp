// How a crush looks, played headless: the balance counting up, the payout labels, the shake and
// sparks at the blades, the tap's press and the merged object growing in. None of it changes
// what the game pays or when.
#include <gtest/gtest.h>

#include <cmath>

#include "game/dragging/dragging_object.h"
#include "game/dragging/slot.h"
#include "game/effects/crush_effects.h"
#include "game/effects/motion.h"
#include "game/record/floating_label.h"
#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "tests/game/harness.h"

namespace {

std::string text(Game& g, const std::string& name) {
    return g.find(name).get<gh::Label>()->text;
}

CrushEffects& crush_effects(Game& g) {
    return *g.find("CrushEffects").get<CrushEffects>();
}

gh::Camera& camera(Game& g) {
    return *gh::main_camera(g.scene());
}

// Cut sparks playing in the scene now.
int sparks_playing(Game& g) {
    int n = 0;
    for (auto* fx : g.scene().all<gh::ParticleEffect>())
        if (fx->look == gh::ParticleLook::Sparks && fx->is_playing() &&
            fx->object().name().starts_with("cutSparks"))
            ++n;
    return n;
}

// A game past its first refreshes, with 1000 coins shown.
struct Shown {
    TempDir dir;
    Game game{dir.path()};
    Shown() {
        game.run(1.2);
        game.record().data.coins = "1000";
        game.run(0.11);
    }
};

}  // namespace

TEST(CoinCountUp, CoinsThatComeInAreCountedUpToWhileTheRecordHoldsThemAtOnce) {
    Shown s;
    Game& g = s.game;
    CoinDisplay& cd = g.coin_display();
    ASSERT_EQ(cd.shown_balance(), 1000);
    ASSERT_EQ(text(g, "coinsShowUI"), "$1.0K");
    g.record().add_coins(9000);
    EXPECT_EQ(g.record().data.coins, "10000");  // the record has them now
    EXPECT_TRUE(cd.counting_up());
    g.frames(1);
    EXPECT_LT(cd.shown_balance(), 10000);
    EXPECT_GT(cd.shown_balance(), 1000);
    // Up every frame or level, never past the balance, done within its time and a few frames.
    int64_t last = cd.shown_balance();
    bool between = false;
    int frames = 1;
    for (; frames < 60 && cd.counting_up(); ++frames) {
        g.frames(1);
        EXPECT_GE(cd.shown_balance(), last);
        EXPECT_LE(cd.shown_balance(), 10000);
        between |= text(g, "coinsShowUI") != "$1.0K" && text(g, "coinsShowUI") != "$10.0K";
        last = cd.shown_balance();
    }
    EXPECT_LE(frames, int(cd.count_up_seconds * 60) + 3);
    EXPECT_TRUE(between);
    EXPECT_FALSE(cd.counting_up());
    EXPECT_EQ(cd.shown_balance(), 10000);
    for (const char* l :
         {"coinsShowUI", "storeCoinShow", "spinnerCoinShow", "giftCoinShow", "LvlUp_coinShow"})
        EXPECT_EQ(text(g, l), "$10.0K") << l;
    // The refresh does not stop a count on its way; it shows the end of it.
    g.run(0.3);
    EXPECT_EQ(text(g, "coinsShowUI"), "$10.0K");
}

TEST(CoinCountUp, FallsAndOtherChangesShowAtOnceAndASecondRiseCountsOnFromWhereItIs) {
    Shown s;
    Game& g = s.game;
    CoinDisplay& cd = g.coin_display();
    struct Case {
        const char* what;
        void (*change)(Record&);
        int64_t balance;
    };
    for (Case c : {Case{"spent", [](Record& r) { r.spend_coins(400); }, 600},
                   Case{"negative add", [](Record& r) { r.add_coins(-100); }, 500},
                   Case{"set", [](Record& r) { r.data.coins = "70000"; }, 70000}}) {
        c.change(g.record());
        g.run(0.11);
        EXPECT_FALSE(cd.counting_up()) << c.what;
        EXPECT_EQ(cd.shown_balance(), c.balance) << c.what;
    }
    g.record().add_coins(30000);
    g.run(0.2);
    const int64_t midway = cd.shown_balance();
    ASSERT_GT(midway, 70000);
    ASSERT_LT(midway, 100000);
    g.record().add_coins(100000);
    g.frames(1);
    EXPECT_GE(cd.shown_balance(), midway);
    EXPECT_TRUE(cd.counting_up());
    // Spending during a count stops it on the new balance.
    g.record().spend_coins(150000);
    g.run(0.11);
    EXPECT_FALSE(cd.counting_up());
    EXPECT_EQ(cd.shown_balance(), 50000);
    EXPECT_EQ(text(g, "coinsShowUI"), "$50.0K");
}

TEST(CoinCountUp, APayoutCountsUpAtThreeSeconds) {
    Shown s;
    Game& g = s.game;
    g.coin_display().pay_later(5000);
    g.run(2.95);
    EXPECT_EQ(g.coin_display().shown_balance(), 1000);
    g.run(0.1);
    EXPECT_EQ(g.record().data.coins, "6000");
    EXPECT_TRUE(g.coin_display().counting_up());
    g.run(0.7);
    EXPECT_EQ(text(g, "coinsShowUI"), "$6.0K");
}

TEST(PayoutLabel, PopsInRisesFadesAndHidesAfterItsLifeReadyForTheNext) {
    Shown s;
    Game& g = s.game;
    gh::Label& label = *g.coin_display().payout_labels[0];
    auto& fl = *label.object().get<FloatingLabel>();
    auto& rect = *label.object().get<gh::UiRect>();
    const float size = label.font_size;
    const gh::Vec2 base = rect.offset;
    const float alpha = label.color.a;
    for (int round = 0; round < 2; ++round) {
        g.coin_display().next_payout_label = 0;
        g.coin_display().pay_later(250);
        g.run(2.0 + 1.0 / 120);
        ASSERT_TRUE(label.object().active_self()) << round;
        EXPECT_EQ(label.text, "+250");
        EXPECT_LT(label.font_size, size);  // starts small
        float bigger = label.font_size, last_y = rect.offset.y;
        for (int f = 0; f < int(fl.lifetime * 60) + 2 && label.object().active_self(); ++f) {
            g.frames(1);
            EXPECT_GE(rect.offset.y, last_y);  // only ever rises
            last_y = rect.offset.y;
            bigger = std::max(bigger, label.font_size);
        }
        EXPECT_GT(bigger, size);  // a little past its size on the way
        EXPECT_LE(bigger, size * 1.15f);
        EXPECT_FALSE(label.object().active_self());  // hidden after its life
        EXPECT_FLOAT_EQ(label.font_size, size);
        EXPECT_NEAR(last_y - base.y, fl.rise, 2.0f);
        g.run(0.5);  // the payout's coins come in meanwhile
    }
    EXPECT_EQ(label.color.a, 0.0f);  // faded out at the end...
    g.coin_display().next_payout_label = 0;
    g.coin_display().pay_later(1);
    g.run(2.02);
    EXPECT_EQ(label.color.a, alpha);                    // ...and whole again when shown
    EXPECT_LT(rect.offset.y - base.y, fl.rise * 0.1f);  // from the bottom again
}

TEST(PayoutLabel, RisesFastFirstAndPopsOnlyAtTheStart) {
    EXPECT_EQ(FloatingLabel::rise_at(0), 0.0f);
    EXPECT_EQ(FloatingLabel::rise_at(1), 1.0f);
    EXPECT_GT(FloatingLabel::rise_at(0.25f), 0.25f);
    EXPECT_EQ(FloatingLabel::size_at(0, 0.2f), 0.5f);
    EXPECT_EQ(FloatingLabel::size_at(0.2f, 0.2f), 1.0f);
    EXPECT_EQ(FloatingLabel::size_at(0.7f, 0.2f), 1.0f);
    EXPECT_EQ(FloatingLabel::size_at(0.0f, 0.0f), 1.0f);
}

// Drops the object on slot 0 and runs until its first cut (8 s at most); returns whether it came.
bool drop_until_cut(Game& g) {
    g.drag("Slot_0");
    for (int f = 0; f < 8 * 60; ++f) {
        g.frames(1);
        if (sparks_playing(g) > 0) return true;
    }
    return false;
}

TEST(CrushShake, TheFirstCutOfEachDroppedObjectShakesThePictureOnlyAndSparksFly) {
    TempDir d;
    Game g(d.path());
    g.run(1.0);
    gh::Camera& cam = camera(g);
    const gh::Vec3 probe = g.find("DropZone").position();
    const gh::Vec3 still = cam.world_to_screen(probe);
    const gh::Mat4 view = cam.view_matrix();
    const gh::Vec3 at = cam.object().position();
    ASSERT_TRUE(drop_until_cut(g));
    EXPECT_EQ(crush_effects(g).shakes(), 1);
    g.frames(2);
    EXPECT_TRUE(crush_effects(g).shaking());
    EXPECT_GT(glm::length(cam.picture_offset), 0.0f);
    EXPECT_NE(cam.view_matrix(), view);            // the picture moves...
    EXPECT_EQ(cam.world_to_screen(probe), still);  // ...where the pointer reaches does not
    EXPECT_EQ(cam.object().position(), at);
    float most = 0;
    for (int f = 0; f < 60 && crush_effects(g).shaking(); ++f) {
        most = std::max(most, glm::length(cam.picture_offset));
        g.frames(1);
    }
    EXPECT_FALSE(crush_effects(g).shaking());  // short
    EXPECT_LE(most, crush_effects(g).shake_strength * 1.5f);
    EXPECT_EQ(cam.picture_offset, gh::Vec3(0));
    EXPECT_EQ(cam.view_matrix(), view);
    // The rest of the crush cuts again, with sparks, but the object shook once.
    int spark_frames = 0;
    for (int f = 0; f < 6 * 60; ++f) {
        g.frames(1);
        spark_frames += sparks_playing(g) > 0;
    }
    EXPECT_GT(spark_frames, 0);
    EXPECT_EQ(crush_effects(g).shakes(), 1);
    // The next object shakes again.
    g.run(10);
    g.slots().add_object(0, 0);
    ASSERT_TRUE(drop_until_cut(g));
    EXPECT_EQ(crush_effects(g).shakes(), 2);
}

TEST(CrushShake, ReducedMotionKeepsThePictureStillAndStopsAShakeUnderWay) {
    TempDir d;
    Game g(d.path());
    g.run(1.0);
    gh::DisplaySetup::of(g.engine()).reduced_motion = true;
    ASSERT_TRUE(drop_until_cut(g));
    for (int f = 0; f < 30; ++f) {
        g.frames(1);
        EXPECT_EQ(camera(g).picture_offset, gh::Vec3(0));
    }
    EXPECT_EQ(crush_effects(g).shakes(), 0);
    // Switched on mid-shake, the picture comes back at once.
    gh::DisplaySetup::of(g.engine()).reduced_motion = false;
    crush_effects(g).shake();
    g.frames(2);
    ASSERT_TRUE(crush_effects(g).shaking());
    gh::DisplaySetup::of(g.engine()).reduced_motion = true;
    g.frames(1);
    EXPECT_FALSE(crush_effects(g).shaking());
    EXPECT_EQ(camera(g).picture_offset, gh::Vec3(0));
}

TEST(TapPress, TheTapControlDipsAndComesBackToItsSizeEvenWhenTappedFast) {
    Shown s;
    Game& g = s.game;
    gh::SceneObject& tap = g.find("BT_Tap_To_Speed_Inc");
    const gh::Vec3 size = tap.local_scale();
    gh::Label* caption = nullptr;
    for (const auto& child : tap.children())
        if (auto* l = child->get<gh::Label>(); l && l->text == "TAP!") caption = l;
    ASSERT_NE(caption, nullptr);
    const float font = caption->font_size;
    g.app.driver().click("BT_Tap_To_Speed_Inc");
    g.frames(3);
    EXPECT_LT(tap.local_scale().x, size.x);
    EXPECT_GT(tap.local_scale().x, size.x * 0.8f);
    EXPECT_LT(caption->font_size, font);      // the caption dips with it
    EXPECT_GT(g.engine().time_scale(), 1.0);  // the tap itself still speeds up
    // Taps in quick succession restart the dip from the control's own size.
    for (int i = 0; i < 5; ++i) {
        g.app.driver().click("BT_Tap_To_Speed_Inc");
        g.frames(2);
    }
    g.run(0.3);
    EXPECT_FALSE(tap.get<PressPop>()->playing());
    EXPECT_EQ(tap.local_scale(), size);
    EXPECT_EQ(caption->font_size, font);
}

TEST(MergePop, TheMergedObjectGrowsInToItsPlacedSize) {
    Shown s;
    Game& g = s.game;
    g.record().data.coins = "1000000";
    g.app.driver().click("BT_UPG_Add_Object");
    g.app.driver().click("BT_UPG_MERGE_Object");
    Slot& slot = *g.slots().slots[0]->get<Slot>();
    g.run(0.2);
    for (int f = 0; f < 3 && slot.object_number != 2; ++f)
        g.frames(1);
    ASSERT_EQ(slot.object_number, 2);
    gh::SceneObject& merged = *slot.held;
    ASSERT_NE(merged.get<PopIn>(), nullptr);
    g.frames(1);
    EXPECT_LT(merged.local_scale().x, 0.9f);
    float most = 0;
    for (int f = 0; f < 40 && merged.get<PopIn>(); ++f) {
        g.frames(1);
        most = std::max(most, merged.local_scale().x);
    }
    EXPECT_EQ(merged.get<PopIn>(), nullptr);  // gone once it is done
    EXPECT_GT(most, 1.0f);
    EXPECT_LT(most, 1.15f);
    EXPECT_FLOAT_EQ(merged.local_scale().x, 1.0f);  // the template's 2.5 divided by 2.5
    EXPECT_EQ(slot.object_number, 2);
    // It was measured for dragging at its full size, not at a size on the way.
    auto* drag = merged.get<DraggingObject>();
    ASSERT_NE(drag, nullptr);
    EXPECT_FLOAT_EQ(drag->rest_scale.x, 1.0f);
    EXPECT_GT(drag->held_scale, 1.5f);
}

TEST(MergePop, AScaleSetByAnotherDuringThePopStands) {
    Shown s;
    Game& g = s.game;
    g.slots().add_object(1, 0);
    g.slots().merge_pair();
    g.run(0.25);
    gh::SceneObject& merged = *g.slots().slots[0]->get<Slot>()->held;
    ASSERT_NE(merged.get<PopIn>(), nullptr);
    merged.set_local_scale(gh::Vec3(1.3f));  // picked up: the press grows it
    g.frames(2);
    EXPECT_EQ(merged.get<PopIn>(), nullptr);
    EXPECT_EQ(merged.local_scale(), gh::Vec3(1.3f));
    EXPECT_EQ(PopIn::curve(0), 0.0f);
    EXPECT_FLOAT_EQ(PopIn::curve(1), 1.0f);
}
