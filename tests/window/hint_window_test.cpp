// The first-drag hint in the window: the hand is drawn on its way from the first object to the
// hopper on a first run, and not for a player who has dropped before, judged from screenshots.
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

TEST(DragHintInTheWindow, TheHandShowsOnTheWayToTheHopperOnlyBeforeAFirstDrop) {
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
    // The daily reward a first run opens is claimed first, then the hand is shot while it
    // carries. The same run by a player who has dropped before shows no hand (the window test
    // takes no shot after a drop: the pieces of cut wood in the machine look too much like it).
    auto shoot = [&](const fs::path& dir, const std::string& shot) {
        std::ofstream(dir / "s.txt")
            << "wait 0.5\nclick BT_Claim_Daily\nwait 0.8\nscreenshot " << shot << "\nquit\n";
        return run("--data-dir " + (dir / "data").string() + " --seed 1 --script " +
                   (dir / "s.txt").string());
    };
    TempDir b;
    fs::create_directories(b.path() / "data");
    std::ofstream(b.path() / "data" / "prefs.json") << "{\"FIRST_DROP_DONE\": 1}\n";
    const std::string on = (a.path() / "on.png").string(), off = (b.path() / "off.png").string();
    const Outcome first = shoot(a.path(), on), dropped_before = shoot(b.path(), off);
    ASSERT_EQ(first.code, 0) << first.out;
    ASSERT_EQ(dropped_before.code, 0) << dropped_before.out;
    const Picture with(on), without(off);
    ASSERT_TRUE(with.ok() && with.w == 1280 && with.h == 720);
    ASSERT_TRUE(without.ok());
    way = meet(way, Box{0, 0, with.w, with.h});
    // A hand's worth of skin on the way (the picture is about 110 pixels square), none without.
    EXPECT_GT(hand_pixels(with, way), 1000) << "no hand on the way from the slot to the hopper";
    EXPECT_LT(hand_pixels(without, way), 150) << "a hand for a player who has dropped before";
}
