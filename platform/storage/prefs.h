#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/storage/file_group.h"
#include "platform/storage/storage.h"

namespace gh {

// Preferences: prefs.json in the data folder, one JSON object of key to number or text, written
// whole (atomically) at every change, keys in sorted order. prefs.json.bak is the last good file
// before each write: at start each key prefs.json cannot give (unusable or missing) takes its
// value there, and a file that is not JSON at all is moved to prefs.json.corrupt and replaced by
// it. A repaired file is copied to prefs.json.corrupt first, then written back whole. Types are
// strict: an int key read as float gives 0.0. Keys live in a sorted map, so even a file of a few
// hundred thousand keys loads at once.
class Prefs {
  public:
    static constexpr const char* kFileName = "prefs.json";
    static constexpr const char* kBackupName = "prefs.json.bak";
    static constexpr const char* kCorruptName = "prefs.json.corrupt";

    // `files` is the group the save writes through too; without one the preferences have their
    // own.
    Prefs(Storage& storage, LogSink log = {}, std::shared_ptr<FileGroup> files = nullptr);

    // The group prefs.json is written through: the save joins it, and a Hold on it makes one
    // change of both files.
    FileGroup& files() { return *files_; }

    // Missing key, or a key that holds another type: 0, 0.0f or "".
    int32_t get_int(const std::string& key) const;
    float get_float(const std::string& key) const;
    std::string get_string(const std::string& key) const;

    // Each returns false (and logs, and tells the group's failure hook) when the file could not
    // be written; the value is kept in memory either way and written with the next change.
    // set_float refuses NaN and infinities (JSON cannot hold them).
    bool set_int(const std::string& key, int32_t value);
    bool set_float(const std::string& key, float value);
    bool set_string(const std::string& key, const std::string& value);

    bool has(const std::string& key) const;
    bool remove(const std::string& key);
    bool clear();

    const nlohmann::json& all() const { return values_; }

  private:
    struct Parsed {
        bool there = false;
        std::optional<nlohmann::json> values;  // when it is a JSON object
        std::optional<std::string> text;
        std::string problem;  // when it is there but not an object
    };
    Parsed parse_file(const char* name) const;
    void load();
    bool save(bool removed = false);
    void log(const std::string& line) const;

    Storage& storage_;
    LogSink log_;
    std::shared_ptr<FileGroup> files_;
    nlohmann::json values_ = nlohmann::json::object();
    std::optional<std::string> good_on_disk_;  // prefs.json as it is, when every key is usable
    std::optional<std::string> backup_text_;   // prefs.json.bak as it is
};

}  // namespace gh
