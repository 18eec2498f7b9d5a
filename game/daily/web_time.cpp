/*
 * Turns time texts into numbers and `WebTime` fields back into text. Both parsers build on
 * `digits` and `clock_in_range` and return nothing at the first mismatch, so a caller never gets a
 * half-filled time. `parse_web_time` trims blanks and wants one fixed layout; `parse_time_of_day`
 * walks the text with a cursor and allows no blanks.
 */
#include "game/daily/web_time.h"

#include <cstdio>

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Reads exactly `n` decimal digits at `at`.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    // Written before the digits are checked, so `out` may hold a partial number after a false
    // return.
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// `month` indexes the table, so it has to be 1 to 12 already; `parse_web_time` tests that earlier
// in the same condition.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool clock_in_range(int h, int m, int s) {
    return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59;
}

}  // namespace

std::string WebTime::date_text() const {
    char t[16];
    std::snprintf(t, sizeof t, "%04d-%02d-%02d", year, month, day);
    return t;
}

std::string WebTime::time_text() const {
    char t[16];
    std::snprintf(t, sizeof t, "%02d:%02d:%02d", hour, minute, second);
    return t;
}

std::optional<WebTime> parse_web_time(std::string_view answer) {
    const std::string_view s = trimmed(answer);
    // 0123456789012345678
    // YYYY-MM-DD/HH:MM:SS
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != '/' || s[13] != ':' ||
        s[16] != ':')
        return std::nullopt;
    WebTime t;
    if (!digits(s, 0, 4, t.year) || !digits(s, 5, 2, t.month) || !digits(s, 8, 2, t.day) ||
        !digits(s, 11, 2, t.hour) || !digits(s, 14, 2, t.minute) || !digits(s, 17, 2, t.second))
        return std::nullopt;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month))
        return std::nullopt;
    if (!clock_in_range(t.hour, t.minute, t.second)) return std::nullopt;
    return t;
}

std::optional<int32_t> parse_time_of_day(std::string_view s) {
    int fields[3] = {};
    size_t at = 0;
    for (int f = 0; f < 3; ++f) {
        if (f > 0) {
            if (at >= s.size() || s[at] != ':') return std::nullopt;
            ++at;
        }
        // Counts up to three digits though two are allowed, so that "123:00:00" is refused here
        // for its length.
        size_t n = 0;
        while (at + n < s.size() && n < 3 && s[at + n] >= '0' && s[at + n] <= '9')
            ++n;
        if (n < 1 || n > 2 || !digits(s, at, n, fields[f])) return std::nullopt;
        at += n;
    }
    // Text left after the third field is refused. "7:05:9" gives 25200 + 300 + 9 = 25509.
    if (at != s.size() || !clock_in_range(fields[0], fields[1], fields[2])) return std::nullopt;
    return fields[0] * 3600 + fields[1] * 60 + fields[2];
}
