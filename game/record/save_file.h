#pragma once
#include <memory>
#include <optional>
#include <string>

#include "game/record/game_data.h"
#include "platform/storage/file_group.h"
#include "platform/storage/storage.h"

// data.json in the data folder, with data.json.bak (the last good save before each replace) and
// data.json.corrupt (the last file that could not be used as it stood, kept so nothing is lost).
//
// Log lines, exactly (<reason> is one line, e.g. from read_save_text):
//   "Unable to read the save data, file does not exist"
//   "Unable to read the save data, <reason>"
//   "Unable to use <member> of the save data: it <why>; took the value in data.json.bak"
//   "Unable to use <member> of the save data: it <why>; using its starting value"
//   "Kept the unusable save data as data.json.corrupt"
//   "Unable to keep the unusable save data aside, <error>"
//   "Unable to use data.json.bak, <reason>"
//   "Restored the save data from data.json.bak"
//   "Restored the save data from the values held before reading"
//   "Restored the save data from the first-run values"
//   "Left data.json as it is: it cannot be read, which does not make it broken"
//   "Unable to refresh data.json.bak, <error>"
//   "Kept data.json.bak as it is: data.json holds less (<what it lacks>)"
//   "Unable to write the save data, <error>"
//   "Not saving: the unusable data.json could not be kept aside"
//   "Not saving over data.json: <error>"
//   "Saved the save data again after <n> failed attempt(s)"
//   "Removed <n> leftover temporary save file(s)"
class SaveFile {
  public:
    static constexpr const char* kFileName = "data.json";
    static constexpr const char* kBackupName = "data.json.bak";
    static constexpr const char* kCorruptName = "data.json.corrupt";

    enum class Source {
        File,            // data.json, every member as it stood or repaired member by member
        Backup,          // data.json was not a save at all: restored from data.json.bak
        Current,         // restored from the record held before reading
        FirstRunValues,  // restored from the caller's first-run values
        Fresh,           // first run and no file yet: a newly constructed record (no coins)
    };

    struct ReadResult {
        GameData data;
        Source source = Source::File;
        std::string problem;            // why data.json was not used as it stood; empty when it was
        std::vector<SaveFault> faults;  // members of data.json that were repaired
        bool unreadable = false;        // data.json is there but could not be read: left alone
    };

    // `files` is the group the preferences write through, so that a change of both is written
    // as one; without one the save has its own.
    SaveFile(gh::Storage& storage, gh::LogSink log = {}, gh::FileGroup* files = nullptr);

    std::string path() const;

    // Refreshes data.json.bak from data.json when that one is good and holds no less than the
    // backup (unless the game itself made the loss: then the backup follows the new record),
    // then replaces data.json
    // atomically, together with whatever else its file group has waiting (the preferences after
    // a failed write). An unusable data.json is first kept as data.json.corrupt; if that fails the
    // save is refused so its text is never lost. A data.json that is there but cannot be read
    // is never written over: it may hold progress. Returns false (and logs) on any failure; the
    // files then stay as they were, and the next save tries again.
    bool save(const GameData& data);
    // Saves that failed since the last one that worked.
    int failures_in_a_row() const { return failures_; }

    // True when data.json or data.json.bak holds progress: a record of the save's shape, or a
    // file that is there but cannot be read (it may well be good). The first-run values must
    // not be written over either.
    bool has_progress() const;

    // Every outcome other than Fresh returns a usable record. A repaired or recovered record is
    // written back into data.json, except while data.json cannot be read. `current` is what the
    // game holds now, `first_run_values` what a new player starts with, `first_run` whether the
    // first-run gate fired this launch.
    ReadResult read(const GameData& current, const GameData& first_run_values, bool first_run);

  private:
    enum class Load { Good, Repairable, Bad, Unreadable, Missing };
    struct Loaded {
        Load state = Load::Missing;
        std::optional<std::string> text;  // what the file held, when it could be read
        std::optional<SaveRead> record;   // when it has the record's shape
        std::string why;                  // when it is not Good
    };
    // Reads `name`; its bad members take values from `backup_text` when given.
    Loaded load(const std::string& name,
                std::optional<std::string_view> backup_text = std::nullopt) const;
    bool keep_aside(const std::optional<std::string>& text);
    void log_faults(const std::vector<SaveFault>& faults) const;
    void log(const std::string& line) const;
    bool failed();

    gh::Storage& storage_;
    gh::LogSink log_;
    std::unique_ptr<gh::FileGroup> own_files_;
    gh::FileGroup* files_;
    int failures_ = 0;
    // The record the game last read or saved, to tell what the game itself changed.
    std::optional<GameData> last_record_;
    std::string kept_backup_for_;  // what data.json lacked when the backup was last kept
};
