// The spinner on screen: the wheel with its pointer, the turn button and the spins left on the
// spinner panel, and the prize dialogs on the dialog layer. The panel itself, its title, coin
// label and close control come with the other panels (ui_builder.cpp).
#include "game/spinner/spinner.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"

using namespace gh;
using namespace scene_kit;

namespace {

using ObjRef = Ref<SceneObject>;

Ref<Label> label_ref(Label& l) {
    return l.object().get_ref<Label>();
}

// A prize dialog on the dialog layer: a heading, the prize's picture, a line of text and a button
// that closes the dialog and the layer. `text` is the line the spinner fills in, if any.
SceneObject& prize_dialog(MainSceneBuild& b, SceneObject* layer, const std::string& name,
                          const std::string& heading, const std::string& picture,
                          const std::string& line, Ref<Label>* text) {
    Scene& s = b.s;
    SceneObject& dlg = panel(s, layer, name, Vec2(520, 420));
    Label& h =
        label(s, &dlg, name + "_Heading", Vec2(0.5f, 1), Vec2(0, -50), Vec2(480, 56), heading, 42);
    h.color = parse_color("#ffd60a");
    image(ui(s, &dlg, name + "_Picture", Vec2(0.5f, 0.56f), Vec2(0), Vec2(130, 130)), picture);
    Label& l = label(s, &dlg, name + "_Text", Vec2(0.5f, 0.33f), Vec2(0), Vec2(480, 50), line, 36);
    if (text) *text = label_ref(l);
    ObjRef dlg_ref = dlg.ref(), layer_ref = layer ? layer->ref() : ObjRef{};
    button(s, &dlg, "Close_" + name, Vec2(0.5f, 0), Vec2(0, 60), Vec2(240, 72), "button", "Collect")
        .on_click.add_listener([controller = b.ref(b.f.controller), dlg_ref, layer_ref] {
            set_shown(dlg_ref, false);
            set_shown(layer_ref, false);
            if (auto* c = controller.get()) c->restore_sound(1);
        });
    return dlg;
}

}  // namespace

void build_spinner_ui(MainSceneBuild& b) {
    Scene& s = b.s;
    // The spinner lives beside the panel, not on it: a turn and its prize go on when the panel
    // is closed mid-turn.
    SceneObject& owner = s.create("SpinnerManager");
    Spinner& spin = owner.add<Spinner>();
    Ref<Spinner> spin_ref = owner.get_ref<Spinner>();

    spin.panel = b.f.controller.spinner_panel;
    if (SceneObject* p = spin.panel.get()) {
        if (auto* r = p->get<UiRect>()) r->size = Vec2(760, 660);
        // The wheel's picture has the sector of each angle a at a degrees counter-clockwise from
        // its top, so resting at -a puts that sector under the pointer. It shows only the
        // wedges: the symbols are laid over it below.
        SceneObject& wheel = ui(s, p, "Circle", Vec2(0.5f), Vec2(0, 5), Vec2(340, 340));
        image(wheel, "spinner_wheel").raycast_target = false;
        spin.wheel = wheel.ref();
        // The symbols are the wheel's siblings, drawn over it; the spinner keeps each over its
        // sector and upright while the wheel turns.
        for (size_t k = 0; k < Spinner::kSectors.size(); ++k) {
            const char* symbol = Spinner::kSectors[k].symbol;
            SceneObject& o = ui(s, p, symbol, Vec2(0.5f), Vec2(0), Vec2(0));
            image(o, symbol).raycast_target = false;
            spin.symbols[k] = o.ref();
        }
        spin.place_symbols();
        SceneObject& pointer = ui(s, p, "WheelPointer", Vec2(0.5f), Vec2(0, 178), Vec2(60, 60));
        image(pointer, "spinner_pointer").raycast_target = false;

        Label& count = label(s, p, "spinCountText", Vec2(0.5f, 0), Vec2(0, 140), Vec2(420, 40),
                             spins_left_text(0), 28);
        spin.spins_label = label_ref(count);
        Button& turn =
            button(s, p, "TurnButton", Vec2(0.5f, 0), Vec2(0, 70), Vec2(260, 80), "button", "SPIN");
        turn.on_click.add_listener(call(spin_ref, &Spinner::turn));
        spin.turn_button = turn.object().get_ref<Button>();
        // One more spin for a rewarded video, beside the turn button.
        Button& free_spin = button(s, p, "BT_FreeSpin_Video", Vec2(0.5f, 0), Vec2(260, 70),
                                   Vec2(200, 72), "button", "+1 Spin");
        free_spin.on_click.add_listener(call(b.ref(b.f.ads), &AdRequests::request_free_spin));
        b.f.ads.free_spin_control = AdRequests::control_of(free_spin);
    }

    SceneObject* layer = b.f.dialogs.layer.get();
    spin.coin_dialog =
        prize_dialog(b, layer, "spinCoinWinPopUp", "You won coins!", "coin", "", &spin.coin_text)
            .ref();
    spin.key_dialog = prize_dialog(b, layer, "winKeyPopUp", "You won a key!", "key_full",
                                   "Three keys open the gifts", nullptr)
                          .ref();
    // No level-up opens while the key-won dialog is shown.
    b.f.levels.blocking_dialog = spin.key_dialog;
    spin.extra_spin_dialog = prize_dialog(b, layer, "extraSpinPopUp", "+1 Spin!",
                                          "wheel_extra_spin", "One more spin for you", nullptr)
                                 .ref();
    spin.speed_dialog =
        prize_dialog(b, layer, "speedPopUp", "Speed up!", "prize_speed", "", &spin.speed_text)
            .ref();
    spin.power_dialog =
        prize_dialog(b, layer, "energeyPopUp", "Power up!", "prize_power", "", &spin.power_text)
            .ref();

    // The unlock dialog is dealt with once it closes: the spinner may unlock again, and every
    // preview model it showed goes away.
    if (SceneObject* close = s.find("Close_newObjectUnlockPopUP"))
        if (auto* btn = close->get<Button>())
            btn->on_click.add_listener(call(spin_ref, &Spinner::reset_unlock));
}
