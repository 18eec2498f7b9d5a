#pragma once
// The log on disk: grindhall.log in the state folder, one line per log line with its time and
// level. Each start begins a new file and keeps the previous run's as grindhall.log.old; a run
// that writes more than kMaxBytes moves on to a fresh file the same way, so the two files never
// hold much more than twice that.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/log.h"

namespace gh {

// "2026-12-25 18:52:36.123 [warning] text", local time. A line break inside the text starts an
// indented continuation line, so every line of the file begins with a time or with spaces.
std::string log_file_line(LogLevel level, std::string_view text);

class LogFile {
  public:
    static constexpr const char* kFileName = "grindhall.log";
    static constexpr const char* kOldName = "grindhall.log.old";
    static constexpr size_t kMaxBytes = 4u << 20;

    // Makes the folder if needed. When the file cannot be opened, is_open() is false, error()
    // says why, and writes go nowhere.
    explicit LogFile(std::filesystem::path folder, size_t max_bytes = kMaxBytes);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    std::filesystem::path path() const { return folder_ / kFileName; }

    // One whole line (already formatted, ending in a line break) in one write, so a crash loses
    // at most the line being written.
    void write(std::string_view formatted);

  private:
    bool open_fresh();

    std::filesystem::path folder_;
    size_t max_bytes_;
    size_t written_ = 0;
    int fd_ = -1;
    std::string error_;
};

}  // namespace gh
