// The settings panel and the quit dialog: the sound and vibration switches, and the ways out of
// the game (rate, share, more games, quit) that both offer.
#include "game/controller/wire.h"
#include "game/links/rate_share.h"
#include "platform/audio/audio.h"
#include "platform/render/render.h"
#include "scenes/build_kit.h"
#include "scenes/builders.h"
#include "scenes/content.h"

using namespace gh;
using namespace scene_kit;

namespace {

using ObjRef = Ref<SceneObject>;

const Color kLinkBlue = parse_color("#0a84ff");
const Color kQuitRed = parse_color("#ff453a");
const Color kCaption = parse_color("#c7cbd6");

// The link object is looked up by name while the UI is being built, so RateUS_Share has to be in
// the scene by then. If it is not found, the buttons bound to the result keep an empty reference.
Ref<LinksAndQuit> links_of(MainSceneBuild& b) {
    SceneObject* o = b.s.find("RateUS_Share");
    return o ? o->get_ref<LinksAndQuit>() : Ref<LinksAndQuit>{};
}

// A wide coloured button with its caption.
Button& wide(Scene& s, SceneObject* parent, const std::string& name, Vec2 anchor, Vec2 offset,
             Vec2 size, const std::string& caption, Color c) {
    Button& b = button(s, parent, name, anchor, offset, size, "wide_button", caption);
    if (auto* img = b.target_graphic.get()) img->color = c;
    return b;
}

// Rate, share and more games in one row across `parent`, `y` above its bottom edge.
void link_row(MainSceneBuild& b, SceneObject* parent, float y) {
    // The settings panel and the quit dialog both call this, so the same three button names turn
    // up under two parents. Search below the right parent when one of these buttons is needed.
    const Ref<LinksAndQuit> links = links_of(b);
    struct Link {
        const char* name;
        const char* caption;
        void (LinksAndQuit::*op)();
    };
    const Link row[] = {{"User_RateUS_Click", "Rate Us", &LinksAndQuit::rate},
                        {"User_Share_TextURL", "Share", &LinksAndQuit::share},
                        {"User_MoreGame_Click", "More Games", &LinksAndQuit::more_games}};
    // The offsets come out at -200, 0 and 200 with buttons 180 wide: gaps of 20 and a row 580
    // across. The parent has to be wider than that, as the 640 of the quit dialog is.
    for (int i = 0; i < 3; ++i)
        wide(b.s, parent, row[i].name, Vec2(0.5f, 0), Vec2(-200 + 200 * i, y), Vec2(180, 72),
             row[i].caption, kLinkBlue)
            .on_click.add_listener(call(links, row[i].op));
}

// A picture switch with its name under it.
SceneObject& switch_with_caption(Scene& s, SceneObject* parent, const std::string& name, float x,
                                 const std::string& sprite, const std::string& caption) {
    // The picture gets no control here: the caller adds a Toggle or a Button. The caption is a
    // sibling, so hiding the returned object would leave its text on screen.
    SceneObject& o = ui(s, parent, name, Vec2(0.5f, 1), Vec2(x, -150), Vec2(120, 120));
    image(o, sprite);
    Label& l = label(s, parent, name + "_Caption", Vec2(0.5f, 1), Vec2(x, -232), Vec2(200, 36),
                     caption, 24);
    l.color = kCaption;
    return o;
}

const Color kTrack = parse_color("#3a3f4b");
const Color kOnGreen = parse_color("#30d158");

// A caption on the left of a setting's control, in a row `y` below the panel's top.
void row_caption(Scene& s, SceneObject* parent, const std::string& name, float x, float y, float w,
                 const std::string& text) {
    Label& l =
        label(s, parent, name + "_Caption", Vec2(0.5f, 1), Vec2(x, y), Vec2(w, 40), text, 24);
    l.alignment = TextAlign::Left;
    l.color = kCaption;
}

// A track with its fill and handle; the value is set by the controller from the setup.
Ref<Slider> slider(Scene& s, SceneObject* parent, const std::string& name, Vec2 at, float w,
                   float lo, float hi, float step) {
    // The Slider sits on the track, with the fill and the handle as children; the handle is
    // created after the fill so that it is drawn over it. Both children turn raycast_target off,
    // so a press on them reaches the track, which is the slider's target graphic.
    SceneObject& track = ui(s, parent, name, Vec2(0.5f, 1), at, Vec2(w, 20));
    image(track, "wide_button", kTrack);
    SceneObject& fill = ui(s, &track, name + "_Fill", Vec2(0.5f), Vec2(0), Vec2(0));
    fill.get<UiRect>()->fill_parent();
    Image& fill_img = image(fill, "wide_button", kLinkBlue);
    fill_img.fill = ImageFill::Horizontal;
    fill_img.raycast_target = false;
    SceneObject& handle = ui(s, &track, name + "_Handle", Vec2(0, 0.5f), Vec2(0), Vec2(28, 44));
    image(handle, "wide_button", Color(0.95f, 0.96f, 1, 1)).raycast_target = false;
    Slider& sl = track.add<Slider>();
    sl.target_graphic = track.get_ref<Image>();
    sl.fill = fill.get_ref<Image>();
    sl.handle = handle.get_ref<UiRect>();
    sl.min_value = lo;
    sl.max_value = hi;
    sl.step = step;
    return track.get_ref<Slider>();
}

// An on/off switch: gray when off, green when on.
Ref<Toggle> on_off(Scene& s, SceneObject* parent, const std::string& name, Vec2 at) {
    SceneObject& o = ui(s, parent, name, Vec2(0.5f, 1), at, Vec2(88, 44));
    image(o, "wide_button", kTrack);
    SceneObject& on = ui(s, &o, name + "_On", Vec2(0.5f), Vec2(0), Vec2(0));
    on.get<UiRect>()->fill_parent(4);
    image(on, "wide_button", kOnGreen).raycast_target = false;
    Toggle& t = o.add<Toggle>();
    t.target_graphic = o.get_ref<Image>();
    t.graphic = on.get_ref<Image>();
    return o.get_ref<Toggle>();
}

// Takes the first length the content lists for the clip. A name that is unknown, or known with an
// empty list, gets `fallback`: without lengths for "add", the effects preview is given 0.35.
ClipPtr preview_clip(const Content& content, const std::string& name, double fallback) {
    auto it = content.clip_lengths.find(name);
    const double len =
        it != content.clip_lengths.end() && !it->second.empty() ? it->second[0] : fallback;
    return std::make_shared<AudioClip>(AudioClip{name, len});
}

}  // namespace

// Builds the controls and hands the controller references to them through its fields. Only the
// close button, the link row and the opening button get listeners here; the switches, sliders and
// language button get none, so a new setting needs a field in the controller as well as a row
// below.
void build_settings_panel(MainSceneBuild& b, SceneObject* canvas) {
    Scene& s = b.s;
    GameController& ctl = b.f.controller;
    const Vec2 size(960, 660);
    SceneObject& p = panel(s, canvas, "settingPopUp", size);
    p.get<Image>()->backdrop = kPanelBackdrop;
    ctl.settings_panel = p.ref();
    label(s, &p, "settingPopUp_Title", Vec2(0.5f, 1), Vec2(0, -48), Vec2(size.x - 160, 56),
          "Settings", 40);
    const ObjRef panel_ref = p.ref();
    button(s, &p, "Close_settingPopUp", Vec2(1, 1), Vec2(-44, -44), Vec2(64, 64), "close", "X")
        .on_click.add_listener([controller = b.ref(ctl), panel_ref] {
            // This runs after the builder has returned, so the listener holds references it can
            // test instead of `ctl` and `p` themselves.
            set_shown(panel_ref, false);
            if (auto* c = controller.get()) c->restore_sound(1);  // the panel kept the game silent
        });

    SceneObject& music = switch_with_caption(s, &p, "musicSoundBt", -120, "music_on", "Sound");
    // Unlike the switches made by on_off, this Toggle gets no `graphic` to show and hide: its two
    // states are two pictures, whose names go to the controller. Vibration is a plain Button with
    // the same pair of names.
    auto& toggle = music.add<Toggle>();
    toggle.target_graphic = music.get_ref<Image>();
    ctl.sound_toggle = music.get_ref<Toggle>();
    ctl.sound_on_sprite = "music_on";
    ctl.sound_off_sprite = "music_off";
    SceneObject& vib = switch_with_caption(s, &p, "Vibrate", 120, "vibrate_on", "Vibration");
    auto& vib_button = vib.add<Button>();
    vib_button.target_graphic = vib.get_ref<Image>();
    ctl.vibrate_button = vib.get_ref<Button>();
    ctl.vibrate_on_sprite = "vibrate_on";
    ctl.vibrate_off_sprite = "vibrate_off";

    // The player's setup: volumes on the left, the display on the right.
    struct SliderRow {
        const char* name;
        const char* caption;
        Ref<Slider>* into;
        float lo, hi, step;
    };
    const SliderRow sliders[] = {
        {"MasterVolume", "Volume", &ctl.master_slider, 0, 1, 0.1f},
        {"MusicVolume", "Music", &ctl.music_slider, 0, 1, 0.1f},
        {"EffectsVolume", "Effects", &ctl.effects_slider, 0, 1, 0.1f},
        {"UiScale", "UI scale", &ctl.ui_scale_slider, DisplaySetup::kMinUiScale,
         DisplaySetup::kMaxUiScale, 0.05f},
    };
    float y = -300;
    for (const SliderRow& r : sliders) {
        row_caption(s, &p, r.name, -340, y, 170, r.caption);
        *r.into = slider(s, &p, r.name, Vec2(-110, y), 250, r.lo, r.hi, r.step);
        y -= 66;
    }
    struct SwitchRow {
        const char* name;
        const char* caption;
        Ref<Toggle>* into;
    };
    const SwitchRow switches[] = {
        {"Fullscreen", "Fullscreen", &ctl.fullscreen_toggle},
        {"VSync", "VSync", &ctl.vsync_toggle},
        {"ReducedMotion", "Reduced motion", &ctl.reduced_motion_toggle},
    };
    // Starting again at -300 lines the switches up with the sliders. Three switches take -300,
    // -366 and -432, which leaves y at -498 for the language button, level with the fourth slider.
    // A fourth switch would push that button down a row, towards the links.
    y = -300;
    for (const SwitchRow& r : switches) {
        row_caption(s, &p, r.name, 190, y, 260, r.caption);
        *r.into = on_off(s, &p, r.name, Vec2(380, y));
        y -= 66;
    }
    // The language under the switches, across their column; a click takes the next one.
    Button& language = wide(s, &p, "Language", Vec2(0.5f, 1), Vec2(242, y), Vec2(364, 52),
                            controller_wire::kLanguageSystemCaption, kTrack);
    ctl.language_button = language.object().get_ref<Button>();
    // The caption is found by its object name, so renaming the button means changing this string
    // too; otherwise the controller's language label is not set here.
    if (SceneObject* caption = language.object().find_child("Language_Text"))
        ctl.language_label = caption->get_ref<Label>();
    ctl.effects_preview = preview_clip(b.content, "add", 0.35);
    ctl.music_preview = preview_clip(b.content, "music", 30);

    link_row(b, &p, 56);

    // The opening button is not made here. It has to be in the scene before this runs, or nothing
    // is connected to it.
    if (SceneObject* open = s.find("Open_settingPopUp"))
        if (auto* btn = open->get<Button>())
            btn->on_click.add_listener([panel_ref] { set_shown(panel_ref, true); });
}

void build_quit_dialog(MainSceneBuild& b, SceneObject* layer) {
    Scene& s = b.s;
    const Vec2 size(640, 400);
    SceneObject& q = panel(s, layer, "quitPopUp", size);
    b.f.controller.quit_dialog = q.ref();
    label(s, &q, "quitPopUp_Title", Vec2(0.5f, 1), Vec2(0, -48), Vec2(size.x - 80, 56), "Quit", 40);
    label(s, &q, "QuitText", Vec2(0.5f, 1), Vec2(0, -112), Vec2(size.x - 80, 44),
          "Leave the shredder?", 30)
        .color = kCaption;
    // At 180 the links, 72 high, span 144 to 216 above the bottom edge. Stay and Quit, 76 high at
    // 62, end at 100, so the two rows stay apart.
    link_row(b, &q, 180);

    const ObjRef dialog = q.ref(), layer_ref = layer->ref();
    // Staying is the game's usual green button; quitting is red.
    button(s, &q, "Close_quitPopUp", Vec2(0.5f, 0), Vec2(-110, 62), Vec2(200, 76), "button", "Stay")
        .on_click.add_listener(
            [controller = b.ref(b.f.controller), ads = b.ref(b.f.ads), dialog, layer_ref] {
                // The dialog and its layer are hidden separately. With the layer alone hidden,
                // this dialog would still be switched on and would come back with the next dialog
                // that shows the layer.
                set_shown(dialog, false);
                set_shown(layer_ref, false);
                if (auto* c = controller.get()) {
                    c->restore_sound(1);
                    if (auto* a = ads.get()) a->hide_banner();  // the banner came with the dialog
                }
            });
    wide(s, &q, "QuitApp", Vec2(0.5f, 0), Vec2(110, 62), Vec2(200, 76), "Quit", kQuitRed)
        .on_click.add_listener(call(links_of(b), &LinksAndQuit::quit));
}
