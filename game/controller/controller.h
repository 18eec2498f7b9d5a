#pragma once
// The game controller of the main scene: start-up (the first frame, in a fixed order), the
// refresh of what shows the record every 0.1 s, the back key and the settings controls. Every
// other part of the game is a feature of its own (game/*), which this only calls into.
#include <string>

#include "platform/audio/audio.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class AdRequests;
class CoinDisplay;
class GiftBoxes;
class Levels;
class Machine;
class Record;
class Shop;
class Slots;
class Sounds;
class Stats;

class GameController : public gh::Behaviour<GameController> {
  public:
    using ObjRef = gh::Ref<gh::SceneObject>;

    // Settings controls.
    gh::Ref<gh::Button> vibrate_button;
    gh::Ref<gh::Toggle> sound_toggle;
    std::string sound_on_sprite, sound_off_sprite, vibrate_on_sprite, vibrate_off_sprite;
    // The player's setup (setup.json): volumes heard while they move, the window, the UI.
    gh::Ref<gh::Slider> master_slider, music_slider, effects_slider, ui_scale_slider;
    gh::Ref<gh::Toggle> fullscreen_toggle, vsync_toggle, reduced_motion_toggle;
    // Cycles the language: the system's, then each the game offers; the label names the choice.
    gh::Ref<gh::Button> language_button;
    gh::Ref<gh::Label> language_label;
    // What a volume slider plays as it moves, on its bus.
    gh::ClipPtr effects_preview, music_preview;

    // The panels the back key closes, and the quit dialog it opens.
    ObjRef spinner_panel, settings_panel, store_panel, keys_panel, quit_dialog;
    ObjRef shop_button;  // not pressable while the machine runs

    GameController();
    GameController(const GameController&);
    ~GameController() override;

    void awake() override;
    void start() override;
    void update() override;

    // The back key: closes the top dialog, else the top panel, else asks to quit.
    void back();

    // The settings.
    void set_sound(bool on);
    void toggle_vibration();
    // 1: sound follows the toggle again (a closed panel lets the game be heard).
    void restore_sound(int value);
    // The player's setup: stored at once and applied to the sound and the display.
    void set_master_volume(float v);
    void set_music_volume(float v);
    void set_effects_volume(float v);
    void set_fullscreen(bool on);
    void set_vsync(bool on);
    void set_ui_scale(float scale);
    void set_reduced_motion(bool on);
    // "" follows the system's language; otherwise a code the game offers ("en", "de").
    void set_language(const std::string& code);
    // The next choice after the one stored, as the language button cycles.
    void next_language();
    // The stored choice: "" for the system's.
    std::string language_choice() const;
    // Builds the scene again from the start.
    void restart();
    // What shows the record: coin labels, the machine's looks, the keys, the panels' sounds.
    void refresh();

  private:
    void apply_setup();
    void bind_setup_controls();
    void show_setup();
    void preview(gh::AudioBus bus);
    template <class T>
    T* feature(gh::Ref<T>& cache);
    gh::Ref<Record> record_;
    gh::Ref<CoinDisplay> coins_;
    gh::Ref<Machine> machine_;
    gh::Ref<GiftBoxes> gifts_;
    gh::Ref<Sounds> sound_;
    gh::Ref<AdRequests> ads_;
    gh::VoiceId preview_voice_ = 0;
    double preview_at_ = -1;
    gh::AudioBus preview_bus_ = gh::AudioBus::Effects;
};
