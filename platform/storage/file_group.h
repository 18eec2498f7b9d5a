#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/storage/storage.h"

namespace gh {

// Files that change together: the save and the preferences. A write sets a file's new text and
// then writes every file set and not yet written, as one: all temp files first, and only when
// every one is written are they renamed into place. A failure (a full disk) leaves every file as
// it was and keeps all of them for the next write, so the files on disk always show the game as
// it stood at one moment, never one file newer than the other.
class FileGroup {
  public:
    explicit FileGroup(LogSink log = {}) : log_(std::move(log)) {}
    FileGroup(const FileGroup&) = delete;
    FileGroup& operator=(const FileGroup&) = delete;

    // False, with why in *error, when the files could not be written; true when they were, or
    // when a Hold is open (its end writes them). `storage` must outlive the group: a file that
    // failed waits in it.
    bool write(Storage& storage, const std::string& name, std::string text,
               std::string* error = nullptr);
    // Files set and not yet written (a failed write, or an open Hold).
    size_t pending() const { return pending_.size(); }

    // Called with the error after a failed write that no caller answers for: the end of a Hold,
    // or one that tell_failure() hands on.
    void set_on_failure(std::function<void(const std::string& error)> tell) {
        on_failure_ = std::move(tell);
    }
    void tell_failure(const std::string& error) const {
        if (on_failure_) on_failure_(error);
    }

    // One change of the game that touches both files (a purchase): while a Hold is open writes
    // only set their files; the end of the last one open writes them all as one.
    class Hold {
      public:
        explicit Hold(FileGroup& group) : group_(group) { ++group_.holds_; }
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        FileGroup& group_;
    };

  private:
    struct File {
        Storage* storage;
        std::string name;
        std::string text;
    };
    bool commit(std::string* error);

    LogSink log_;
    std::vector<File> pending_;
    int holds_ = 0;
    bool set_while_held_ = false;
    std::function<void(const std::string&)> on_failure_;
};

}  // namespace gh
