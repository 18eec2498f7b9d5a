// The game controller: creation, first frame, each frame, save data and the settings controls.
#include "core/game_manager.h"

#include <stdexcept>

#include "core/save_file.h"
#include "platform/audio/audio.h"
#include "platform/device/toast.h"
#include "platform/storage/prefs.h"
#include "platform/storage/storage.h"

GameManager* GameManager::Instance = nullptr;
const char* const GameManager::dataFile = "data.json";
const char* const GameManager::kSaveFailedToast =
    "Your progress could not be saved! Trying again at the next change.";

GameManager::GameManager() {
    register_sequence("showInsAds", &GameManager::showInsAds);
}
GameManager::GameManager(const GameManager&) = default;

GameManager::~GameManager() {
    if (Instance == this) Instance = nullptr;
}

gh::Prefs& prefs_of(gh::Engine& e) {
    auto* p = e.service<gh::Prefs>();
    if (!p) throw std::logic_error("no preference store: the program sets one up before the scene");
    return *p;
}

gh::Prefs& GameManager::prefs() const {
    return prefs_of(engine());
}

// The steps run from a copy, so a step that adds steps to its own moment neither moves the list
// under the running call nor runs the new ones before that moment comes again.
void GameManager::run(const std::vector<ControllerHooks::Step>& steps) {
    for (const auto& step : std::vector(steps))
        step(*this);
}

void GameManager::run(const std::vector<ControllerHooks::Switch>& steps, bool on) {
    for (const auto& step : std::vector(steps))
        step(*this, on);
}

SaveFile& GameManager::save_file() {
    if (!save_file_) {
        auto* storage = engine().service<gh::Storage>();
        if (!storage) throw std::logic_error("no data folder: the program sets one up");
        save_file_ = std::make_shared<SaveFile>(
            *storage, [this](std::string_view line) { engine().log().write(line); },
            &prefs().files());
    }
    return *save_file_;
}

void GameManager::awake() {
    // A reloaded scene makes a new controller; the old one is gone by then.
    if (!Instance || !Instance->owner() || Instance->destroyed()) Instance = this;
    // The desktop has no screen sleep time-out to lift; the window face inhibits the screensaver.
    set_shown(CurshCoinShowUi, false);
    run(hooks.created);
}

void GameManager::start() {
    // First-run gate, then the save file.
    data = GameData{};
    path = save_file().path();
    first_run_ = false;
    if (prefs().get_int("FirstTime_New1") == 0) {
        prefs().set_int("FirstTime_New1", 100);
        // Lost or broken preferences are no reason to start over: a save on disk is progress.
        if (save_file().has_progress()) {
            engine().log().write(
                "No first-run mark in the preferences, but a save is there: "
                "keeping it");
        } else {
            first_run_ = true;
            SetDefaultCarSpecification();
        }
    }
    ReadJsonData();

    if (musicSoundBt) {
        musicSoundBt->set_is_on_without_notify(data.Sound);
        auto self = std::static_pointer_cast<GameManager>(shared_from_this());
        std::weak_ptr<GameManager> weak = self;
        gh::Ref<gh::Toggle> toggle = musicSoundBt;
        musicSoundBt->on_value_changed.add_listener([weak, toggle](bool) {
            if (auto gm = weak.lock(); gm && toggle) gm->musicSoundListener(toggle->is_on());
        });
    }
    if (Vibrate) {
        std::weak_ptr<GameManager> weak = std::static_pointer_cast<GameManager>(shared_from_this());
        Vibrate->on_click.add_listener([weak] {
            if (auto gm = weak.lock()) gm->vibrateListener();
        });
    }
    musicSoundListener(musicSoundBt ? musicSoundBt->is_on() : data.Sound);
    if (Vibrate)
        if (auto* img = Vibrate->target_graphic.get())
            img->sprite = data.vibrate ? VibrateOn : vibrateOff;

    run(hooks.record_ready);

    CoinsUpdate();
    invoke_repeating([this] { CoinsUpdate(); }, 1.0, 0.1, "CoinsUpdate");

    machine_id = data.currentShredMachine;
    show_machine_entry(machine_id);
    run(hooks.machine_shown);
    BT_HideBanner_ADS();
    run(hooks.first_frame_done);
}

void GameManager::update() {
    auto& input = engine().input();
    if (input.key_down("escape")) {
        if (!shown(Spinner) && !shown(settingPopUp) && !shown(storePopUp) && !shown(keysPopUp)) {
            set_shown(popUpRoot, true);
            set_shown(quitPopUp, true);
            BT_Show_Banner_ADS();
        }
        // Each check looks at the panel as it is now, so one press closes every open panel.
        for (ObjRef* panel : {&storePopUp, &settingPopUp, &Spinner, &keysPopUp}) {
            if (shown(*panel)) {
                set_shown(*panel, false);
                SoundManage(1);
            }
        }
    }
    // The settings panel stays silent while it is open.
    if (shown(settingPopUp)) gh::AudioListener::set_volume(engine(), 0);
    if (ShopButton)
        if (auto* b = ShopButton->get<gh::Button>()) b->interactable = !isStarted;
}

// ---- save data --------------------------------------------------------------------------------

void GameManager::apply_first_run_values(GameData& d) const {
    d.Sound = true;
    d.vibrate = true;
    d.speed = 0.5f;
    d.power = 1.0f;
    d.currentObject = 0;
    d.currentShredMachine = 0;
    d.gold = 2.0f;
    d.coins = "1000";
    d.totalKeys = 0;
    d.spinnerCount = 3;
    for (const auto& s : defaultSpec)
        d.objectSpec.push_back({s.objName, s.isPurchase, s.price, s.crushCoins});
    for (const auto& s : defaultshred)
        d.shredSpec.push_back({s.isPurchase, s.price});
}

GameData GameManager::first_run_record() const {
    GameData d;
    apply_first_run_values(d);
    return d;
}

void GameManager::SetDefaultCarSpecification() {
    apply_first_run_values(data);
    SaveJsonData();
}

void GameManager::SaveJsonData() {
    // The files stay as they were; the next save tries again. The player must know that what
    // they do now is not kept.
    if (!save_file().save(data)) gh::Toast::of(engine()).show(kSaveFailedToast);
}

void GameManager::ReadJsonData() {
    auto result = save_file().read(data, first_run_record(), first_run_);
    // A record the game cannot run on (no file on a first run whose save failed) gives way to
    // the first-run values.
    data = is_usable(result.data) ? std::move(result.data) : first_run_record();
}

// ---- settings ---------------------------------------------------------------------------------

void GameManager::musicSoundListener(bool value) {
    data.Sound = value;
    if (musicSoundBt)
        if (auto* img = musicSoundBt->target_graphic.get())
            img->sprite = value ? musicOn : musicOff;
    gh::AudioListener::set_volume(engine(), value ? 1.0f : 0.0f);
    SaveJsonData();
}

void GameManager::vibrateListener() {
    data.vibrate = !data.vibrate;
    if (Vibrate)
        if (auto* img = Vibrate->target_graphic.get())
            img->sprite = data.vibrate ? VibrateOn : vibrateOff;
    SaveJsonData();
}

void GameManager::SoundManage(int value) {
    if (value == 1) musicSoundListener(musicSoundBt ? musicSoundBt->is_on() : data.Sound);
}

void GameManager::shredOnOff() {
    if (shown(shred1)) {
        set_shown(shred1, false);
        set_shown(shred2, true);
    } else if (shown(shred2)) {
        set_shown(shred1, true);
        set_shown(shred2, false);
    }
}

void GameManager::Reset() {
    engine().load_scene(scene().name());
}

void GameManager::show_machine_entry(int id) {
    for (size_t i = 0; i < All_Machine_Obj.size(); ++i) {
        set_shown(All_Machine_Obj[i], false);
        if (i < all_M_dots.size()) set_shown(all_M_dots[i], false);
    }
    if (id >= 0 && size_t(id) < All_Machine_Obj.size()) set_shown(All_Machine_Obj[id], true);
    if (id >= 0 && size_t(id) < all_M_dots.size()) set_shown(all_M_dots[id], true);
}
