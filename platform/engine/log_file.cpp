/*
 * Formats log lines and appends them to a size-limited file through a raw descriptor. The
 * constructor and write both start files through open_fresh, which moves an existing file aside
 * and resets written_, the byte count that write checks against max_bytes_. After a failed open
 * fd_ stays -1, so later writes return at once, and the reason stays in error_.
 */
#include "platform/engine/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace gh {

namespace fs = std::filesystem;

std::string log_file_line(LogLevel level, std::string_view text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const long ms =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
             1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char stamp[48];
    const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03ld", ms < 0 ? 0 : ms);
    const char* word = level == LogLevel::Error     ? "error"
                       : level == LogLevel::Warning ? "warning"
                                                    : "info";
    std::string out = std::string(stamp) + " [" + word + "] ";
    out.reserve(out.size() + text.size() + 1);
    // "a\r\nb" becomes "a", a line break, four spaces and "b"; carriage returns are dropped
    // wherever they stand.
    for (char c : text) {
        if (c == '\n')
            out += "\n    ";
        else if (c != '\r')
            out += c;
    }
    out += '\n';
    return out;
}

LogFile::LogFile(fs::path folder, size_t max_bytes)
    : folder_(std::move(folder)), max_bytes_(max_bytes) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    open_fresh();
}

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool LogFile::open_fresh() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    written_ = 0;
    const fs::path file = path(), old = folder_ / kOldName;
    std::error_code ec;
    if (fs::exists(file, ec)) fs::rename(file, old, ec);  // keep the previous file, if we can
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error_ = "cannot open " + file.string() + ": " + std::generic_category().message(errno);
        return false;
    }
    error_.clear();
    return true;
}

void LogFile::write(std::string_view formatted) {
    if (fd_ < 0) return;
    // Checked before writing, so a line is not split across two files: with a limit of 100, 90
    // bytes written and 20 to come, all 20 go into the new file, after the note. An empty file
    // takes a line of any size, since moving on would not make it fit.
    if (written_ > 0 && written_ + formatted.size() > max_bytes_) {
        if (!open_fresh()) return;
        const std::string note = log_file_line(
            LogLevel::Info, "The log grew past its size limit; its earlier lines are in " +
                                std::string(kOldName) + ".");
        written_ += note.size();
        (void)!::write(fd_, note.data(), note.size());
    }
    const char* p = formatted.data();
    size_t left = formatted.size();
    while (left > 0) {
        // A write may take only part of the data; the loop goes on from there.
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a full disk: the line is lost, the game goes on
        p += n;
        left -= size_t(n);
        written_ += size_t(n);
    }
}

}  // namespace gh
