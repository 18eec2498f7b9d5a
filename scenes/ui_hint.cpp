// The first-drag hint: a hand over the table, between the HUD and the panels, so every panel and
// dialog covers it.
#include "game/hint/drag_hint.h"
#include "game/hint/wire.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

void build_drag_hint(MainSceneBuild& b, SceneObject* canvas) {
    Scene& s = b.s;
    SceneObject& root = s.create("DragHint", canvas);
    DragHint& hint = root.add<DragHint>();
    // The picture's fingertip is its pivot: the hand points at what it presses.
    SceneObject& hand =
        ui(s, &root, hint_wire::kHandName, Vec2(0), Vec2(0), Vec2(110, 110), Vec2(0.4f, 0.955f));
    image(hand, hint_wire::kHandIcon).raycast_target = false;
    hand.set_active(false);
    hint.hand = hand.ref();
    // The hand ends low in the air over the hopper, just above the machine's mouth.
    if (SceneObject* zone = s.find("DropZone")) hint.hopper = zone->ref();
    hint.hopper_aim = Vec3(0, -1.7f, 0);
}
