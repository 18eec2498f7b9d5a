// The game controller: creation, the first frame, each frame and the settings controls.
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

GameController::GameController() = default;
GameController::GameController(const GameController&) = default;
GameController::~GameController() = default;

template <class T>
T* GameController::feature(gh::Ref<T>& cache) {
    return game::find(scene(), cache);
}

void GameController::awake() {
    if (auto* m = feature(machine_)) m->hide_crush_label();
    if (auto* l = game::find<Levels>(scene())) l->set_target();
}

void GameController::start() {
    Record* record = feature(record_);
    if (!record) return;
    record->load();

    if (sound_toggle) {
        sound_toggle->set_is_on_without_notify(record->data.Sound);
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
    set_sound(sound_toggle ? sound_toggle->is_on() : record->data.Sound);
    if (vibrate_button)
        if (auto* img = vibrate_button->target_graphic.get())
            img->sprite = record->data.vibrate ? vibrate_on_sprite : vibrate_off_sprite;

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
    if (shop_button)
        if (auto* b = shop_button->get<gh::Button>()) {
            Machine* m = feature(machine_);
            b->interactable = !(m && m->running);
        }
}

void GameController::back() {
    // The top dialog first: it closes as its own close control would close it.
    Dialogs* dialogs = game::find<Dialogs>(scene());
    if (dialogs && dialogs->back()) return;
    // The level-up waits for its answer: back neither closes it nor asks to quit under it.
    if (auto* levels = game::find<Levels>(scene()); levels && shown(levels->dialog)) return;
    // Then the panel drawn on top (the one built last among those shown).
    ObjRef* top = nullptr;
    size_t top_index = 0;
    for (ObjRef* panel : {&store_panel, &settings_panel, &spinner_panel, &keys_panel}) {
        if (!shown(*panel)) continue;
        size_t index = 0;
        if (const gh::SceneObject* parent = (*panel)->parent()) {
            const auto& kids = parent->children();
            for (size_t i = 0; i < kids.size(); ++i)
                if (kids[i].get() == panel->get()) index = i;
        }
        if (!top || index >= top_index) {
            top = panel;
            top_index = index;
        }
    }
    if (top) {
        set_shown(*top, false);
        restore_sound(1);
        return;
    }
    if (dialogs)
        dialogs->open(quit_dialog);
    else
        set_shown(quit_dialog, true);
    if (auto* ads = feature(ads_)) ads->show_banner();
}

void GameController::refresh() {
    Record* record = feature(record_);
    if (!record) return;
    if (auto* coins = feature(coins_)) coins->show_balance();
    if (auto* m = feature(machine_)) m->show_looks();
    if (auto* gifts = feature(gifts_)) gifts->show_keys();
    if (auto* sound = feature(sound_)) {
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
    gh::AudioListener::set_volume(engine(), on ? 1.0f : 0.0f);
    record->save();
}

void GameController::toggle_vibration() {
    Record* record = feature(record_);
    if (!record) return;
    record->data.vibrate = !record->data.vibrate;
    if (vibrate_button)
        if (auto* img = vibrate_button->target_graphic.get())
            img->sprite = record->data.vibrate ? vibrate_on_sprite : vibrate_off_sprite;
    record->save();
}

void GameController::restore_sound(int value) {
    Record* record = feature(record_);
    if (value == 1 && record) set_sound(sound_toggle ? sound_toggle->is_on() : record->data.Sound);
}

void GameController::restart() {
    engine().load_scene(scene().name());
}
