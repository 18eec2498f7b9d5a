// Reading a server's Date header: the one form servers send, and everything that is not it.
#include <gtest/gtest.h>

#include "platform/net/http_date.h"

namespace {

using gh::HttpDate;
using gh::parse_http_date;

TEST(HttpDate, ReadsTheStandardForm) {
    EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), (HttpDate{1994, 11, 6, 8, 49, 37}));
    EXPECT_EQ(parse_http_date("Fri, 25 Dec 2026 00:00:00 GMT"), (HttpDate{2026, 12, 25, 0, 0, 0}));
    EXPECT_EQ(parse_http_date("Thu, 29 Feb 2024 23:59:59 GMT"),
              (HttpDate{2024, 2, 29, 23, 59, 59}));
    EXPECT_EQ(parse_http_date(" Tue, 01 Jan 2030 12:00:00 GMT\r\n"),
              (HttpDate{2030, 1, 1, 12, 0, 0}));  // blanks around it
    // A leap second is the last second of its minute.
    EXPECT_EQ(parse_http_date("Wed, 31 Dec 2036 23:59:60 GMT"),
              (HttpDate{2036, 12, 31, 23, 59, 59}));
}

TEST(HttpDate, AnythingElseIsNoDate) {
    const char* const bad[] = {
        "",
        "garbage",
        "Sun, 06 Nov 1994 08:49:37 UTC",                                 // not GMT
        "Sun, 06 Nov 1994 08:49:37 +0000",                               // a zone offset
        "Sun, 06 Nov 1994 08:49:37 gmt",                                 // the zone's case
        "Sun, 06 Nov 1994 08:49:37",                                     // no zone
        "Sunday, 06-Nov-94 08:49:37 GMT",                                // the obsolete long form
        "Sun Nov  6 08:49:37 1994",                                      // the obsolete C form
        "Sun, 6 Nov 1994 08:49:37 GMT",                                  // a one-digit day
        "Sun, 06 Nov 94 08:49:37 GMT",                                   // a two-digit year
        "Sun,  06 Nov 1994 08:49:37 GMT",                                // a double space
        "Sun, 06 nov 1994 08:49:37 GMT",                                 // the month's case
        "sun, 06 Nov 1994 08:49:37 GMT",                                 // the day's case
        "Sun, 06 Now 1994 08:49:37 GMT",                                 // no such month
        "Sum, 06 Nov 1994 08:49:37 GMT",                                 // no such day name
        "Mon, 06 Nov 1994 08:49:37 GMT",                                 // 1994-11-06 was a Sunday
        "Sun, 00 Nov 1994 08:49:37 GMT",                                 // day 0
        "Thu, 31 Nov 1994 08:49:37 GMT",                                 // November has 30 days
        "Sun, 29 Feb 2023 08:49:37 GMT",                                 // not a leap year
        "Sun, 06 Nov 1994 24:00:00 GMT",                                 // hours 0-23
        "Sun, 06 Nov 1994 08:60:37 GMT",                                 // minutes 0-59
        "Sun, 06 Nov 1994 08:49:61 GMT",                                 // seconds 0-60
        "Sun, 06 Nov 1994 08:4a:37 GMT",                                 // not digits
        "Sun, 06 Nov 1994 08:49:-7 GMT",                                 // a sign
        "Sun, 06 Nov 1994 08-49-37 GMT",                                 // wrong separators
        "Sun, 06 Nov 1994 08:49:37 GMT x",                               // something after it
        "Sun, 06 Nov 1994 08:49:37 GMT, Sun, 06 Nov 1994 08:49:37 GMT",  // two dates
        "Sun, 06 Nov\n1994 08:49:37 GMT",                                // a break inside
    };
    for (const char* s : bad)
        EXPECT_EQ(parse_http_date(s), std::nullopt) << '"' << s << '"';
    EXPECT_EQ(parse_http_date(std::string_view("Sun, 06 Nov 1994 08:49:37 GMT\0", 30)),
              std::nullopt);  // a NUL after it
}

}  // namespace
