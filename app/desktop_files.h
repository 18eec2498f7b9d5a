#pragma once
// Where a run keeps its files on a desktop: the folders, the log file, the player's setup and
// the files older versions kept in one folder, and the word about a crash last time.
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/engine/log_file.h"
#include "platform/storage/setup_store.h"
#include "platform/storage/storage.h"

namespace gh {
class Engine;
class Prefs;
}  // namespace gh

// --data-dir is one folder for everything; otherwise the desktop's folders.
gh::Folders run_folders(const std::optional<std::filesystem::path>& data_dir);

// Engine service: owns the log file and the player's setup for the engine's life.
class DesktopFiles {
  public:
    // Starts the log file in the state folder: from here on every log line goes there too (and
    // to the crash report's tail), with its time and level, and to standard error when `echo`.
    DesktopFiles(gh::Engine& engine, const gh::Folders& folders, bool echo);
    ~DesktopFiles();

    // Moves what older versions kept in the data folder to where it belongs now (settings.json
    // to the config folder, the setup's keys from prefs.json to setup.json), makes the setup
    // store (an engine service) and tells of a crash report the last run left.
    void settle(gh::Prefs& prefs);

    // Where settings.json is read from: the config folder, or the data folder while a move of it
    // has not managed yet.
    const gh::Storage& settings_storage() const { return *settings_from_; }
    const gh::LogFile& log_file() const { return *log_file_; }

  private:
    gh::Engine& engine_;
    gh::Folders folders_;
    std::unique_ptr<gh::LogFile> log_file_;
    std::shared_ptr<gh::Storage> config_, data_;
    gh::Storage* settings_from_ = nullptr;
};
