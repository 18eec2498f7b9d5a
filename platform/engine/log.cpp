#include "platform/engine/log.h"

#include <algorithm>
#include <cstdio>

namespace gh {

void Log::write(std::string_view line) {
    write(LogLevel::Info, line);
}

void Log::write(LogLevel level, std::string_view line) {
    if (tap_) tap_(level, line);
    if (echo_) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    ++written_;
    // Drop the oldest lines in one go once a batch has piled up past the limit, so each write
    // stays cheap on average.
    if (lines_.size() >= kKeptLines + kKeptLines / 4)
        lines_.erase(lines_.begin(), lines_.end() - static_cast<long>(kKeptLines - 1));
    if (line.size() > kMaxLineBytes)
        lines_.emplace_back(std::string(line.substr(0, kMaxLineBytes)) + "...");
    else
        lines_.emplace_back(line);
}

bool Log::contains(std::string_view line) const {
    return count(line) > 0;
}

size_t Log::count(std::string_view line) const {
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

}  // namespace gh
