// The keys panel's gift boxes: three closed boxes, each a button, and in the same place the
// opened box with its coin and the amount it paid. The panel itself, its title, coin label and
// close control come with the other panels (ui_builder.cpp).
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

void build_keys_ui(MainSceneBuild& b) {
    Scene& s = b.s;
    GiftBoxes& gifts = b.f.gifts;
    SceneObject* panel = b.f.controller.keys_panel.get();
    if (!panel) return;
    Label& hint = label(s, panel, "GiftHint", Vec2(0.5f, 1), Vec2(0, -100), Vec2(760, 40),
                        "Every tenth crush earns a key. Three keys open the boxes!", 26);
    hint.color = Color(1, 1, 1, 0.8f);

    constexpr int kBoxes = 3;
    for (int k = 0; k < kBoxes; ++k) {
        const std::string n = std::to_string(k);
        const Vec2 at(-240.0f + 240.0f * float(k), -30);

        Button& box = button(s, panel, "giftBox_" + n, Vec2(0.5f), at, Vec2(200, 200), "gift");
        box.on_click.add_listener([gifts_ref = b.ref(gifts), k] {
            if (auto* g = gifts_ref.get()) g->open(k);
        });
        gifts.closed.push_back(box.object().ref());

        // Child 0 the coin, child 1 the amount: the gift boxes write the amount into child 1.
        SceneObject& open = ui(s, panel, "giftCoins_" + n, Vec2(0.5f), at, Vec2(190, 190));
        image(open, "card", Color(1.0f, 0.84f, 0.25f, 0.22f));
        image(ui(s, &open, "giftCoin_" + n, Vec2(0.5f, 0.62f), Vec2(0), Vec2(110, 110)), "coin");
        Label& amount =
            label(s, &open, "giftAmount_" + n, Vec2(0.5f, 0.18f), Vec2(0), Vec2(190, 50), "", 40);
        amount.color = parse_color("#ffd60a");
        open.set_active(false);
        gifts.opened.push_back(open.ref());
    }
}
