// The record: the first-run gate, reading and saving, the first-run values and the coins.
#include "game/record/record.h"

#include <stdexcept>

#include "game/record/coins.h"
#include "game/record/save_file.h"
#include "game/record/wire.h"
#include "platform/device/toast.h"
#include "platform/storage/prefs.h"
#include "platform/storage/storage.h"

Record::Record() = default;
Record::Record(const Record&) = default;
Record::~Record() = default;

gh::Prefs& prefs_of(gh::Engine& e) {
    auto* p = e.service<gh::Prefs>();
    if (!p) throw std::logic_error("no preference store: the program sets one up before the scene");
    return *p;
}

gh::Prefs& Record::prefs() const {
    return prefs_of(engine());
}

SaveFile& Record::save_file() {
    if (!save_file_) {
        auto* storage = engine().service<gh::Storage>();
        if (!storage) throw std::logic_error("no data folder: the program sets one up");
        save_file_ = std::make_shared<SaveFile>(
            *storage, [this](std::string_view line) { engine().log().write(line); },
            &prefs_of(engine()).files());
    }
    return *save_file_;
}

void Record::load() {
    data = GameData{};
    path = save_file().path();
    first_run_ = false;
    if (prefs().get_int(record_wire::kFirstRunKey) == 0) {
        prefs().set_int(record_wire::kFirstRunKey, record_wire::kFirstRunMark);
        // Lost or broken preferences are no reason to start over: a save on disk is progress.
        if (save_file().has_progress()) {
            engine().log().write(record_wire::kKeptSaveLog);
        } else {
            first_run_ = true;
            start_over();
        }
    }
    read();
}

void Record::apply_first_run_values(GameData& d) const {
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
    for (const auto& s : object_defaults)
        d.objectSpec.push_back({s.name, s.bought, s.price, s.crush_coins});
    for (const auto& s : machine_defaults)
        d.shredSpec.push_back({s.bought, s.price});
}

GameData Record::first_run_record() const {
    GameData d;
    apply_first_run_values(d);
    return d;
}

void Record::start_over() {
    apply_first_run_values(data);
    save();
}

void Record::save() {
    // The files stay as they were; the next save tries again. The player must know that what
    // they do now is not kept.
    if (!save_file().save(data)) gh::Toast::of(engine()).show(record_wire::kSaveFailedToast);
}

void Record::read() {
    auto result = save_file().read(data, first_run_record(), first_run_);
    // A record the game cannot run on (no file on a first run whose save failed) gives way to
    // the first-run values.
    data = is_usable(result.data) ? std::move(result.data) : first_run_record();
}

int32_t Record::coin_balance() const {
    return parse_coins(data.coins.value_or("0")).value_or(0);
}

void Record::add_coins(float amount) {
    data.coins = format_coins(::add_coins(coin_balance(), amount));
    save();
    for (const auto& f : std::vector(on_coins_raised))
        f();
}

void Record::spend_coins(float amount) {
    data.coins = format_coins(subtract_coins(coin_balance(), amount));
    save();
}
