#include "game/record/save_file.h"

#include "platform/storage/json_text.h"

namespace {

// One line per reason, whatever the text held.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

SaveFile::SaveFile(gh::Storage& storage, gh::LogSink log, gh::FileGroup* files)
    : storage_(storage),
      log_(std::move(log)),
      own_files_(files ? nullptr : std::make_unique<gh::FileGroup>()),
      files_(files ? files : own_files_.get()) {}

std::string SaveFile::path() const {
    return storage_.path_of(kFileName).string();
}

void SaveFile::log(const std::string& line) const {
    if (log_) log_(line);
}

SaveFile::Loaded SaveFile::load(const std::string& name,
                                std::optional<std::string_view> backup_text) const {
    Loaded l;
    if (!storage_.exists(name)) {
        l.why = "file does not exist";
        return l;
    }
    // Too big to be a save: not read at all, and moved aside rather than copied.
    if (auto size = storage_.file_size(name); size && *size > gh::kMaxDataFileBytes) {
        l.state = Load::Bad;
        l.why =
            "the save data is larger than " + std::to_string(gh::kMaxDataFileBytes >> 20) + " MiB";
        return l;
    }
    std::string err;
    l.text = storage_.read(name, &err);
    if (!l.text) {
        l.state = Load::Unreadable;
        l.why = one_line(err);
        return l;
    }
    l.record = read_save_text(*l.text, &l.why, backup_text);
    if (!l.record) {
        l.state = Load::Bad;
        l.why = one_line(l.why);
    } else if (!l.record->faults.empty()) {
        l.state = Load::Repairable;
        const SaveFault& f = l.record->faults.front();
        l.why = f.member + " " + f.why;
    } else {
        l.state = Load::Good;
    }
    return l;
}

void SaveFile::log_faults(const std::vector<SaveFault>& faults) const {
    for (const SaveFault& f : faults)
        log("Unable to use " + f.member + " of the save data: it " + f.why +
            (f.from_backup ? "; took the value in data.json.bak" : "; using its starting value"));
}

bool SaveFile::keep_aside(const std::optional<std::string>& text) {
    std::string err;
    if (text) {
        // Already kept (an earlier attempt, or read() just now): nothing to do.
        if (storage_.read(kCorruptName) == text) return true;
        if (storage_.write_atomic(kCorruptName, *text, &err)) {
            log("Kept the unusable save data as data.json.corrupt");
            return true;
        }
    }
    // Too big to copy or no room for a copy: moving the file still keeps its bytes.
    std::string move_err;
    if (storage_.rename(kFileName, kCorruptName, &move_err)) {
        log("Kept the unusable save data as data.json.corrupt");
        return true;
    }
    log("Unable to keep the unusable save data aside, " +
        one_line(err.empty() ? move_err : err + "; " + move_err));
    return false;
}

bool SaveFile::failed() {
    ++failures_;
    return false;
}

bool SaveFile::has_progress() const {
    for (const char* name : {kFileName, kBackupName}) {
        const Load state = load(name).state;
        if (state != Load::Missing && state != Load::Bad) return true;
    }
    return false;
}

bool SaveFile::save(const GameData& data) {
    const Loaded now = load(kFileName);
    switch (now.state) {
        case Load::Good: {
            // A backup that is there but cannot be read may hold older progress: leave it. One
            // that holds more than data.json (entries, bought items) stays too: the game never
            // drops those on its own, so the loss came from outside.
            std::string err;
            const Loaded bak = load(kBackupName);
            const std::string less =
                bak.record ? holds_less(now.record->data, bak.record->data) : std::string();
            if (bak.state == Load::Unreadable) {
                log("Unable to refresh data.json.bak, " + bak.why);
            } else if (!less.empty()) {
                // Once, not at every save.
                if (less != kept_backup_for_)
                    log("Kept data.json.bak as it is: data.json holds less (" + less + ")");
                kept_backup_for_ = less;
            } else if (!storage_.write_atomic(kBackupName, *now.text, &err)) {
                log("Unable to refresh data.json.bak, " + one_line(err));
            }
            break;
        }
        case Load::Unreadable:
            log("Not saving over data.json: " + now.why);
            return failed();
        case Load::Repairable:
        case Load::Bad:
            if (!keep_aside(now.text)) {
                log("Not saving: the unusable data.json could not be kept aside");
                return failed();
            }
            break;
        case Load::Missing:
            break;
    }
    std::string err;
    const std::string text = write_save_text(data);
    if (!files_->write(storage_, kFileName, text, &err)) {
        log("Unable to write the save data, " + one_line(err));
        return failed();
    }
    // The game itself took something away (sold back, a shorter list): the backup follows, or it
    // would be held at the old record from now on.
    if (last_record_ && !holds_less(data, *last_record_).empty() &&
        !storage_.write_atomic(kBackupName, text, &err))
        log("Unable to refresh data.json.bak, " + one_line(err));
    last_record_ = data;
    if (files_->pending() > 0) return true;  // held for one change with the prefs: not written yet
    if (failures_ > 0)
        log("Saved the save data again after " + std::to_string(failures_) + " failed attempt(s)");
    failures_ = 0;
    return true;
}

SaveFile::ReadResult SaveFile::read(const GameData& current, const GameData& first_run_values,
                                    bool first_run) {
    // A save killed half way leaves a temp file of the save or of its backup copy.
    const int n = storage_.remove_leftover_temps(kFileName) +
                  storage_.remove_leftover_temps(kBackupName) +
                  storage_.remove_leftover_temps(kCorruptName);
    if (n > 0) log("Removed " + std::to_string(n) + " leftover temporary save file(s)");

    ReadResult result;
    const Loaded bak = load(kBackupName);
    const bool bak_usable = bak.state == Load::Good || bak.state == Load::Repairable;
    const Loaded now =
        load(kFileName, bak_usable ? std::optional<std::string_view>(*bak.text) : std::nullopt);
    switch (now.state) {
        case Load::Good:
            result.data = now.record->data;
            last_record_ = result.data;
            return result;
        case Load::Repairable:
            // Of the record's shape: keep every member that can be used.
            result.problem = now.why;
            result.faults = now.record->faults;
            result.data = now.record->data;
            log_faults(result.faults);
            keep_aside(now.text);
            save(result.data);
            last_record_ = result.data;
            return result;
        case Load::Missing:
            log("Unable to read the save data, file does not exist");
            result.problem = now.why;
            if (first_run) {
                result.source = Source::Fresh;
                return result;
            }
            break;
        case Load::Unreadable:
            log("Unable to read the save data, " + now.why);
            log("Left data.json as it is: it cannot be read, which does not make it broken");
            result.problem = now.why;
            result.unreadable = true;
            break;
        case Load::Bad:
            log("Unable to read the save data, " + now.why);
            result.problem = now.why;
            keep_aside(now.text);
            break;
    }

    if (bak_usable) {
        log("Restored the save data from data.json.bak");
        log_faults(bak.record->faults);
        result.data = bak.record->data;
        result.source = Source::Backup;
    } else {
        if (bak.state != Load::Missing) log("Unable to use data.json.bak, " + bak.why);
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
    if (!result.unreadable) save(result.data);  // logs its own failure; the game still gets it
    last_record_ = result.data;
    return result;
}
