// The game controller: creation, the first frame, each frame and the settings controls.
#include <algorithm>
#include <cmath>

#include "game/controller/controller.h"

#include "game/ads/ad_requests.h"
#include "game/base/find.h"
#include "game/controller/wire.h"
#include "game/dialogs/dialogs.h"
#include "game/gifts/gift_boxes.h"
#include "game/levels/levels.h"
#include "game/machine/machine.h"
#include "game/record/coin_display.h"
#include "game/record/record.h"
#include "game/shop/shop.h"
#include "game/slots/slots.h"
#include "game/sound/sound_manager.h"
#include "game/stats/stats.h"
#include "platform/audio/audio.h"
#include "platform/storage/setup_store.h"
#include "platform/ui/texts.h"

GameController::GameController() = default;
GameController::GameController(const GameController&) = default;
GameController::~GameController() = default;

// Goes through the cached handle and searches the scene again when the feature is absent or
// destroyed. It returns null when the scene has none, so each caller tests the result.
template <class T>
T* GameController::feature(gh::Ref<T>& cache) {
    return game::find(scene(), cache);
}

// The stored setup is applied here so that the volumes, language and display values are in place
// when start() copies them into the controls.
void GameController::awake() {
    apply_setup();
    if (auto* m = feature(machine_)) m->hide_crush_label();
    if (auto* l = game::find<Levels>(scene())) l->set_target();
}

// Loads the record, joins the controls to it and then brings the other features up to date.
// Without a record it stops at once: no listener is added and no repeating refresh begins.
void GameController::start() {
    Record* record = feature(record_);
    if (!record) return;
    // Must come first: the toggles, sprites and features below show what the record holds.
    record->load();

    if (sound_toggle) {
        // Set silently and before the listener is added, so showing the stored state does not
        // count as a change by the player.
        sound_toggle->set_is_on_without_notify(record->data.Sound);
        // Held weakly, so the toggle's listener does not keep the controller alive; once the
        // controller is gone the listener does nothing.
        std::weak_ptr<GameController> weak =
            std::static_pointer_cast<GameController>(shared_from_this());
        gh::Ref<gh::Toggle> toggle = sound_toggle;
        sound_toggle->on_value_changed.add_listener([weak, toggle](bool) {
            if (auto c = weak.lock(); c && toggle) c->set_sound(toggle->is_on());
        });
    }
    if (vibrate_button) {
        std::weak_ptr<GameController> weak =
            std::static_pointer_cast<GameController>(shared_from_this());
        vibrate_button->on_click.add_listener([weak] {
            if (auto c = weak.lock()) c->toggle_vibration();
        });
    }
    // Applies the sprite and the listener's volume through the same path as a click, which also
    // saves the record.
    set_sound(sound_toggle ? sound_toggle->is_on() : record->data.Sound);
    // The sprite is set directly because toggle_vibration() would flip the stored value.
    if (vibrate_button)
        if (auto* img = vibrate_button->target_graphic.get())
            img->sprite = record->data.vibrate ? vibrate_on_sprite : vibrate_off_sprite;

    bind_setup_controls();
    show_setup();

    // The record is read and the settings applied: the shop, the stats, the placeable objects.
    const gh::Scene& s = scene();
    if (auto* shop = game::find<Shop>(s)) {
        shop->show_objects();
        shop->show_machines();
    }
    if (auto* stats = game::find<Stats>(s)) stats->refresh();
    if (auto* slots = game::find<Slots>(s)) slots->refresh_placeable();
    if (auto* levels = game::find<Levels>(s)) levels->watch_blocking_dialog();
    if (auto* gifts = feature(gifts_)) gifts->settle_spent();

    // Called once by hand so that the balance, machine and keys are right before the repeating
    // call first fires.
    refresh();
    invoke_repeating([this] { refresh(); }, 1.0, 0.1, controller_wire::kRefreshCall);

    if (auto* m = feature(machine_)) m->show_current();
    if (auto* ads = feature(ads_)) ads->hide_banner();
    if (auto* slots = game::find<Slots>(s)) slots->place_first_object_soon();
}

void GameController::update() {
    auto& input = engine().input();
    if (input.key_down(controller_wire::kBackKey)) back();
    // The settings panel stays silent while it is open.
    if (shown(settings_panel)) gh::AudioListener::set_volume(engine(), 0);
    // A volume's sample (the music's is long) ends soon after the slider stops.
    if (preview_voice_ && engine().time().unscaled_time - preview_at_ > 0.8) {
        // Each accepted slider change renews preview_at_, so a drag keeps the sample going. If the
        // last change came at 10.0 seconds, the first frame after 10.8 stops it. The clock is
        // unscaled, so the game's time scale does not matter.
        gh::audio_backend(engine()).stop(preview_voice_);
        preview_voice_ = 0;
    }
    // F11 switches fullscreen too: the switch shows what the window does.
    if (auto* t = fullscreen_toggle.get())
        if (const auto* d = gh::DisplaySetup::find(engine()); d && t->is_on() != d->fullscreen)
            t->set_is_on_without_notify(d->fullscreen);
    if (shop_button)
        if (auto* b = shop_button->get<gh::Button>()) {
            // The shop cannot be opened while the machine runs; with no machine in the scene the
            // button stays usable.
            Machine* m = feature(machine_);
            b->interactable = !(m && m->running);
        }
}

// One press does one thing: each step that finds something to close, or must wait, returns before
// the next. Only when nothing is open does the quit dialog appear.
void GameController::back() {
    // The top dialog first: it closes as its own close control would close it.
    Dialogs* dialogs = game::find<Dialogs>(scene());
    if (dialogs && dialogs->back()) return;
    // The level-up waits for its answer: back neither closes it nor asks to quit under it.
    if (auto* levels = game::find<Levels>(scene()); levels && shown(levels->dialog)) return;
    // Then the panel drawn on top (the one built last among those shown).
    ObjRef* top = nullptr;
    size_t top_index = 0;
    // Later children are drawn over earlier ones, so the highest place among the siblings is on
    // top. With the store at 3 and the settings at 5, the settings close first. The comparison
    // means something only while the panels share a parent.
    for (ObjRef* panel : {&store_panel, &settings_panel, &spinner_panel, &keys_panel}) {
        if (!shown(*panel)) continue;
        size_t index = 0;
        if (const gh::SceneObject* parent = (*panel)->parent()) {
            const auto& kids = parent->children();
            for (size_t i = 0; i < kids.size(); ++i)
                if (kids[i].get() == panel->get()) index = i;
        }
        // On equal places the later panel in the list wins; a panel without a parent counts as
        // place 0.
        if (!top || index >= top_index) {
            top = panel;
            top_index = index;
        }
    }
    if (top) {
        set_shown(*top, false);
        // update() holds the volume at 0 while the settings are open, so closing a panel has to
        // put the player's choice back.
        restore_sound(1);
        return;
    }
    // Without the Dialogs feature the quit dialog is still shown, only directly.
    if (dialogs)
        dialogs->open(quit_dialog);
    else
        set_shown(quit_dialog, true);
    if (auto* ads = feature(ads_)) ads->show_banner();
}

// Brings the display in line with the record and the features. It runs from a timer as well as
// from start(), so a change of balance or keys shows up without a call from the place that made
// it.
void GameController::refresh() {
    Record* record = feature(record_);
    if (!record) return;
    if (auto* coins = feature(coins_)) coins->show_balance();
    if (auto* m = feature(machine_)) m->show_looks();
    if (auto* gifts = feature(gifts_)) gifts->show_keys();
    if (auto* sound = feature(sound_)) {
        // True for any of the four panels; the store and the spinner are also passed on their own.
        const bool panel = shown(spinner_panel) || shown(store_panel) || shown(keys_panel) ||
                           shown(settings_panel);
        sound->follow_panels(panel, shown(store_panel), shown(spinner_panel), record->data.Sound);
    }
}

// ---- settings ---------------------------------------------------------------------------------

void GameController::set_sound(bool on) {
    Record* record = feature(record_);
    if (!record) return;
    record->data.Sound = on;
    if (sound_toggle)
        if (auto* img = sound_toggle->target_graphic.get())
            img->sprite = on ? sound_on_sprite : sound_off_sprite;
    // This mutes at the listener and leaves the master and bus volumes alone, so the sliders keep
    // their values while sound is off.
    gh::AudioListener::set_volume(engine(), on ? 1.0f : 0.0f);
    record->save();
}

// The button holds no state of its own, unlike the sound toggle, so the record's value is flipped
// and the sprite follows it.
void GameController::toggle_vibration() {
    Record* record = feature(record_);
    if (!record) return;
    record->data.vibrate = !record->data.vibrate;
    if (vibrate_button)
        if (auto* img = vibrate_button->target_graphic.get())
            img->sprite = record->data.vibrate ? vibrate_on_sprite : vibrate_off_sprite;
    record->save();
}

// Only the value 1 does anything. The toggle, when there is one, has precedence over the record,
// and the result goes through set_sound(), so it is saved again.
void GameController::restore_sound(int value) {
    Record* record = feature(record_);
    if (value == 1 && record) set_sound(sound_toggle ? sound_toggle->is_on() : record->data.Sound);
}

void GameController::restart() {
    engine().load_scene(scene().name());
}

// ---- the player's setup -----------------------------------------------------------------------

namespace {

// A stored number in range, or `fallback` when the setup has none (a whole number counts).
float stored_number(const gh::SetupStore* setup, const char* key, float fallback, float lo,
                    float hi) {
    if (!setup || !setup->has(key)) return fallback;
    const auto& v = setup->all().at(key);
    if (!v.is_number()) return fallback;
    const double d = v.get<double>();
    // Only NaN differs from itself, and a clamp would let it through, so it is tested first. In a
    // range of 0 to 1 a stored 1.7 becomes 1.
    return d == d ? std::clamp(float(d), lo, hi) : fallback;
}

// The setters store 1 or 0, but any number other than 0 counts as on. A value that is not a number
// gives the fallback.
bool stored_switch(const gh::SetupStore* setup, const char* key, bool fallback) {
    if (!setup || !setup->has(key) || !setup->all().at(key).is_number()) return fallback;
    return setup->get_int(key) != 0;
}

}  // namespace

// Works without a store too: full volumes, the system's language, normal scale, motion and vsync
// on, and a window rather than fullscreen.
void GameController::apply_setup() {
    const auto* setup = engine().service<gh::SetupStore>();
    using namespace controller_wire;
    auto& audio = gh::audio_backend(engine());
    audio.set_master_volume(stored_number(setup, kMasterVolumeKey, 1, 0, 1));
    audio.set_bus_volume(gh::AudioBus::Music, stored_number(setup, kMusicVolumeKey, 1, 0, 1));
    const float effects = stored_number(setup, kEffectsVolumeKey, 1, 0, 1);
    audio.set_bus_volume(gh::AudioBus::Effects, effects);
    audio.set_bus_volume(gh::AudioBus::Loops, effects);  // the machine's hum is an effect too
    const std::string language = language_choice();
    gh::Texts::of(engine()).use(language.empty() ? gh::system_language() : language);
    // The window face makes the display's setup when it opens the window (the command line's
    // --fullscreen over the stored switch); headless, it is made here once.
    if (gh::DisplaySetup::find(engine())) return;
    // Once this exists, a later awake() returns above and leaves the display values as the setters
    // last put them.
    auto& d = gh::DisplaySetup::of(engine());
    d.ui_scale = stored_number(setup, kUiScaleKey, 1, gh::DisplaySetup::kMinUiScale,
                               gh::DisplaySetup::kMaxUiScale);
    d.reduced_motion = stored_switch(setup, kReducedMotionKey, false);
    d.fullscreen = stored_switch(setup, kFullscreenKey, false);
    d.vsync = stored_switch(setup, kVsyncKey, true);
}

void GameController::bind_setup_controls() {
    std::weak_ptr<GameController> weak =
        std::static_pointer_cast<GameController>(shared_from_this());
    // A control the scene does not have is skipped. The listener copies `weak` and the method
    // pointer, so it does not depend on this function's locals after it returns.
    auto on_slider = [&](gh::Ref<gh::Slider>& slider, void (GameController::*set)(float)) {
        if (auto* sl = slider.get())
            sl->on_value_changed.add_listener([weak, set](float v) {
                if (auto c = weak.lock()) (c.get()->*set)(v);
            });
    };
    on_slider(master_slider, &GameController::set_master_volume);
    on_slider(music_slider, &GameController::set_music_volume);
    on_slider(effects_slider, &GameController::set_effects_volume);
    on_slider(ui_scale_slider, &GameController::set_ui_scale);
    auto on_toggle = [&](gh::Ref<gh::Toggle>& toggle, void (GameController::*set)(bool)) {
        if (auto* t = toggle.get())
            t->on_value_changed.add_listener([weak, set](bool on) {
                if (auto c = weak.lock()) (c.get()->*set)(on);
            });
    };
    on_toggle(fullscreen_toggle, &GameController::set_fullscreen);
    on_toggle(vsync_toggle, &GameController::set_vsync);
    on_toggle(reduced_motion_toggle, &GameController::set_reduced_motion);
    if (auto* b = language_button.get())
        b->on_click.add_listener([weak] {
            if (auto c = weak.lock()) c->next_language();
        });
}

// Shows the values in force, not the stored ones, and sets them without notifying. Otherwise each
// control would call its setter, which would write to the store and start a sample.
void GameController::show_setup() {
    const auto& audio = gh::audio_backend(engine());
    const auto& d = gh::DisplaySetup::of(engine());
    if (auto* s = master_slider.get()) s->set_value_without_notify(audio.master_volume());
    if (auto* s = music_slider.get())
        s->set_value_without_notify(audio.bus_volume(gh::AudioBus::Music));
    if (auto* s = effects_slider.get())
        s->set_value_without_notify(audio.bus_volume(gh::AudioBus::Effects));
    if (auto* s = ui_scale_slider.get()) s->set_value_without_notify(d.ui_scale);
    if (auto* t = fullscreen_toggle.get()) t->set_is_on_without_notify(d.fullscreen);
    if (auto* t = vsync_toggle.get()) t->set_is_on_without_notify(d.vsync);
    if (auto* t = reduced_motion_toggle.get()) t->set_is_on_without_notify(d.reduced_motion);
    if (auto* l = language_label.get()) {
        const std::string choice = language_choice();
        // The caption for following the system stands unless the choice matches one of the
        // languages.
        l->text = controller_wire::kLanguageSystemCaption;
        for (const auto& lang : gh::Texts::languages())
            if (choice == lang.code)
                l->text = controller_wire::kLanguageCaptionPrefix + std::string(lang.name);
    }
}

void GameController::preview(gh::AudioBus bus) {
    // Heard only when the player has sound on, and not more often than a drag can follow.
    Record* record = feature(record_);
    if (!record || !record->data.Sound) return;
    const gh::ClipPtr& clip = bus == gh::AudioBus::Music ? music_preview : effects_preview;
    // Without a clip for this bus nothing starts and a sample already playing is left to run out.
    if (!clip) return;
    const double now = engine().time().unscaled_time;
    auto& audio = gh::audio_backend(engine());
    // Renewed before the return below, so a change during a playing sample also puts off its stop
    // in update().
    preview_at_ = now;
    // A sample still playing goes on, at the new volume; a sample of the other bus ends.
    if (preview_voice_ && audio.is_playing(preview_voice_, now) && preview_bus_ == bus) return;
    if (preview_voice_) audio.stop(preview_voice_);
    // Played at full volume on the chosen bus, so what is heard reflects that bus's own setting.
    preview_voice_ = audio.play_preview(clip, 1, now, bus);
    preview_bus_ = bus;
}

// Takes effect at once, then stores the value read back from the audio, so the store holds what is
// really in force. The master has no sample of its own and uses the effects one.
void GameController::set_master_volume(float v) {
    auto& audio = gh::audio_backend(engine());
    audio.set_master_volume(v);
    if (auto* setup = engine().service<gh::SetupStore>())
        setup->set_float(controller_wire::kMasterVolumeKey, audio.master_volume());
    preview(gh::AudioBus::Effects);
}

void GameController::set_music_volume(float v) {
    auto& audio = gh::audio_backend(engine());
    audio.set_bus_volume(gh::AudioBus::Music, v);
    if (auto* setup = engine().service<gh::SetupStore>())
        setup->set_float(controller_wire::kMusicVolumeKey, audio.bus_volume(gh::AudioBus::Music));
    preview(gh::AudioBus::Music);
}

// The machine's loops follow the same slider. One key is enough, because apply_setup() gives its
// value to both buses.
void GameController::set_effects_volume(float v) {
    auto& audio = gh::audio_backend(engine());
    audio.set_bus_volume(gh::AudioBus::Effects, v);
    audio.set_bus_volume(gh::AudioBus::Loops, v);
    if (auto* setup = engine().service<gh::SetupStore>())
        setup->set_float(controller_wire::kEffectsVolumeKey,
                         audio.bus_volume(gh::AudioBus::Effects));
    preview(gh::AudioBus::Effects);
}

// update() sets the switch from this field every frame, so the field has to change here or the
// switch would jump back.
void GameController::set_fullscreen(bool on) {
    gh::DisplaySetup::of(engine()).fullscreen = on;
    if (auto* setup = engine().service<gh::SetupStore>())
        setup->set_int(controller_wire::kFullscreenKey, on ? 1 : 0);
}

void GameController::set_vsync(bool on) {
    gh::DisplaySetup::of(engine()).vsync = on;
    if (auto* setup = engine().service<gh::SetupStore>())
        setup->set_int(controller_wire::kVsyncKey, on ? 1 : 0);
}

void GameController::set_ui_scale(float scale) {
    // In twentieths, so a drag lands on a value the keyboard can reach again.
    const float s = std::clamp(std::round(scale * 20) / 20, gh::DisplaySetup::kMinUiScale,
                               gh::DisplaySetup::kMaxUiScale);
    // The value is rounded first and then held to the limits: 1.13 times 20 is 22.6, rounds to 23
    // and gives 1.15.
    gh::DisplaySetup::of(engine()).ui_scale = s;
    if (auto* setup = engine().service<gh::SetupStore>())
        setup->set_float(controller_wire::kUiScaleKey, s);
}

void GameController::set_reduced_motion(bool on) {
    gh::DisplaySetup::of(engine()).reduced_motion = on;
    if (auto* setup = engine().service<gh::SetupStore>())
        setup->set_int(controller_wire::kReducedMotionKey, on ? 1 : 0);
}

// An empty result means following the system's language. Checking the code against the list keeps
// an unknown stored one from reaching the texts or the caption.
std::string GameController::language_choice() const {
    const auto* setup = engine().service<gh::SetupStore>();
    const std::string code = setup ? setup->get_string(controller_wire::kLanguageKey) : "";
    for (const auto& lang : gh::Texts::languages())
        if (code == lang.code) return code;
    return "";  // none stored, or one this game does not offer
}

// An empty code is stored as it is and stands for the system's language. show_setup() comes last
// so that the caption shows the new choice.
void GameController::set_language(const std::string& code) {
    if (auto* setup = engine().service<gh::SetupStore>())
        setup->set_string(controller_wire::kLanguageKey, code);
    gh::Texts::of(engine()).use(code.empty() ? gh::system_language() : code);
    show_setup();
}

// Steps through the languages and then back to the system's. With three of them the round is
// system, first, second, third, system.
void GameController::next_language() {
    const auto& langs = gh::Texts::languages();
    const std::string now = language_choice();
    // The answer when the system's language is in use, as the empty code matches no entry below.
    // The list must not be empty.
    std::string next = langs.front().code;
    for (size_t i = 0; i < langs.size(); ++i)
        if (now == langs[i].code) next = i + 1 < langs.size() ? langs[i + 1].code : "";
    set_language(next);
}
