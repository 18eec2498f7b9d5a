#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gh {

// How much a line matters, for the log file; memory keeps the text alone.
enum class LogLevel { Info, Warning, Error };
using LogTap = std::function<void(LogLevel, std::string_view)>;

// Text from outside (a file, a command-line value, an answer from the network) as a log or error
// line may show it: control bytes and bytes that are not valid UTF-8 become \xNN, and after
// `max_chars` characters it is cut with "..." after, so it stays one readable line of bounded
// length. Text that went through once comes back the same.
inline constexpr size_t kPrintableChars = 300;
std::string printable(std::string_view text, size_t max_chars = kPrintableChars);

// The log: plain lines, echoed to stderr if asked. Memory keeps only the latest lines (tests and
// dumps read them), so a session of any length holds a bounded amount; a very long line is kept
// cut short. The echo always gets the whole line.
class Log {
  public:
    static constexpr size_t kKeptLines = 20000;
    static constexpr size_t kMaxLineBytes = 2000;

    void write(std::string_view line);
    void write(LogLevel level, std::string_view line);
    // The kept lines, oldest first: the latest kKeptLines at least (all of them while fewer were
    // written), never more than a quarter beyond that.
    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view line) const;
    size_t count(std::string_view line) const;
    // Every line written, including those no longer kept.
    size_t written() const { return written_; }
    void set_echo(bool echo) { echo_ = echo; }
    // Also hands every line, whole, to `tap` (the log file and the crash report's tail).
    void set_tap(LogTap tap) { tap_ = std::move(tap); }

  private:
    std::vector<std::string> lines_;
    size_t written_ = 0;
    bool echo_ = false;
    LogTap tap_;
};

}  // namespace gh
