#pragma once
// Reading the web time. The endpoint answers "YYYY-MM-DD/HH:MM:SS"; anything else, or a field
// out of its range, is no time at all, so a broken answer can never unlock or move the reward.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct WebTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;

    // The date fields joined without separators (2021-03-09 gives 20210309): grows with the date.
    int32_t date_number() const { return year * 10000 + month * 100 + day; }
    int32_t seconds_of_day() const { return hour * 3600 + minute * 60 + second; }
    std::string date_text() const;  // "YYYY-MM-DD"
    std::string time_text() const;  // "HH:MM:SS"
    std::string text() const { return date_text() + "/" + time_text(); }
    bool operator==(const WebTime&) const = default;
};

// The answer as received, with surrounding blanks and line ends allowed. Exactly four digits of
// year, two of month, day, hours, minutes and seconds; a real calendar day; hours 0-23, minutes
// and seconds 0-59.
std::optional<WebTime> parse_web_time(std::string_view answer);

// A time of day as kept in the preferences, "H:M:S" with one or two digits each and the same
// ranges; the seconds since midnight.
std::optional<int32_t> parse_time_of_day(std::string_view text);
