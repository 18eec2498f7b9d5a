// The UI: the HUD, the upgrade panel, the tap button, the panels with their open and close
// controls, and the dialog layer with its dialogs.
#include "game/effects/motion.h"
#include "game/machine/machine_parts.h"
#include "game/record/floating_label.h"
#include "game/upgrades/upgrade_panel.h"
#include "platform/render/render.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

namespace {

using ObjRef = Ref<SceneObject>;

// Anchors are fractions of the parent's rect, (0, 0) being its bottom left and (1, 1) its top
// right. The offset that follows one is therefore negative to move in from the top or the right
// edge.
const Vec2 top_left(0, 1), top_right(1, 1), bottom(0.5f, 0), bottom_right(1, 0), top(0.5f, 1);

// Features keep a Ref instead of the Label& because they use the label long after the builder has
// returned, and a Ref can be tested before use.
Ref<Label> label_ref(Label& l) {
    return l.object().get_ref<Label>();
}

// Hides `what` (and `layer`) and lets the controller apply the sound setting again.
std::function<void()> closer(Ref<GameController> controller, ObjRef what, ObjRef layer = {}) {
    // The Refs are captured by value: the listener runs long after the builder's locals are gone.
    // That also means `what` and `layer` must already point at their objects when closer() is
    // called, since filling the field later does not reach the copy. Panels that sit straight on
    // the canvas leave `layer` empty.
    return [controller, what, layer] {
        set_shown(what, false);
        set_shown(layer, false);
        if (auto* c = controller.get()) c->restore_sound(1);
    };
}

std::function<void()> opener(ObjRef what, ObjRef layer = {}) {
    // The mirror of closer(): the layer comes on before the thing inside it. It copies its Refs in
    // the same way, so call it only once they are filled.
    return [what, layer] {
        set_shown(layer, true);
        set_shown(what, true);
    };
}

void build_hud(MainSceneBuild& b, SceneObject* c) {
    Scene& s = b.s;
    Features& f = b.f;
    // The last argument is the pivot. With (0, 1) the box's own top left corner lands 20 right of
    // and 20 below the canvas corner, whatever its size.
    SceneObject& coin_box = ui(s, c, "CoinBox", top_left, Vec2(20, -20), Vec2(260, 64), Vec2(0, 1));
    image(coin_box, "coin_bar", Color(0.07f, 0.08f, 0.14f, 0.62f));
    image(ui(s, &coin_box, "CoinIcon", Vec2(0, 0.5f), Vec2(34, 0), Vec2(50, 50)), "coin")
        .raycast_target = false;
    // balance_labels is a shared list: the shop, spinner, gifts and level-up builders append their
    // own labels to it, so a new place that shows the balance only has to push one more.
    f.coins.balance_labels.push_back(label_ref(
        label(s, &coin_box, "coinsShowUI", Vec2(0.5f), Vec2(26, 0), Vec2(196, 56), "$0", 34)));
    SceneObject& key_box = ui(s, c, "KeyBox", top, Vec2(0, -20), Vec2(260, 64), Vec2(0.5f, 1));
    image(key_box, "key_bar", Color(0.07f, 0.08f, 0.14f, 0.62f));
    // The keys stand at x = 36, 88 and 140, and at 44 wide they leave gaps of 8. They are pushed
    // from left to right, so the index in gifts.keys matches the number in the name.
    for (int k = 0; k < 3; ++k) {
        SceneObject& key = ui(s, &key_box, "Key_" + std::to_string(k), Vec2(0, 0.5f),
                              Vec2(36 + 52 * k, 0), Vec2(44, 44));
        image(key, "key_empty");
        f.gifts.keys.push_back(key.ref());
    }
    f.gifts.key_count_label = label_ref(
        label(s, &key_box, "homeKeyShow", Vec2(1, 0.5f), Vec2(-50, 0), Vec2(90, 50), "0/3", 30));
    f.gifts.full_key = "key_full";
    f.gifts.empty_key = "key_empty";

    // build_panels finds the shop, spinner and gifts buttons again by these names to attach their
    // openers. A name changed only here leaves its button doing nothing, with no error.
    Button& shop =
        button(s, c, "Open_storePopUp", top_right, Vec2(-70, -60), Vec2(100, 100), "shop", "Shop");
    f.controller.shop_button = shop.object().ref();
    button(s, c, "Open_settingPopUp", top_right, Vec2(-180, -60), Vec2(90, 90), "settings");
    button(s, c, "Open_Spinner", top_right, Vec2(-70, -180), Vec2(100, 100), "spinner", "Spin");
    button(s, c, "Open_keysPopUp", top_left, Vec2(70, -140), Vec2(100, 90), "gift", "Gifts");
    // Made with the HUD so the dialogs' dimming covers it; the daily reward's builder binds it.
    button(s, c, "Open_dailyRewardPopUp", top_left, Vec2(70, -250), Vec2(100, 90), "coin", "Daily");

    // The crush-coin label shown over the machine: child 0 its icon, child 1 its text.
    SceneObject& crush_ui = ui(s, c, "CurshCoinShowUi", Vec2(0.5f, 0.62f), Vec2(0), Vec2(220, 60));
    image(ui(s, &crush_ui, "Icon", Vec2(0, 0.5f), Vec2(30, 0), Vec2(48, 48)), "coin");
    label(s, &crush_ui, "Amount", Vec2(0.5f), Vec2(20, 0), Vec2(160, 56), "", 32);
    // The machine and the drops hold the same object, so what one of them shows or hides there the
    // other sees too.
    f.machine.crush_coin_label = crush_ui.ref();
    f.drops.crush_coin_label = crush_ui.ref();
    for (int i = 0; i < 3; ++i) {
        Label& l = label(s, c, "Anim_TXT_obj_" + std::to_string(i), Vec2(0.5f, 0.55f),
                         Vec2(-120 + 120 * i, 0), Vec2(200, 60), "", 40);
        l.color = parse_color("#ffd60a");
        l.object().add<FloatingLabel>();
        // The payout labels start inactive, side by side at x = -120, 0 and 120, and wait in
        // payout_labels until a payout needs them.
        l.object().set_active(false);
        f.coins.payout_labels.push_back(label_ref(l));
    }
}

void build_upgrade_panel(MainSceneBuild& b, SceneObject* c) {
    Scene& s = b.s;
    SceneObject& upg_obj =
        ui(s, c, "Upgrade_Manage", bottom, Vec2(0, 20), Vec2(720, 150), Vec2(0.5f, 0));
    auto& upg = upg_obj.add<UpgradePanel>();
    auto upg_ref = upg_obj.get_ref<UpgradePanel>();
    upg.base_prices = b.content.upgrade_prices;
    // These three arrays are read with the same k, as are the label, face and texture slots filled
    // below, so an upgrade has to keep one position in all of them. The titles also form texture
    // names: k = 1 gives "upg_Merge" and "upg_Merge_gray".
    const char* upg_buttons[] = {"BT_UPG_Add_Object", "BT_UPG_MERGE_Object", "BT_UPGRADE_Income"};
    const char* upg_titles[] = {"Add", "Merge", "Income"};
    void (UpgradePanel::*upg_ops[])() = {&UpgradePanel::buy_add, &UpgradePanel::buy_merge,
                                         &UpgradePanel::buy_income};
    for (int k = 0; k < 3; ++k) {
        // Centres at -240, 0 and 240 with a width of 220 leave gaps of 20 and span 700 of the
        // panel's 720.
        SceneObject& o = ui(s, &upg_obj, upg_buttons[k], Vec2(0.5f, 0.5f), Vec2(-240 + 240 * k, 0),
                            Vec2(220, 140));
        auto& face = o.add<RawImage>();
        face.texture = std::string("upg_") + upg_titles[k];
        auto& btn = o.add<Button>();
        btn.on_click.add_listener(call(upg_ref, upg_ops[k]));
        label(s, &o, std::string("Title_") + upg_titles[k], Vec2(0.5f, 1), Vec2(0, -22),
              Vec2(200, 36), upg_titles[k], 28);
        upg.price_labels[k] = label_ref(label(s, &o, "UPG_Price_TXT_" + std::to_string(k),
                                              Vec2(0.5f, 0.4f), Vec2(0), Vec2(200, 40), "$0", 30));
        upg.level_labels[k] =
            label_ref(label(s, &o, "UPG_LVL_TXT_" + std::to_string(k), Vec2(0.5f, 0), Vec2(0, 20),
                            Vec2(200, 30), "LVL 1", 22));
        // The panel gets the face together with both of its texture names, the coloured and the
        // gray, so it can swap them without knowing the titles.
        upg.faces[k] = o.get_ref<RawImage>();
        upg.face_textures[k] = std::string("upg_") + upg_titles[k];
        upg.gray_textures[k] = std::string("upg_") + upg_titles[k] + "_gray";
        SceneObject& fx = s.create("UPG_Prticle_obj_" + std::to_string(k), &o);
        fx.add<ParticleEffect>();
        upg.effects.push_back(fx.ref());
        // Only Add and Merge hand their Button to the panel; Income is reached through its
        // listener, labels and face.
        if (k == 0) upg.add_button = o.get_ref<Button>();
        if (k == 1) upg.merge_button = o.get_ref<Button>();
    }
}

void build_tap(MainSceneBuild& b, SceneObject* c) {
    Scene& s = b.s;
    // The manager has no place on the canvas; the button reaches it through a Ref. One click has
    // two listeners, the speed-up itself and the button's pop.
    SceneObject& tap_obj = s.create("TAP_TAP_to_speedUP_Manager");
    tap_obj.add<TapSpeedUp>();
    Button& tap_btn = button(s, c, "BT_Tap_To_Speed_Inc", bottom_right, Vec2(-110, 110),
                             Vec2(170, 170), "tap", "TAP!");
    tap_btn.on_click.add_listener(call(tap_obj.get_ref<TapSpeedUp>(), &TapSpeedUp::tap));
    tap_btn.object().add<PressPop>();
    tap_btn.on_click.add_listener(call(tap_btn.object().get_ref<PressPop>(), &PressPop::play));
}

// Panels show on top of the HUD and close by their Close_ control or the back key.
void build_panels(MainSceneBuild& b, SceneObject* c) {
    Scene& s = b.s;
    Features& f = b.f;
    GameController& ctl = f.controller;
    const Ref<GameController> controller = b.ref(f.controller);
    const Content& content = b.content;
    // Builds what the three panels share: backdrop, title and close control. `field` is the
    // controller's own Ref, filled here so that the controller and the listeners point at the same
    // panel.
    auto with_panel = [&](const std::string& name, Vec2 size, ObjRef& field) -> SceneObject& {
        SceneObject& p = panel(s, c, name, size);
        p.get<Image>()->backdrop = kPanelBackdrop;
        // This has to come before the close button below, because closer() copies the Ref as it is
        // at that moment.
        field = p.ref();
        // Any name other than the first two gets the title "Gifts", so a fourth panel needs its
        // own case here.
        label(s, &p, name + "_Title", Vec2(0.5f, 1), Vec2(0, -40), Vec2(size.x - 40, 50),
              name == "storePopUp" ? "Shop"
              : name == "Spinner"  ? "Spinner"
                                   : "Gifts",
              40);
        button(s, &p, "Close_" + name, Vec2(1, 1), Vec2(-40, -40), Vec2(64, 64), "close", "X")
            .on_click.add_listener(closer(controller, field));
        return p;
    };
    SceneObject& store = with_panel("storePopUp", Vec2(1000, 620), ctl.store_panel);
    f.coins.balance_labels.push_back(label_ref(
        label(s, &store, "storeCoinShow", Vec2(0, 1), Vec2(140, -40), Vec2(240, 50), "$0", 30)));
    SceneObject& browser =
        ui(s, &store, "MachineBrowser", Vec2(0.5f, 0.4f), Vec2(0), Vec2(900, 300));
    // The pages lie on top of each other at one spot. Entries and dots are pushed once per machine
    // in catalogue order, so index m means the same machine in both lists.
    for (size_t m = 0; m < content.machines.size(); ++m) {
        SceneObject& page = ui(s, &browser, "MachineEntry_" + std::to_string(m), Vec2(0.5f),
                               Vec2(0), Vec2(500, 260));
        image(page, "machine_" + std::to_string(m), content.machines[m].body);
        label(s, &page, "MachineName_" + std::to_string(m), Vec2(0.5f, 0), Vec2(0, 30),
              Vec2(480, 40), content.machines[m].name, 30);
        f.machine.browser_entries.push_back(page.ref());
        // Centres the row of dots: three machines give x = -30, 0 and 30, and a single one gives
        // 0. The size() - 1 cannot wrap, as the loop body runs only when there is a machine.
        const Vec2 dot_at(-30.0f * float(content.machines.size() - 1) / 2 + 30.0f * float(m), -10);
        // A dim dot stays under every page so the player sees how many machines there are; the
        // bright one on top marks the page shown.
        SceneObject& track = ui(s, &browser, "MachineDotTrack_" + std::to_string(m), Vec2(0.5f, 0),
                                dot_at, Vec2(14, 14));
        image(track, "dot", Color(1, 1, 1, 0.3f));
        SceneObject& dot =
            ui(s, &browser, "MachineDot_" + std::to_string(m), Vec2(0.5f, 0), dot_at, Vec2(18, 18));
        image(dot, "dot");
        // Only the bright dot is handed over, so the dim track below it stays as it is while
        // browsing.
        f.machine.browser_dots.push_back(dot.ref());
    }
    button(s, &browser, "BT_Machine_Prev", Vec2(0, 0.5f), Vec2(60, 0), Vec2(80, 80), "arrow_left",
           "<")
        .on_click.add_listener(call(b.ref(f.machine), &Machine::browse_previous));
    button(s, &browser, "BT_Machine_NXT", Vec2(1, 0.5f), Vec2(-60, 0), Vec2(80, 80), "arrow_right",
           ">")
        .on_click.add_listener(call(b.ref(f.machine), &Machine::browse_next));

    build_settings_panel(b, c);

    SceneObject& spinner = with_panel("Spinner", Vec2(700, 620), ctl.spinner_panel);
    f.coins.balance_labels.push_back(label_ref(label(s, &spinner, "spinnerCoinShow", Vec2(0, 1),
                                                     Vec2(140, -40), Vec2(240, 50), "$0", 30)));
    SceneObject& gifts = with_panel("keysPopUp", Vec2(800, 500), ctl.keys_panel);
    f.coins.balance_labels.push_back(label_ref(
        label(s, &gifts, "giftCoinShow", Vec2(0, 1), Vec2(140, -40), Vec2(240, 50), "$0", 30)));

    // Runs last because opener() copies each panel's Ref, which with_panel has filled by now. The
    // buttons come from build_hud, so that must have run as well; a button that is not found is
    // skipped.
    for (auto [name, field] : {std::pair{"Open_storePopUp", &ctl.store_panel},
                               std::pair{"Open_Spinner", &ctl.spinner_panel},
                               std::pair{"Open_keysPopUp", &ctl.keys_panel}}) {
        SceneObject* o = s.find(name);
        if (o) o->get<Button>()->on_click.add_listener(opener(*field));
    }
}

void build_dialogs(MainSceneBuild& b, SceneObject* c) {
    Scene& s = b.s;
    Features& f = b.f;
    const Ref<GameController> controller = b.ref(f.controller);
    SceneObject& layer = ui(s, c, "popUpRoot", Vec2(0.5f), Vec2(0), Vec2(1280, 720));
    // Stretches the layer over its whole parent, so the dimming covers the full canvas and not
    // just the size given above.
    layer.get<UiRect>()->fill_parent();
    image(layer, "dim", Color(0, 0, 0, 0.55f));
    // The layer starts hidden and takes everything in it along, which is why opening a dialog
    // means showing both the layer and the dialog.
    layer.set_active(false);
    f.dialogs.layer = layer.ref();
    build_quit_dialog(b, &layer);
    SceneObject& broke = panel(s, &layer, "noEnoughCoins", Vec2(560, 300));
    label(s, &broke, "NoCoinsText", Vec2(0.5f, 0.65f), Vec2(0), Vec2(500, 60), "Not enough coins!",
          34);
    // Set before the two closers below, which copy this Ref and the layer's.
    f.dialogs.not_enough_coins = broke.ref();
    button(s, &broke, "Close_noEnoughCoins", Vec2(0.5f, 0.25f), Vec2(-120, 0), Vec2(200, 70),
           "button", "OK")
        .on_click.add_listener(closer(controller, f.dialogs.not_enough_coins, f.dialogs.layer));
    // Or 500 coins for a rewarded video; the dialog closes either way.
    Button& free_coins = button(s, &broke, "BT_FreeCoins_Video", Vec2(0.5f, 0.25f), Vec2(120, 0),
                                Vec2(200, 70), "button", "Free 500");
    // Two listeners on one button: this one asks for the video, the next closes the dialog without
    // waiting for the answer.
    free_coins.on_click.add_listener(call(b.ref(f.ads), &AdRequests::request_free_coins));
    f.ads.free_coins_control = AdRequests::control_of(free_coins);
    free_coins.on_click.add_listener(
        closer(controller, f.dialogs.not_enough_coins, f.dialogs.layer));
}

}  // namespace

void build_ui(MainSceneBuild& b) {
    SceneObject& canvas = b.s.create("UI");
    canvas.add<Canvas>();
    auto& canvas_rect = canvas.add<UiRect>();
    canvas_rect.fill_parent();
    // The order matters for more than drawing. build_panels looks up buttons made by build_hud and
    // fills store_panel, which build_shop_ui dereferences without a check. build_dialogs fills
    // dialogs.layer, which the three builders after it take as their parent. build_daily and
    // build_keys_ui also need these objects and return early without them.
    build_hud(b, &canvas);
    build_upgrade_panel(b, &canvas);
    build_tap(b, &canvas);
    // The HUD comes before the panels and dialogs, so those draw over it.
    build_level_badge(b, &canvas);
    build_drag_hint(b, &canvas);
    build_panels(b, &canvas);
    build_shop_ui(b, *b.f.controller.store_panel);
    build_dialogs(b, &canvas);
    build_level_ui(b, b.f.dialogs.layer.get());
    build_shop_dialogs(b, b.f.dialogs.layer.get());
    build_unlock_ui(b, b.f.dialogs.layer.get());
}
