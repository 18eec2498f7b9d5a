#pragma once
// The player's setup on this machine (window size, later volumes and UI scale): setup.json in the
// config folder, apart from the game's own preferences so a player can copy their progress to
// another machine without its window size, or reset their setup without losing progress.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/storage/storage.h"

namespace gh {

class Prefs;

// One JSON object of key to number or text, written whole (atomically) at every change. A file
// that is not such an object is kept aside as setup.json.corrupt and the setup starts empty.
class SetupStore {
  public:
    static constexpr const char* kFileName = "setup.json";
    static constexpr const char* kCorruptName = "setup.json.corrupt";

    SetupStore(Storage& storage, LogSink log = {});

    // Missing key, or a key that holds another type: 0, 0.0f or "".
    int32_t get_int(const std::string& key) const;
    float get_float(const std::string& key) const;
    std::string get_string(const std::string& key) const;
    bool has(const std::string& key) const { return values_.contains(key); }

    // False (and a log line) when the file could not be written; the value is kept in memory.
    bool set_int(const std::string& key, int32_t value);
    bool set_float(const std::string& key, float value);
    bool set_string(const std::string& key, const std::string& value);

    const nlohmann::json& all() const { return values_; }

  private:
    friend bool move_setup_keys(Prefs& prefs, SetupStore& setup,
                                const std::vector<std::string>& keys);
    void load();
    bool save();
    void log(const std::string& line) const;

    Storage& storage_;
    LogSink log_;
    nlohmann::json values_ = nlohmann::json::object();
};

// Keys that older versions kept in prefs.json and that belong to the setup.
inline const std::vector<std::string>& setup_keys_once_in_prefs() {
    static const std::vector<std::string> keys = {"WINDOW_WIDTH", "WINDOW_HEIGHT"};
    return keys;
}

// Moves `keys` from the preferences into the setup: a key the setup already holds keeps the
// setup's value. The setup is written first and the keys leave prefs.json only once it is, so
// a failure at any point leaves every value in one file or both. Returns true when nothing is
// left to move.
bool move_setup_keys(Prefs& prefs, SetupStore& setup, const std::vector<std::string>& keys);

}  // namespace gh
