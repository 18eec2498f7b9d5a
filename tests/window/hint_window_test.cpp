// The first-drag hint in the window: the hand is drawn on its way from the first object to the
// hopper on a first run, and is gone once the player has dropped, judged from screenshots.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/dragging/slot.h"
#include "game/hint/drag_hint.h"
#include "platform/render/camera.h"
#include "tests/game/harness.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"

namespace fs = std::filesystem;

namespace {

// The hand's skin: a light, slightly warm white, unlike the table's tan, the machine's greys
// and blues and the cut wood's cream.
long hand_pixels(const Picture& p, Box b) {
    long n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const int r = p.at(x, y)[0], g = p.at(x, y)[1], bl = p.at(x, y)[2];
            n += r > 215 && std::abs(r - g) < 16 && r - bl >= 8 && r - bl <= 35 && bl > 185;
        }
    return n;
}

}  // namespace

TEST(DragHintInTheWindow, TheHandShowsOnTheWayToTheHopperUntilTheFirstDrop) {
    setenv("GRINDHALL_OFFLINE", "1", 1);
    TempDir a;
    // Where the way runs, from the same scene headless: the first object and the hopper's aim.
    Box way;
    {
        TempDir d;
        Game g(d.path());
        g.run(0.5);
        gh::Camera* cam = gh::main_camera(g.scene());
        const DragHint& hint = g.feature<DragHint>();
        const gh::Vec3 from =
            cam->world_to_screen(g.slots().slots[0]->get<Slot>()->held->position());
        const gh::Vec3 to = cam->world_to_screen(hint.hopper->position() + hint.hopper_aim);
        // The hand hangs below and beside its fingertip.
        way = {int(std::min(from.x, to.x)) - 30, int(std::min(from.y, to.y)) - 10,
               int(std::max(from.x, to.x)) + 80, int(std::max(from.y, to.y)) + 110};
    }
    // The daily reward a first run opens is claimed first; the hand is shot while it carries,
    // then after a drop.
    const fs::path script = a.path() / "s.txt";
    const std::string on = (a.path() / "on.png").string(), off = (a.path() / "off.png").string();
    std::ofstream(script) << "wait 0.5\nclick BT_Claim_Daily\nwait 0.8\nscreenshot " << on
                          << "\npress Slot_0\nmove DropZone\nrelease\nwait 1.5\nscreenshot " << off
                          << "\nquit\n";
    const Outcome o =
        run("--data-dir " + (a.path() / "data").string() + " --seed 1 --script " + script.string());
    ASSERT_EQ(o.code, 0) << o.out;
    const Picture with(on), without(off);
    ASSERT_TRUE(with.ok() && with.w == 1280 && with.h == 720);
    ASSERT_TRUE(without.ok());
    way = meet(way, Box{0, 0, with.w, with.h});
    // A hand's worth of skin on the way (the picture is about 110 pixels square), none after.
    EXPECT_GT(hand_pixels(with, way), 1000) << "no hand on the way from the slot to the hopper";
    EXPECT_LT(hand_pixels(without, way), 150) << "the hand is still there after the drop";
}
