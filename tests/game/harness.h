/*
 * Gives a test its own data folder and a complete game running on it, with short ways to reach the
 * scene's features, objects and log. A test makes a TempDir first and builds a Game on its path,
 * so the folder outlives the game that stores its files there. A second Game built on the same
 * path after the first has gone acts as a restart. The accessors ask the driver again on each call
 * and keep no pointer between calls.
 */
#pragma once
// The real game, headless, in-process: a fresh data folder, the main scene, the real input path.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "app/game_app.h"
#include "game/ads/ad_requests.h"
#include "game/controller/controller.h"
#include "game/dialogs/dialogs.h"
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

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    // A missing file reads as an empty string, the same as an empty one; exists() tells them
    // apart.
    std::string read(const std::string& name) const;
    // Replaces the whole file. Write before building the Game that is to load it.
    void write(const std::string& name, const std::string& text) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

  private:
    std::filesystem::path path_;
};

struct Game {
    // Also switches off the daily reward and swaps the launcher for a harmless program; a test
    // that needs either sets it up again afterwards.
    explicit Game(const std::filesystem::path& dir, uint64_t seed = 1);
    GameApp app;
    // The running scene's feature of type T; a test fails loudly without it.
    template <class T>
    T& feature() const {
        T* t = app.driver().feature<T>();
        if (!t) throw std::logic_error(std::string("no feature ") + typeid(T).name());
        return *t;
    }
    Record& record() const { return feature<Record>(); }
    CoinDisplay& coin_display() const { return feature<CoinDisplay>(); }
    Dialogs& dialogs() const { return feature<Dialogs>(); }
    Vibration& vibration() const { return feature<Vibration>(); }
    AdRequests& ads() const { return feature<AdRequests>(); }
    Slots& slots() const { return feature<Slots>(); }
    Unlocks& unlocks() const { return feature<Unlocks>(); }
    Shop& shop() const { return feature<Shop>(); }
    Stats& stats() const { return feature<Stats>(); }
    Levels& levels() const { return feature<Levels>(); }
    GiftBoxes& gifts() const { return feature<GiftBoxes>(); }
    GameController& controller() const { return feature<GameController>(); }
    Machine& machine() const { return feature<Machine>(); }
    gh::Engine& engine() { return app.engine(); }
    gh::Scene& scene() { return *app.engine().scene(); }
    // Throws when nothing or more than one object matches, so a test can't quietly act on the
    // wrong one.
    gh::SceneObject& find(const std::string& name);
    void run(double seconds) { app.wait(seconds); }
    void frames(long n) { app.frames(n); }
    // Drags the object on `slot` to `target` and lets go.
    void drag(const std::string& slot, const std::string& target = "DropZone");
    const std::vector<std::string>& log() { return app.engine().log().lines(); }
    size_t log_count(const std::string& line) { return app.engine().log().count(line); }
};
