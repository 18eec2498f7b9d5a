/*
 * Chooses a run's folders, passes each engine log line on to a file, to the crash tail and, if
 * asked, to standard error, and deals with what earlier runs left behind. The work comes in two
 * stages. The constructor needs only the engine and the folders, so logging starts early; settle()
 * also needs the preferences and the Toast service and is called later. settings_storage() has
 * nothing to return until settle() has run.
 */
#include "app/desktop_files.h"

#include <cstdio>

#include "platform/device/toast.h"
#include "platform/diag/crash_report.h"
#include "platform/engine/engine.h"
#include "platform/storage/move_files.h"
#include "platform/storage/prefs.h"
#include "platform/storage/settings.h"

gh::Folders run_folders(const std::optional<std::filesystem::path>& data_dir) {
    return data_dir ? gh::Folders::in_one(*data_dir) : gh::default_folders();
}

DesktopFiles::DesktopFiles(gh::Engine& engine, const gh::Folders& folders, bool echo)
    : engine_(engine), folders_(folders) {
    log_file_ = std::make_unique<gh::LogFile>(folders.state);
    // The memory log keeps its plain lines; the file, the echo and the crash tail get the time
    // and level as well.
    engine.log().set_echo(false);
    // The tap holds a bare pointer to the log file, which is why the destructor takes the tap off
    // before log_file_ goes.
    engine.log().set_tap([file = log_file_.get(), echo](gh::LogLevel level, std::string_view line) {
        const std::string text = gh::log_file_line(level, line);
        file->write(text);
        // The crash tail gets the line without its last character, which the file and the echo
        // keep.
        gh::crash::remember(std::string_view(text).substr(0, text.size() - 1));
        if (echo) std::fwrite(text.data(), 1, text.size(), stderr);
    });
    if (!log_file_->is_open())
        engine.log().write(gh::LogLevel::Warning, "Could not start the log file (" +
                                                      log_file_->error() +
                                                      "); log lines are kept in memory only.");
}

DesktopFiles::~DesktopFiles() {
    engine_.log().set_tap({});
}

void DesktopFiles::settle(gh::Prefs& prefs) {
    auto log = [e = &engine_](std::string_view line) {
        e->log().write(gh::LogLevel::Warning, line);
    };
    config_ = std::make_shared<gh::Storage>(folders_.config);
    data_ = std::make_shared<gh::Storage>(folders_.data);
    settings_from_ = config_.get();
    // Only a failed move keeps the data folder in use for reading; any other outcome leaves the
    // config folder chosen.
    if (gh::move_file(*data_, *config_, gh::kSettingsFile, log) == gh::MoveOutcome::Failed)
        settings_from_ = data_.get();

    auto setup = std::make_shared<gh::SetupStore>(*config_, log);
    gh::move_setup_keys(prefs, *setup, gh::setup_keys_once_in_prefs());
    engine_.set_service(setup);

    if (auto report = gh::crash::take_previous_report(folders_.state)) {
        engine_.log().write(
            gh::LogLevel::Warning,
            "The game stopped unexpectedly last time; its crash report is " + report->string());
        gh::Toast::of(engine_).show(
            "The game stopped unexpectedly last time. A crash report was saved.");
    }
}
