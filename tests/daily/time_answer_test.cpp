// Which answers the daily reward believes, and reading either form of answer.
#include <gtest/gtest.h>

#include "game/daily/time_answer.h"

namespace {

using namespace std::chrono;
using Moment = TimeAnswerCheck::Moment;

// A literal that does not parse fails the expectation, and the default WebTime lets the test go on
// without reading an empty optional.
WebTime web(const char* text) {
    const auto t = parse_web_time(text);
    EXPECT_TRUE(t) << text;
    return t.value_or(WebTime{});
}

TEST(TimeAnswer, BothFormsReadTheSameTimeInUtc) {
    const WebTime expected{2099, 3, 9, 22, 5, 7};
    EXPECT_EQ(read_time_answer(TimeForm::Text, "2099-03-09/22:05:07"), expected);
    EXPECT_EQ(read_time_answer(TimeForm::DateHeader, "Mon, 09 Mar 2099 22:05:07 GMT"), expected);
    // Each form is only itself.
    EXPECT_EQ(read_time_answer(TimeForm::Text, "Mon, 09 Mar 2099 22:05:07 GMT"), std::nullopt);
    EXPECT_EQ(read_time_answer(TimeForm::DateHeader, "2099-03-09/22:05:07"), std::nullopt);
    // Well formed but for the zone, which shows that the zone name is checked and not skipped.
    EXPECT_EQ(read_time_answer(TimeForm::DateHeader, "Mon, 09 Mar 2099 22:05:07 CET"),
              std::nullopt);
}

TEST(TimeAnswer, SecondsSince1970) {
    EXPECT_EQ(seconds_since_epoch(web("1970-01-01/00:00:00")), 0);
    // 10957 days to 2000-01-01 plus 31 + 29 for January and a leap February make 11017 days; times
    // 86400, plus one second, gives 951868801.
    EXPECT_EQ(seconds_since_epoch(web("2000-03-01/00:00:01")), 951868801);
    EXPECT_EQ(seconds_since_epoch(web("1969-12-31/23:59:59")), -1);
}

TEST(TimeAnswer, NothingBeforeTheBuildsYear) {
    const struct {
        const char* answer;
        bool believed;
    } cases[] = {
        {"1970-01-01/00:00:00", false},
        {"2025-12-31/23:59:59", false},
        {"2026-01-01/00:00:00", true},
        {"2999-12-31/23:59:59", true},  // nothing to judge the far future by yet
    };
    // The year is passed in, so the rows hold whatever year the tests are built in. No time has
    // been believed yet, so only the lower bound applies; an empty refusal means the answer is
    // believed.
    const TimeAnswerCheck check(2026);
    for (const auto& c : cases)
        EXPECT_EQ(check.refusal(web(c.answer), 3600, Moment::now()).empty(), c.believed)
            << c.answer;
    EXPECT_GE(build_year(), 2026);  // the year this was written
    EXPECT_EQ(
        TimeAnswerCheck().refusal(WebTime{build_year() - 1, 12, 31, 23, 59, 59}, 0, Moment::now()),
        "the year " + std::to_string(build_year() - 1) + " is before " +
            std::to_string(build_year()));
}

// With a time believed, the limit is that time plus 24 hours, the lock, and the larger advance of
// the two clocks. Two days asleep move the steady clock 10 s but the system clock 48 h, so
// 2099-03-12 23:00:00 passes. With the system clock set back 72 h the steady 10 s count instead,
// so 23:00:10 on the 10th passes and 23:00:11 does not.
TEST(TimeAnswer, NoLaterThanADayAfterTheLastTimeBelievedTheTimeSinceAndTheLock) {
    // Believed 2099-03-09 22:00:00; the lock is an hour, so with no time passed the latest
    // answer is 2099-03-10 23:00:00.
    const Moment then{steady_clock::time_point(hours(1000)), system_clock::time_point(hours(1000))};
    const struct {
        const char* name;
        const char* answer;
        seconds steady, system;  // how far each clock went on since then
        bool believed;
    } cases[] = {
        {"the same time", "2099-03-09/22:00:00", 0s, 0s, true},
        {"the server's clock back", "2099-03-01/00:00:00", 0s, 0s, true},
        {"the latest", "2099-03-10/23:00:00", 0s, 0s, true},
        {"a second after it", "2099-03-10/23:00:01", 0s, 0s, false},
        {"the far future", "2999-12-31/23:59:59", 0s, 0s, false},
        {"two days of play", "2099-03-12/23:00:00", 48h, 48h, true},
        {"two days of play and a second", "2099-03-12/23:00:01", 48h, 48h, false},
        {"two days asleep", "2099-03-12/23:00:00", 10s, 48h, true},
        {"the system clock set back", "2099-03-10/23:00:10", 10s, -72h, true},
        {"the system clock set back, later", "2099-03-10/23:00:11", 10s, -72h, false},
    };
    for (const auto& c : cases) {
        // A fresh check for each row, so that every answer is judged against the same believed
        // time.
        TimeAnswerCheck check(2026);
        check.believe(web("2099-03-09/22:00:00"), then);
        const Moment now{then.steady + c.steady, then.system + c.system};
        const std::string refusal = check.refusal(web(c.answer), 3600, now);
        EXPECT_EQ(refusal.empty(), c.believed) << c.name << ": " << refusal;
    }
}

}  // namespace
