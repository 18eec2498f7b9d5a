// The spinner through the real UI: a turn, the wheel's angle and picture, every prize with its
// dialog and saved record, and the turn button's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "game/ads/ads.h"
#include "game/record/number_text.h"
#include "game/shop/shop_entries.h"
#include "game/sound/sound_manager.h"
#include "game/spinner/spinner.h"
#include "platform/engine/random.h"
#include "platform/render/draw_list.h"
#include "platform/render/icons.h"
#include "tests/rewards/rewards_fixture.h"

using nlohmann::json;
using Prize = Spinner::Prize;

namespace {

constexpr float kPi = 3.14159265f;

// A seed after which the next draw of a sector index gives `index`.
uint64_t seed_for(int index) {
    // Tries seeds from 1 upward until one fits. The bounds have to match the spinner's own draw,
    // or the seed found here would land the wheel on another sector.
    for (uint64_t s = 1;; ++s)
        if (gh::Random(s).range(0, 8) == index) return s;
}

// Brings any angle into 0 to 360. fmod keeps the sign of its input, so -1895 gives -95 and needs
// the extra 360 to become 265.
float wrap360(float deg) {
    float a = std::fmod(deg, 360.0f);
    return a < 0 ? a + 360 : a;
}

// The shorter way round between two angles, from 0 to 180. For 359 and 1 the wrapped difference is
// 358, so the gap is 2; this lets angles a full turn apart compare as equal.
float angle_gap(float a, float b) {
    const float d = wrap360(a - b);
    return std::min(d, 360 - d);
}

Spinner& spinner(Game& g) {
    return g.feature<Spinner>();
}

// Opens the spinner panel and presses the turn button with the draw fixed on `index`.
void turn_to(RewardsGame& t, int index) {
    // The panel is still open after a turn that won nothing or an extra spin, so it is opened only
    // when hidden.
    if (!t.shown("Spinner")) t.g().app.driver().click("Open_Spinner");
    // Seeded right before the press, because the random source belongs to the whole engine and any
    // draw in between would use up the chosen value.
    t.g().engine().random().seed(seed_for(index));
    t.g().app.driver().click("TurnButton");
}

// The wheel as drawn this frame.
gh::UiDraw wheel_draw(RewardsGame& t) {
    const gh::DrawList list = gh::build_draw_list(t.g().scene(), {});
    for (const gh::UiDraw& d : list.ui)
        if (d.kind == gh::UiDraw::Kind::Image && d.name == "spinner_wheel") return d;
    // Throwing fails the test at once, where an empty draw would let later angle checks run on
    // made-up zeros.
    throw std::logic_error("the wheel is not drawn");
}

// Which of the wheel picture's eight sectors shows at `deg` counter-clockwise from its top: the
// sector whose middle colour is nearest to the colour there, near the rim.
int sector_at(float deg) {
    // Rendered once and kept for all calls, since the tests ask for a sector many times.
    static const gh::IconImage img = gh::make_icon("spinner_wheel", 256);
    auto colour_at = [](float a) {
        const float r = 0.42f * 256, rad = a * kPi / 180;
        // Image y grows downward, so both terms are subtracted from the centre at 128. Angle 0
        // gives pixel (128, 20) at the top, and 90 gives (20, 128) at the left, which is
        // counter-clockwise.
        const int x = int(128 - std::sin(rad) * r), y = int(128 - std::cos(rad) * r);
        // Row-major pixels of four bytes each; the first three are compared and the fourth is
        // skipped.
        const size_t i = (size_t(y) * size_t(img.w) + size_t(x)) * 4;
        return std::array<int, 3>{img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
    };
    const auto c = colour_at(deg);
    // Starts above any possible distance: three channels differing by 255 give 195075.
    int best = -1, best_d = 1 << 30;
    for (int k = 0; k < 8; ++k) {
        // Sector middles lie 45 degrees apart, starting at the top. This relies on the eight
        // sectors having distinct colours near the rim; on a tie the lower sector wins.
        const auto m = colour_at(45.0f * float(k));
        int d = 0;
        for (int ch = 0; ch < 3; ++ch)
            d += (c[ch] - m[ch]) * (c[ch] - m[ch]);
        if (d < best_d) best_d = d, best = k;
    }
    return best;
}

// The starting values let each prize show a change: one key leaves room for another, and a gift
// count of 2 makes its reset to 0 visible. Coins, speed and power start at known amounts.
RewardsGame spinner_game(int spins = 3, int keys = 1) {
    return RewardsGame([=](json& r) {
        r["coins"] = "1000";
        r["spinnerCount"] = spins;
        r["totalKeys"] = keys;
        r["obtainGiftCount"] = 2;
        r["speed"] = 1.5;
        r["power"] = 2.0;
    });
}

// Index of the first object not yet bought, or the size of the list when all are bought. Callers
// have to rule out that last case before using it as an index.
size_t first_unbought(const json& r) {
    for (size_t i = 0; i < r["objectSpec"].size(); ++i)
        if (!r["objectSpec"][i]["isPurchase"]) return i;
    return r["objectSpec"].size();
}

// One row per sector: where the wheel must rest, what it pays, which dialog and text appear, and
// how the saved record changes.
struct SectorCase {
    int index;
    // Degrees from the wheel's start; the wheel itself is turned by the negative of this.
    float angle;
    Prize prize;
    int art_sector;     // the wheel picture's sector with this prize, from the top round
    const char* popup;  // the prize's dialog; none: the panel stays open without one
    // Null when the dialog's text is not checked.
    const char* text_label;
    // Left empty for the object unlock, whose expected title comes from the record.
    const char* text;
    // Every row starts with 3 spins and spends one at the press, so 2 remain; the extra spin
    // brings it back to 3.
    int spins_after;
    std::function<void(const json& before, const json& after)> record;
};

}  // namespace

TEST(Spinner, EachSectorLandsUnderThePointerAndPaysItsPrize) {
    const SectorCase cases[] = {
        {0, 45, Prize::ExtraSpin, 1, "extraSpinPopUp", "extraSpinPopUp_Text",
         "One more spin for you", 3,
         [](const json& b, const json& a) { EXPECT_EQ(a["coins"], b["coins"]); }},
        {1, 95, Prize::Coins1000, 2, "spinCoinWinPopUp", "spinCoinWinPopUp_Text", "1000", 2,
         [](const json&, const json& a) { EXPECT_EQ(a["coins"], "2000"); }},
        {2, 145, Prize::Key, 3, "winKeyPopUp", nullptr, nullptr, 2,
         [](const json&, const json& a) {
             // One key becomes two, and the key prize also clears the count of opened gift boxes
             // from 2 to 0.
             EXPECT_EQ(a["totalKeys"], 2);
             EXPECT_EQ(a["obtainGiftCount"], 0);
         }},
        {3, 185, Prize::ObjectUnlock, 4, "newObjectUnlockPopUP", "objectUnlockTitle", "", 2,
         [](const json& b, const json& a) {
             const size_t i = first_unbought(b);
             ASSERT_LT(i, b["objectSpec"].size());
             EXPECT_EQ(a["objectSpec"][i]["isPurchase"], true);
             // Marks the same object as bought in a copy of the old record, then looks for the
             // next locked one. If the prize had also unlocked that next object, the two indexes
             // would differ.
             EXPECT_EQ(first_unbought(a), first_unbought([&] {
                           json c = b;
                           c["objectSpec"][i]["isPurchase"] = true;
                           return c;
                       }()))
                 << "only one object is unlocked";
             // Unlocking an object does not switch the player to it.
             EXPECT_EQ(a["currentObject"], b["currentObject"]);
         }},
        {4, 225, Prize::Speed, 5, "speedPopUp", "speedPopUp_Text", "Level 4", 2,
         [](const json&, const json& a) { EXPECT_EQ(a["speed"], 2.0); }},
        {5, 270, Prize::Nothing, 6, nullptr, nullptr, nullptr, 2,
         [](const json& b, const json& a) {
             EXPECT_EQ(a["coins"], b["coins"]);
             EXPECT_EQ(a["totalKeys"], b["totalKeys"]);
         }},
        {6, 310, Prize::Coins500, 7, "spinCoinWinPopUp", "spinCoinWinPopUp_Text", "500", 2,
         [](const json&, const json& a) { EXPECT_EQ(a["coins"], "1500"); }},
        {7, 0, Prize::Power, 0, "energeyPopUp", "energeyPopUp_Text", "Level 3", 2,
         [](const json&, const json& a) { EXPECT_EQ(a["power"], 3.0); }},
    };
    for (const SectorCase& c : cases) {
        SCOPED_TRACE("sector " + std::to_string(c.index));
        RewardsGame t = spinner_game();
        const json before = t.saved();
        // The forwarder is looked up first because it may be absent; without it, or offline, no
        // interstitial is expected.
        const bool online = t.g().app.driver().feature<AdForwarder>() &&
                            t.g().app.driver().feature<AdForwarder>()->online();
        // Taken before the turn so that the check at the end counts only what this turn adds to
        // the log.
        const size_t ints = t.g().log_count("Show Int");
        turn_to(t, c.index);
        EXPECT_EQ(t.saved()["spinnerCount"], 2) << "the spin is spent at the press";

        // A turn lasts 4 seconds, so the wheel has stopped, but the second before the prize has
        // hardly begun.
        t.g().run(4.1);
        Spinner& sm = spinner(t.g());
        EXPECT_FALSE(sm.turning);
        EXPECT_EQ(sm.prize, c.prize);
        // Five full turns are added to the sector's angle: 95 gives -1895. After the stop the
        // start angle drops them again and becomes -95, ready for the next turn.
        EXPECT_EQ(sm.final_angle, -(c.angle + 1800));
        EXPECT_EQ(sm.start_angle, -c.angle);
        EXPECT_LT(angle_gap(t.g().find("Circle").local_euler().z, -c.angle), 0.01f);
        // What the player sees: the wheel drawn turned by minus the angle, and the prize's
        // sector of the picture under the pointer at its top.
        const gh::UiDraw wheel = wheel_draw(t);
        EXPECT_LT(angle_gap(wheel.rotation, -c.angle), 0.01f);
        // The resting angles are not exact multiples of 45 but stay within their sectors. For
        // example, 95 is 5 degrees past the middle of sector 2, which reaches from 67.5 to 112.5.
        EXPECT_EQ(sector_at(-wheel.rotation), c.art_sector);
        // The second clip belongs to the stop; right after a press the same source holds the first
        // one.
        EXPECT_EQ(t.g().app.driver().feature<Sounds>()->other_source->clip,
                  t.g().app.driver().feature<Sounds>()->spin[1]);
        EXPECT_TRUE(t.shown("Spinner")) << "the prize comes a second after the stop";

        t.g().run(1.05);
        if (c.popup) {
            EXPECT_TRUE(t.shown(c.popup));
            // The extra spin's dialog opens over the panel, left open for that spin.
            EXPECT_EQ(t.shown("Spinner"), c.prize == Prize::ExtraSpin);
            EXPECT_TRUE(t.shown("popUpRoot"));
        } else {
            EXPECT_TRUE(t.shown("Spinner"));
            EXPECT_FALSE(t.shown("popUpRoot"));
        }
        if (c.text_label) {
            // Looked up in the record from before the turn, since afterwards the first unbought
            // object is already the next one.
            const size_t i = first_unbought(before);
            const std::string want =
                c.prize == Prize::ObjectUnlock ? before["objectSpec"][i]["objName"] : c.text;
            EXPECT_EQ(t.text(c.text_label), want);
        }
        const json after = t.saved();
        EXPECT_EQ(after["spinnerCount"], c.spins_after);
        c.record(before, after);
        // The stat labels follow the record at once.
        EXPECT_EQ(t.g().stats().labels[0]->text, "Level " + float_text(float(after["speed"]) * 2));
        EXPECT_EQ(t.g().stats().labels[2]->text, "Level " + float_text(float(after["power"])));
        t.g().run(0.25);
        // A turn that wins nothing asks for no interstitial, even online.
        const bool asks = online && c.prize != Prize::Nothing;
        EXPECT_EQ(t.g().log_count("Show Int"), ints + (asks ? 1 : 0));
    }
}

TEST(Spinner, WithNoSpinLeftThePressChangesNothing) {
    RewardsGame t = spinner_game(0);
    t.g().app.driver().click("Open_Spinner");
    // Gives the panel time to update its spin label after opening.
    t.g().frames(2);
    EXPECT_EQ(t.text("spinCountText"), "No spins left");
    const std::string before = t.dir.read("data.json");
    t.g().app.driver().click("TurnButton");
    t.g().run(0.5);
    EXPECT_FALSE(spinner(t.g()).turning);
    EXPECT_FALSE(t.g().app.driver().feature<Sounds>()->other_source->is_playing())
        << "no sound plays";
    EXPECT_EQ(t.g().find("Circle").local_euler().z, 0);
    EXPECT_EQ(t.dir.read("data.json"), before);
    // Outlasts a full turn and the second after it, so a prize set off by the refused press would
    // have shown by now.
    t.g().run(5);
    EXPECT_TRUE(t.shown("Spinner"));
    EXPECT_EQ(t.g().record().data.spinnerCount, 0);
}

TEST(Spinner, ATurnSpendsOneSpinAndHoldsTheButtonUntilItStops) {
    RewardsGame t = spinner_game(3);
    t.g().app.driver().click("Open_Spinner");
    t.g().frames(2);
    EXPECT_EQ(t.text("spinCountText"), "3 spins left");
    turn_to(t, 5);  // nothing won: the panel stays for the next turn
    EXPECT_EQ(t.g().app.driver().feature<Sounds>()->other_source->clip,
              t.g().app.driver().feature<Sounds>()->spin[0]);
    t.g().frames(1);
    EXPECT_EQ(t.text("spinCountText"), "2 spins left");
    auto& button = *t.g().find("TurnButton").get<gh::Button>();
    EXPECT_FALSE(button.interactable);
    // The button fades to half opacity while it is held, and the colour is checked again after the
    // stop.
    EXPECT_EQ(button.target_graphic->color, gh::Color(1, 1, 1, 0.5f));

    // Pressing again mid-turn neither spends nor restarts.
    t.g().run(1);
    t.g().app.driver().click("TurnButton");
    EXPECT_EQ(t.g().record().data.spinnerCount, 2);
    EXPECT_EQ(t.saved()["spinnerCount"], 2);
    // A restarted turn would have set the time back to near zero, so more than a second shows that
    // the first turn carried on.
    EXPECT_GT(spinner(t.g()).turn_time, 1.0f);

    // With the second already run, this goes past the 4-second turn, so the button is released.
    t.g().run(3.1);
    EXPECT_TRUE(button.interactable);
    EXPECT_EQ(button.target_graphic->color, gh::Color(1, 1, 1, 1));
    // Lets the second after the stop pass before the next turn, even though this sector pays
    // nothing.
    t.g().run(1.1);
    turn_to(t, 5);
    EXPECT_EQ(t.g().record().data.spinnerCount, 1);
}

TEST(Spinner, TheWheelEasesOutAndTheNextTurnStartsWhereItRests) {
    RewardsGame t = spinner_game(3);
    turn_to(t, 1);  // 95
    // Smootherstep: slow at both ends, half way at half time.
    t.g().run(2.0 - 1.0 / 60);
    const float half =
        spinner(t.g()).start_angle + (spinner(t.g()).final_angle - spinner(t.g()).start_angle) *
                                         0.5f;  // -947.5 on the way to -1895
    EXPECT_NEAR(spinner(t.g()).turn_time, 2.0f, 1.0f / 60 + 1e-3f);
    // The curve is steepest here: 1895 degrees over 4 seconds at 1.875 times the average speed is
    // about 888 a second, or 15 a frame at 60 frames. Three degrees therefore leaves no room for a
    // whole frame of error.
    EXPECT_LT(angle_gap(t.g().find("Circle").local_euler().z, half), 3.0f);
    t.g().run(2.2);
    EXPECT_EQ(spinner(t.g()).start_angle, -95);
    t.g().run(1.05);
    // The coin dialog has replaced the panel, so it is closed before turn_to opens the spinner
    // again.
    t.g().app.driver().click("Close_spinCoinWinPopUp");

    turn_to(t, 6);  // 310: from -95 to -2110, 2015 degrees
    EXPECT_EQ(spinner(t.g()).start_angle, -95);
    // The target is measured from zero and not from where the wheel rests, so it is -(310 + 1800)
    // whatever came before. The distance travelled is what varies.
    EXPECT_EQ(spinner(t.g()).final_angle, -2110);
    // No time has run since the press, so the wheel must still be at its old rest without a jump.
    EXPECT_LT(angle_gap(t.g().find("Circle").local_euler().z, -95), 0.5f);
    t.g().run(4.1);
    EXPECT_EQ(spinner(t.g()).start_angle, -310);
    EXPECT_LT(angle_gap(t.g().find("Circle").local_euler().z, -310), 0.01f);
}

TEST(Spinner, AKeyWithThreeHeldShowsTheDialogAndChangesNothing) {
    RewardsGame t = spinner_game(3, 3);
    turn_to(t, 2);
    t.g().run(4.1);
    // Read after the stop, because the press itself saves the spent spin. The comparison below
    // then covers the prize alone.
    const std::string before = t.dir.read("data.json");
    t.g().run(1.05);
    EXPECT_TRUE(t.shown("winKeyPopUp"));
    EXPECT_EQ(t.g().record().data.totalKeys, 3);
    // With three keys held, the prize also leaves the gift count at 2, where a key that was really
    // added would clear it.
    EXPECT_EQ(t.g().record().data.obtainGiftCount, 2);
    EXPECT_EQ(t.dir.read("data.json"), before);
    t.g().app.driver().click("Close_winKeyPopUp");
    EXPECT_FALSE(t.shown("winKeyPopUp"));
    EXPECT_FALSE(t.shown("popUpRoot"));
}

// Landing on "+1" says so, and collecting goes back to the panel with the spin ready to turn,
// by hand or by the back key.
TEST(Spinner, TheExtraSpinsDialogGoesBackToThePanelWithTheSpinReady) {
    for (bool by_key : {false, true}) {
        SCOPED_TRACE(by_key ? "back key" : "Collect");
        // The only spin is spent at the press and won back by the prize, so the panel must show 1
        // again.
        RewardsGame t = spinner_game(1);
        turn_to(t, 0);
        t.g().run(5.2);
        ASSERT_TRUE(t.shown("extraSpinPopUp"));
        EXPECT_EQ(t.text("extraSpinPopUp_Heading"), "+1 Spin!");
        if (by_key)
            t.g().app.driver().key("escape");
        else
            t.g().app.driver().click("Close_extraSpinPopUp");
        t.g().frames(2);
        EXPECT_FALSE(t.shown("extraSpinPopUp"));
        EXPECT_FALSE(t.shown("popUpRoot"));
        EXPECT_TRUE(t.shown("Spinner"));
        EXPECT_EQ(t.text("spinCountText"), "1 spin left");
        // The panel is already open, so this presses the button directly; the returned spin is
        // used and the count falls to 0.
        turn_to(t, 5);
        EXPECT_TRUE(spinner(t.g()).turning);
        EXPECT_EQ(t.saved()["spinnerCount"], 0);
    }
}

TEST(Spinner, OfflineNoInterstitialIsAskedFor) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    RewardsGame t = spinner_game(3);
    turn_to(t, 6);
    // Past the prize at 5 seconds and the short wait in which an online game would ask for the
    // interstitial.
    t.g().run(5.5);
    unsetenv("GRINDHALL_OFFLINE");
    EXPECT_TRUE(t.shown("spinCoinWinPopUp"));
    EXPECT_EQ(t.g().log_count("Show Int"), 0u);
}

TEST(Spinner, AnUnlockWaitsForItsDialogToCloseBeforeTheNext) {
    RewardsGame t = spinner_game(3);
    // The same index is used for the record's objects, the preview models and the shop entries.
    const size_t first = first_unbought(t.saved());
    turn_to(t, 3);
    t.g().run(5.1);
    ASSERT_TRUE(t.shown("newObjectUnlockPopUP"));
    // Stays set for as long as the dialog is open; closing it clears the flag and lets the next
    // unlock through.
    EXPECT_TRUE(spinner(t.g()).unlock_pending);
    EXPECT_TRUE(t.g().unlocks().previews[first]->active_self());
    // The shop shows the object as bought.
    EXPECT_TRUE(t.g().shop().object_entries[first]->get<ObjectEntry>()->isPurchase);

    t.g().app.driver().click("Close_newObjectUnlockPopUP");
    EXPECT_FALSE(spinner(t.g()).unlock_pending);
    EXPECT_FALSE(t.shown("popUpRoot"));
    for (auto& model : t.g().unlocks().previews)
        EXPECT_FALSE(model->active_self()) << model->name();

    const size_t next = first_unbought(t.saved());
    // Also guards the lookup: the list now has a later object to unlock, and the first one was
    // saved as bought.
    ASSERT_GT(next, first);
    turn_to(t, 3);
    t.g().run(5.1);
    EXPECT_EQ(t.saved()["objectSpec"][next]["isPurchase"], true);
    EXPECT_EQ(t.text("objectUnlockTitle"), std::string(t.saved()["objectSpec"][next]["objName"]));
    EXPECT_TRUE(t.g().unlocks().previews[next]->active_self());
}

TEST(Spinner, AnUnlockPrizeWithNothingToUnlockLeavesThePanelOpen) {
    const std::pair<const char*, bool> cases[] = {{"every object bought", false},
                                                  {"an unlock still pending", true}};
    for (const auto& [what, pending_flag] : cases) {
        SCOPED_TRACE(what);
        // A plain copy for the lambda below, since a structured binding cannot be captured before
        // C++20.
        const bool pending = pending_flag;
        RewardsGame t([pending](json& r) {
            r["spinnerCount"] = 3;
            if (!pending)
                for (auto& o : r["objectSpec"])
                    o["isPurchase"] = true;
        });
        // In the pending case the record still has objects to unlock, so this flag alone holds the
        // prize back.
        spinner(t.g()).unlock_pending = pending;
        const json before = t.saved();
        turn_to(t, 3);
        t.g().run(5.1);
        EXPECT_TRUE(t.shown("Spinner"));
        EXPECT_FALSE(t.shown("popUpRoot")) << "no empty dialog layer over the game";
        EXPECT_FALSE(t.shown("newObjectUnlockPopUP"));
        // Only the objects are compared, because the spin spent at the press changes the rest of
        // the record.
        EXPECT_EQ(t.saved()["objectSpec"], before["objectSpec"]);
    }
}

// What a player reads on the wheel: each sector's symbol drawn upright over its own wedge of the
// turned picture, mid-turn and at rest, and drawn over the wheel rather than under it.
TEST(Spinner, TheSymbolsStayUprightOverTheirSectorsWhileTheWheelTurns) {
    struct Moment {
        int index;       // the drawn sector
        double seconds;  // after the press
    };
    // Covers the instant of the press, two moments in mid-turn and two stops just after the 4
    // seconds.
    const Moment moments[] = {{0, 0}, {6, 1.3}, {2, 2.7}, {4, 4.1}, {7, 4.1}};
    for (const Moment& m : moments) {
        SCOPED_TRACE("sector " + std::to_string(m.index) + " at " + std::to_string(m.seconds));
        RewardsGame t = spinner_game();
        turn_to(t, m.index);
        t.g().run(m.seconds);
        const gh::DrawList list = gh::build_draw_list(t.g().scene(), {});
        // Builds a second list from the same scene; no frame runs in between, so both show the
        // wheel at the same angle.
        const gh::UiDraw wheel = wheel_draw(t);
        const gh::Vec2 centre = wheel.rect.center();
        for (size_t k = 0; k < Spinner::kSectors.size(); ++k) {
            const WheelSector& sector = Spinner::kSectors[k];
            SCOPED_TRACE(sector.symbol);
            size_t order = 0, wheel_order = 0;
            const gh::UiDraw* symbol = nullptr;
            for (size_t i = 0; i < list.ui.size(); ++i) {
                if (list.ui[i].kind != gh::UiDraw::Kind::Image) continue;
                if (list.ui[i].name == "spinner_wheel") wheel_order = i;
                if (list.ui[i].name == sector.symbol) symbol = &list.ui[i], order = i;
            }
            ASSERT_NE(symbol, nullptr) << "the symbol is drawn";
            // The list is in painting order, so a later entry is drawn on top.
            EXPECT_GT(order, wheel_order) << "over the wheel";
            EXPECT_EQ(symbol->rotation, 0.0f) << "upright on screen";
            // Its direction from the wheel's centre, counter-clockwise from the top (y down),
            // read back into the unturned picture: the sector's own wedge.
            const gh::Vec2 d = symbol->rect.center() - centre;
            // Both parts are negated so that straight up is 0 and left of the centre is 90, the
            // same sense as sector_at.
            const float on_screen = std::atan2(-d.x, -d.y) * 180 / kPi;
            EXPECT_NEAR(glm::length(d), kWheelSymbolRadius * wheel.rect.size().x, 1.0f);
            // Taking off the wheel's rotation undoes the turn. A symbol at the top of a wheel
            // resting at -225 gives 0 + 225, which is sector 5 of the picture.
            EXPECT_EQ(sector_at(on_screen - wheel.rotation), wheel_slot(sector));
        }
        if (m.seconds > 4) {
            // At rest the drawn sector's symbol is the one straight under the pointer.
            const gh::Vec2 pointer = gh::screen_rect_of(t.g().find("WheelPointer")).center();
            const char* nearest = nullptr;
            // Compares every sector symbol in the list by its distance to the pointer and keeps
            // the closest; the start value is larger than any distance on screen.
            float best = 1e9f;
            for (const gh::UiDraw& d : list.ui)
                for (const WheelSector& sector : Spinner::kSectors)
                    if (d.name == sector.symbol && glm::length(d.rect.center() - pointer) < best)
                        best = glm::length(d.rect.center() - pointer), nearest = sector.symbol;
            // Compares the names as text, which also fails cleanly if no symbol was found and
            // nearest is still null.
            EXPECT_STREQ(nearest, Spinner::kSectors[size_t(m.index)].symbol);
        }
    }
}
