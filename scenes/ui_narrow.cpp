// The HUD on a portrait or square screen. The canvas then scales by the short side, so text keeps
// the size it has in a 1280x720 window, and the layout has 720 reference pixels across: the top
// row keeps the coins and the shop, the level and the keys take a second row, the side buttons
// go below it, TAP stands over the upgrade cards, and panels wider than the screen shrink to it.
#include "platform/ui/ui.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;

namespace {

// The narrow place of `name`, when it is there: anchored at `anchor`, its `pivot` at `offset`.
void place(Scene& s, const char* name, Vec2 anchor, Vec2 offset, Vec2 pivot) {
    SceneObject* o = s.find(name);
    if (!o || !o->get<UiRect>()) return;
    NarrowRect& n = narrow_rect(*o);
    n.anchor = anchor;
    n.offset = offset;
    n.pivot = pivot;
}

// Panels and dialogs keep their place and shrink to the screen's width.
void fit_children(SceneObject& parent, bool only_panels) {
    for (auto& ch : parent.children()) {
        if (!ch->get<UiRect>() || ch->get<UiRect>()->stretch) continue;
        const Image* face = ch->get<Image>();
        if (only_panels && !(face && face->backdrop.a > 0)) continue;
        narrow_rect(*ch).fit_margin = 10;
    }
}

}  // namespace

void build_narrow_layout(MainSceneBuild& b) {
    Scene& s = b.s;
    SceneObject* canvas = s.find("UI");
    if (!canvas || !canvas->get<Canvas>()) return;
    canvas->get<Canvas>()->narrow_layout = Vec2(720, 720);
    const Vec2 top_left(0, 1), top_right(1, 1), bottom_right(1, 0);
    // Second row: the level badge (its progress bar hangs below it) and the keys, clear of the
    // shop's caption.
    place(s, "LevelBadge", top_left, Vec2(20, -112), top_left);
    place(s, "KeyBox", Vec2(0.5f, 1), Vec2(0, -112), Vec2(0.5f, 1));
    // Below it, the side buttons, a little in from the edges: down the very sides the room
    // shows through from the HUD to the table.
    place(s, "Open_keysPopUp", top_left, Vec2(100, -252), Vec2(0.5f));
    place(s, "Open_dailyRewardPopUp", top_left, Vec2(100, -362), Vec2(0.5f));
    place(s, "Open_Spinner", top_right, Vec2(-100, -256), Vec2(0.5f));
    // TAP over the Income card, clear of it.
    place(s, "BT_Tap_To_Speed_Inc", bottom_right, Vec2(-100, 272), Vec2(0.5f));
    if (SceneObject* cards = s.find("Upgrade_Manage")) narrow_rect(*cards).fit_margin = 0;
    fit_children(*canvas, true);
    if (SceneObject* layer = s.find("popUpRoot")) fit_children(*layer, false);
}
