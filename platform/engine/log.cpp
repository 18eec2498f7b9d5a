#include "platform/engine/log.h"

#include <algorithm>
#include <cstdio>

namespace gh {

namespace {
// The length of the valid UTF-8 sequence at the start of `t` (shortest form, no surrogates,
// at most U+10FFFF); 0 when it is not one.
size_t utf8_length(std::string_view t) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
    const unsigned char c = b(0);
    size_t n = 0;
    unsigned lo = 0x80, hi = 0xbf;  // the allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        if (c == 0xe0) lo = 0xa0;
        if (c == 0xed) hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        if (c == 0xf0) lo = 0x90;
        if (c == 0xf4) hi = 0x8f;
    } else {
        return 0;
    }
    if (t.size() < n || b(1) < lo || b(1) > hi) return 0;
    for (size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xbf) return 0;
    return n;
}
}  // namespace

std::string printable(std::string_view text, size_t max_chars) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < text.size(); ++shown) {
        if (shown == max_chars) {
            out += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t n = c >= 0x80 ? utf8_length(text.substr(i)) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
        }
    }
    return out;
}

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
