// Reading the endpoint's answer and the stored claim time: what counts as a time.
#include <gtest/gtest.h>

#include <chrono>

#include "game/daily/web_time.h"
#include "tools/time_server/time_service.h"

namespace {

TEST(WebTime, ReadsTheAnswerAndItsNumbers) {
    const auto t = parse_web_time("2021-03-09/22:05:07");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->date_number(), 20210309);
    EXPECT_EQ(t->seconds_of_day(), 22 * 3600 + 5 * 60 + 7);
    EXPECT_EQ(t->date_text(), "2021-03-09");
    EXPECT_EQ(t->time_text(), "22:05:07");
    EXPECT_EQ(parse_web_time(" 2021-03-09/22:05:07\r\n"), t);  // blanks and line ends around it
}

TEST(WebTime, AnythingButAValidDateAndTimeIsNoTime) {
    const char* refused[] = {
        "",
        "Error",
        "<html><body>502 Bad Gateway</body></html>",
        "2021-03-09",                 // no time
        "2021-03-09/",                // empty time
        "2021-03-09 22:05:07",        // wrong separator
        "2021-03-09/22:05:07/extra",  // more than a date and a time
        "2021-3-09/22:05:07",         // one-digit month
        "21-03-09/22:05:07",          // two-digit year
        "2021-03-09/22:05",           // no seconds
        "2021-00-09/22:05:07",        // month 0
        "2021-13-09/22:05:07",        // month 13
        "2021-03-00/22:05:07",        // day 0
        "2021-04-31/22:05:07",        // April has 30 days
        "2021-02-29/22:05:07",        // not a leap year
        "1900-02-29/22:05:07",        // centuries are not leap years...
        "2021-03-09/24:00:00",        // hours 0-23
        "2021-03-09/22:60:07",        // minutes 0-59
        "2021-03-09/22:05:60",        // seconds 0-59
        "2021-03-09/2a:05:07",        // not digits
        "+021-03-09/22:05:07",        // no signs
        "2021-03-09\n/22:05:07",      // a break inside
    };
    for (const char* answer : refused) {
        EXPECT_FALSE(parse_web_time(answer)) << '"' << answer << '"';
    }
    EXPECT_TRUE(parse_web_time("2000-02-29/00:00:00"));  // ...but every 400th year is
    EXPECT_TRUE(parse_web_time("2024-12-31/23:59:59"));
}

TEST(WebTime, StoredClaimTimes) {
    struct Case {
        const char* text;
        int32_t seconds;  // -1: refused
    } cases[] = {
        {"22:00:00", 79200}, {"0:0:0", 0},      {"9:5:3", 32703},  {"23:59:59", 86399},
        {"24:00:00", -1},    {"12:60:00", -1},  {"Standby", -1},   {"", -1},
        {"12:00", -1},       {"012:00:00", -1}, {"12:00:00 ", -1}, {"-1:00:00", -1},
    };
    for (const auto& c : cases) {
        const auto s = parse_time_of_day(c.text);
        if (c.seconds < 0)
            EXPECT_FALSE(s) << c.text;
        else
            EXPECT_EQ(s, c.seconds) << c.text;
    }
}

TEST(WebTime, TheTimeServiceWritesWhatTheGameReads) {
    using namespace std::chrono;
    const auto at = sys_days{2024y / 2 / 29} + 23h + 59min + 58s + 900ms;
    EXPECT_EQ(gh::format_web_time(at), "2024-02-29/23:59:58");
    const auto t = parse_web_time(gh::format_web_time(at));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->date_number(), 20240229);
    EXPECT_EQ(gh::format_web_time(sys_days{1970y / 1 / 1}), "1970-01-01/00:00:00");
}

}  // namespace
