#pragma once
// The clock a web server states in every answer: the `Date` header, always in UTC. Only the one
// form servers are required to send is read ("Sun, 06 Nov 1994 08:49:37 GMT"); the two obsolete
// forms and anything else are no date, so a garbled header can never pass for a time.
#include <optional>
#include <string_view>

namespace gh {

struct HttpDate {
    int year = 0, month = 0, day = 0;  // a real calendar day
    int hour = 0, minute = 0, second = 0;
    bool operator==(const HttpDate&) const = default;
};

// Exactly "Www, DD Mmm YYYY HH:MM:SS GMT": the day and month names in that case, single spaces,
// two-digit fields and a four-digit year, with blanks allowed around the whole. The weekday must
// be the date's own; hours 0-23, minutes 0-59, seconds 0-60 (a leap second reads as :59).
std::optional<HttpDate> parse_http_date(std::string_view header);

}  // namespace gh
