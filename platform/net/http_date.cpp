/*
 * Turns a web server's date text into calendar fields, or into nothing at the first check that
 * fails. Outer blanks go first; then the length and separators are checked, which is what makes
 * the fixed offsets of the later name and digit reads valid. The calendar and range checks come
 * last, on numbers already known to be plain digits.
 */
#include "platform/net/http_date.h"

#include <chrono>

namespace gh {
namespace {

constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Does no bounds check: the caller makes sure that at + n fits in s. After a failure out may hold
// part of a number.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

template <size_t N>
int index_of(const std::string_view (&names)[N], std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return int(i);
    return -1;
}

}  // namespace

std::optional<HttpDate> parse_http_date(std::string_view s) {
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    // 01234567890123456789012345678
    // Sun, 06 Nov 1994 08:49:37 GMT
    if (s.size() != 29 || s.substr(3, 2) != ", " || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' ||
        s[19] != ':' || s[22] != ':' || s.substr(25) != " GMT")
        return std::nullopt;
    const int weekday = index_of(kWeekdays, s.substr(0, 3));
    const int month = index_of(kMonths, s.substr(8, 3));
    HttpDate d;
    if (weekday < 0 || month < 0 || !digits(s, 5, 2, d.day) || !digits(s, 12, 4, d.year) ||
        !digits(s, 17, 2, d.hour) || !digits(s, 20, 2, d.minute) || !digits(s, 23, 2, d.second))
        return std::nullopt;
    d.month = month + 1;
    using namespace std::chrono;
    const year_month_day ymd{year(d.year), std::chrono::month(unsigned(d.month)),
                             std::chrono::day(unsigned(d.day))};
    // A day such as 31 Feb fails ok() before its weekday is asked. c_encoding counts from Sunday
    // as 0, the order of kWeekdays.
    if (!ymd.ok() || std::chrono::weekday(sys_days(ymd)).c_encoding() != unsigned(weekday))
        return std::nullopt;
    if (d.hour > 23 || d.minute > 59 || d.second > 60) return std::nullopt;
    if (d.second == 60) d.second = 59;
    return d;
}

}  // namespace gh
