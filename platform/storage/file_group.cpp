#include "platform/storage/file_group.h"

#include <optional>

namespace gh {

bool FileGroup::write(Storage& storage, const std::string& name, std::string text,
                      std::string* error) {
    bool found = false;
    for (File& f : pending_)
        if (f.storage->dir() == storage.dir() && f.name == name) {
            f.text = std::move(text);
            found = true;
        }
    if (!found) pending_.push_back({&storage, name, std::move(text)});
    if (holds_ > 0) {
        set_while_held_ = true;
        return true;
    }
    return commit(error);
}

bool FileGroup::commit(std::string* error) {
    std::vector<std::string> temps;
    for (const File& f : pending_) {
        std::optional<std::string> temp = f.storage->write_temp(f.name, f.text, error);
        if (!temp) {
            // Keep neither: the ones written so far go, every file stays as it was.
            for (size_t i = 0; i < temps.size(); ++i)
                pending_[i].storage->discard_temp(temps[i]);
            return false;
        }
        temps.push_back(std::move(*temp));
    }
    // Renames in one folder need no room; past here only a vanished folder can fail.
    std::vector<File> failed;
    std::string first_error;
    for (size_t i = 0; i < temps.size(); ++i) {
        std::string err;
        if (!pending_[i].storage->replace_with_temp(temps[i], pending_[i].name, &err)) {
            if (failed.empty()) first_error = err;
            failed.push_back(std::move(pending_[i]));
        }
    }
    pending_ = std::move(failed);  // tried again with the next write
    if (!pending_.empty() && error) *error = first_error;
    return pending_.empty();
}

FileGroup::Hold::~Hold() {
    if (--group_.holds_ > 0 || !group_.set_while_held_) return;
    group_.set_while_held_ = false;
    std::string error;
    if (group_.commit(&error)) return;
    if (group_.log_) group_.log_("Unable to save the change, " + error);
    group_.tell_failure(error);
}

}  // namespace gh
