/*
 * Keeps the game record on disk and recovers one when the main file fails. Both directions rely on
 * load_good(), which reads, parses and checks a file. save() applies it to the file about to be
 * replaced, to choose between refreshing the backup and setting the bad text aside. read() applies
 * it to the main file, then to the backup, and after that falls back on the records its caller
 * passed in. A recovered record goes back through save(), so reading can write files too. No
 * record is held here between calls, and the storage is held by reference, so it must outlive this
 * object.
 */
#include "core/save_file.h"

namespace {

// One line per reason, whatever the text held.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

SaveFile::SaveFile(gh::Storage& storage, gh::LogSink log)
    : storage_(storage), log_(std::move(log)) {}

std::string SaveFile::path() const {
    return storage_.path_of(kFileName).string();
}

void SaveFile::log(const std::string& line) const {
    // The header's default sink is empty, so an instance built without one runs silently.
    if (log_) log_(line);
}

std::optional<GameData> SaveFile::load_good(const std::string& name, std::string* why) const {
    std::optional<std::string> text = storage_.read(name, why);
    if (!text) return std::nullopt;
    std::optional<GameData> data = read_save_text(*text, why);
    // The first step to fail ends the check, so the reason comes from that step alone.
    if (!data || !is_usable(*data, why)) return std::nullopt;
    return data;
}

bool SaveFile::keep_aside() {
    std::string err;
    std::optional<std::string> bad = storage_.read(kFileName, &err);
    // An absent corrupt copy reads as nullopt, which never equals the text held here, so the copy
    // below is then made.
    if (bad) {
        // Already kept (an earlier attempt, or read() just now): nothing to do.
        if (storage_.read(kCorruptName) == bad) return true;
        if (storage_.write_atomic(kCorruptName, *bad, &err)) {
            log("Kept the unusable save data as data.json.corrupt");
            return true;
        }
    }
    // Unreadable or no room for a copy: moving the file still keeps its bytes.
    std::string move_err;
    if (storage_.rename(kFileName, kCorruptName, &move_err)) {
        log("Kept the unusable save data as data.json.corrupt");
        return true;
    }
    log("Unable to keep the unusable save data aside, " + one_line(err + "; " + move_err));
    return false;
}

bool SaveFile::save(const GameData& data) {
    if (storage_.exists(kFileName)) {
        std::string why;
        // Only a file that passes the check reaches the backup, so a broken data.json cannot
        // replace a good data.json.bak. A failed copy is logged and the save still goes on.
        if (load_good(kFileName, &why)) {
            std::string err;
            if (!storage_.copy(kFileName, kBackupName, &err))
                log("Unable to refresh data.json.bak, " + one_line(err));
        } else if (!keep_aside()) {
            log("Not saving: the unusable data.json could not be kept aside");
            return false;
        }
    }
    std::string err;
    if (!storage_.write_atomic(kFileName, write_save_text(data), &err)) {
        log("Unable to write the save data, " + one_line(err));
        return false;
    }
    return true;
}

SaveFile::ReadResult SaveFile::read(const GameData& current, const GameData& first_run_values,
                                    bool first_run) {
    // A save killed half way leaves a temp file of the save or of its backup copy.
    const int n = storage_.remove_leftover_temps(kFileName) +
                  storage_.remove_leftover_temps(kBackupName) +
                  storage_.remove_leftover_temps(kCorruptName);
    if (n > 0)
        log("Removed " + std::to_string(n) + " leftover temporary save file(s)");

    ReadResult result;
    const bool missing = !storage_.exists(kFileName);
    if (missing) {
        log("Unable to read the save data, file does not exist");
        result.problem = "file does not exist";
        // Only a first run stops here, with nothing written. If the file vanishes on a later
        // launch, the code goes on to try the backup.
        if (first_run) {
            result.source = Source::Fresh;
            return result;
        }
    } else {
        std::string why;
        if (std::optional<GameData> good = load_good(kFileName, &why)) {
            result.data = std::move(*good);
            return result;
        }
        result.problem = one_line(why);
        log("Unable to read the save data, " + result.problem);
        // The result can be ignored because save() below meets the same bad file, calls this again
        // and refuses to write if it still fails.
        keep_aside();
    }

    std::string bak_why;
    if (std::optional<GameData> bak = load_good(kBackupName, &bak_why)) {
        log("Restored the save data from data.json.bak");
        result.data = std::move(*bak);
        result.source = Source::Backup;
    } else {
        // A backup that does not exist is no problem worth a log line; one that exists but fails
        // is.
        if (storage_.exists(kBackupName)) log("Unable to use data.json.bak, " + one_line(bak_why));
        if (is_usable(current)) {
            log("Restored the save data from the values held before reading");
            result.data = current;
            result.source = Source::Current;
        } else {
            log("Restored the save data from the first-run values");
            result.data = first_run_values;
            result.source = Source::FirstRunValues;
        }
    }
    // When the bad data.json is still in place, save() skips the backup refresh, so the backup
    // just restored from stays intact.
    save(result.data);  // logs its own failure; the game still gets the record
    return result;
}
