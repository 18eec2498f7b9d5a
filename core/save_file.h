#pragma once
#include <string>

#include "core/game_data.h"
#include "platform/storage/storage.h"

// data.json in the data folder, with data.json.bak (the last good save before each replace) and
// data.json.corrupt (the last file that could not be used, kept so nothing is lost).
//
// Log lines, exactly (<reason> is one line, e.g. from read_save_text / is_usable):
//   "Unable to read the save data, file does not exist"
//   "Unable to read the save data, <reason>"
//   "Kept the unusable save data as data.json.corrupt"
//   "Unable to keep the unusable save data aside, <error>"
//   "Unable to use data.json.bak, <reason>"
//   "Restored the save data from data.json.bak"
//   "Restored the save data from the values held before reading"
//   "Restored the save data from the first-run values"
//   "Unable to refresh data.json.bak, <error>"
//   "Unable to write the save data, <error>"
//   "Not saving: the unusable data.json could not be kept aside"
//   "Removed <n> leftover temporary save file(s)"
class SaveFile {
  public:
    static constexpr const char* kFileName = "data.json";
    static constexpr const char* kBackupName = "data.json.bak";
    static constexpr const char* kCorruptName = "data.json.corrupt";

    enum class Source {
        File,            // data.json was good
        Backup,          // restored from data.json.bak
        Current,         // restored from the record held before reading
        FirstRunValues,  // restored from the caller's first-run values
        Fresh,           // first run and no file yet: a newly constructed record (no coins)
    };

    struct ReadResult {
        GameData data;
        Source source = Source::File;
        std::string problem;  // why data.json was not used; empty when it was
    };

    SaveFile(gh::Storage& storage, gh::LogSink log = {});

    std::string path() const;

    // Refreshes data.json.bak from data.json when that one is good, then replaces data.json
    // atomically. An unusable data.json is first kept as data.json.corrupt; if that fails the
    // save is refused so its text is never lost. Returns false (and logs) on any failure; the old
    // file then stays.
    bool save(const GameData& data);

    // Every outcome other than Fresh returns a usable record, and a recovered record is written
    // back into data.json. `current` is what the game holds now, `first_run_values` what a new
    // player starts with, `first_run` whether the first-run gate fired this launch.
    ReadResult read(const GameData& current, const GameData& first_run_values, bool first_run);

  private:
    // The record in `name` if it parses and is usable; else nullopt with the reason.
    std::optional<GameData> load_good(const std::string& name, std::string* why) const;
    bool keep_aside();
    void log(const std::string& line) const;

    gh::Storage& storage_;
    gh::LogSink log_;
};
