#pragma once
// The builders of the main scene, one per part of it. `build_main_scene` runs them in a fixed
// order: the order objects are made in is the order their components wake, start and update.
#include "game/ads/ad_requests.h"
#include "game/base/find.h"
#include "game/controller/controller.h"
#include "game/dialogs/dialogs.h"
#include "game/dragging/drops.h"
#include "game/gifts/gift_boxes.h"
#include "game/levels/levels.h"
#include "game/machine/machine.h"
#include "game/record/coin_display.h"
#include "game/record/record.h"
#include "game/shop/shop.h"
#include "game/slots/slots.h"
#include "game/sound/vibration.h"
#include "game/stats/stats.h"
#include "game/unlocks/unlocks.h"
#include "platform/engine/engine.h"
#include "scenes/content.h"

// The machine is laid out around z 2.4 and then moved towards the table by this much.
inline constexpr float kMachineShift = -0.75f;
// Where the 3D world sits on x (see build_camera).
inline constexpr float kWorldX = 3.0f;

// The features of the scene, all on the controller's object, which the builders fill in.
struct Features {
    Record& record;
    CoinDisplay& coins;
    Dialogs& dialogs;
    Vibration& vibration;
    AdRequests& ads;
    Drops& drops;
    Slots& slots;
    Unlocks& unlocks;
    Shop& shop;
    Stats& stats;
    Levels& levels;
    GiftBoxes& gifts;
    GameController& controller;
    Machine& machine;
};

struct MainSceneBuild {
    gh::Scene& s;
    const Content& content;
    Features& f;
    gh::SceneObject& world;  // parent of the 3D scene
    template <class T>
    static gh::Ref<T> ref(T& feature) {
        return feature.object().template get_ref<T>();
    }
};

void build_services(MainSceneBuild& b);   // ads, links and sharing, outside services' start-up
void build_table(MainSceneBuild& b);      // table, slots, floor and ground
void build_machine(MainSceneBuild& b);    // drop zone, triggers, slice root, body, rollers, knives
void build_templates(MainSceneBuild& b);  // effects, the object templates and their thumbnails
void build_sound(MainSceneBuild& b);      // Sounds with its sources and clips
void build_ui(MainSceneBuild& b);         // HUD, upgrade panel, panels and dialogs
void build_daily(MainSceneBuild& b);      // DailyReward and the daily reward popup (after the UI)
void build_narrow_layout(MainSceneBuild& b);  // the HUD on portrait screens (after all the UI)

// The raw image texture of catalogue object `i`'s thumbnail, made by build_templates.
std::string thumbnail_name(size_t i);
// Thumbnails are drawn at this many pixels square; the UI scales them to its cards.
inline constexpr int kThumbnailSize = 128;

// Parts of the UI with builders of their own, called by build_ui.
void build_level_badge(MainSceneBuild& b, gh::SceneObject* canvas);  // the level label on the HUD
void build_level_ui(MainSceneBuild& b, gh::SceneObject* layer);      // the level-up dialog
void build_unlock_ui(MainSceneBuild& b, gh::SceneObject* layer);     // new-object dialog, previews
void build_drag_hint(MainSceneBuild& b, gh::SceneObject* canvas);    // the first drag's hand
void build_shop_ui(MainSceneBuild& b, gh::SceneObject& store);       // entries, stats, header
void build_shop_dialogs(MainSceneBuild& b, gh::SceneObject* layer);  // the two buy dialogs

// The rewards' panels, filled in after build_ui has made the panels and the dialog layer.
void build_keys_ui(MainSceneBuild& b);     // the gift boxes on the keys panel
void build_spinner_ui(MainSceneBuild& b);  // Spinner, the wheel and its prize dialogs
// The settings panel (under the canvas) and the quit dialog (in the dialog layer), built by
// build_ui in their places among the other panels (scenes/ui_settings.cpp).
void build_settings_panel(MainSceneBuild& b, gh::SceneObject* canvas);
void build_quit_dialog(MainSceneBuild& b, gh::SceneObject* layer);
