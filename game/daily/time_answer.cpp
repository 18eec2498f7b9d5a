/*
 * Picks the address to ask for the time, reads the answer by the form that belongs to that
 * address, and judges whether the result can be now. The form from `time_source` has to stay with
 * its answer, because `read_time_answer` chooses the parser by it. The check keeps state: until
 * `believe` stores a time and its clock moment, `refusal` tests the year alone.
 */
#include "game/daily/time_answer.h"

#include <algorithm>

#include "platform/net/http_date.h"
#include "platform/storage/settings.h"

TimeSource time_source(const gh::Settings& settings) {
    if (!settings.time_url.empty()) return {settings.time_url, TimeForm::Text};
    return {settings.date_url, TimeForm::DateHeader};
}

std::optional<WebTime> read_time_answer(TimeForm form, std::string_view answer) {
    if (form == TimeForm::Text) return parse_web_time(answer);
    const auto d = gh::parse_http_date(answer);
    if (!d) return std::nullopt;
    return WebTime{d->year, d->month, d->day, d->hour, d->minute, d->second};
}

int build_year() {
    return GH_BUILD_YEAR;
}

int64_t seconds_since_epoch(const WebTime& t) {
    using namespace std::chrono;
    // Counts whole days, leap days included: 1970-01-02 gives 1. The month has to be 1 to 12, or
    // the count is unspecified.
    const sys_days day{year(t.year) / month(unsigned(t.month)) / std::chrono::day(unsigned(t.day))};
    return int64_t(day.time_since_epoch().count()) * 86400 + t.seconds_of_day();
}

std::string TimeAnswerCheck::refusal(const WebTime& t, int64_t lock_seconds, Moment at) const {
    if (t.year < first_year_)
        return "the year " + std::to_string(t.year) + " is before " + std::to_string(first_year_);
    if (believed_) {
        using namespace std::chrono;
        // The larger of the two clocks: a machine that slept, or a system clock set back, must
        // not make a true answer look too late.
        const int64_t passed =
            std::max<int64_t>({0, duration_cast<seconds>(at.steady - believed_at_.steady).count(),
                               duration_cast<seconds>(at.system - believed_at_.system).count()});
        // With 1000000 believed, 60 seconds passed and a lock of 3600, the latest is 1090060. A
        // negative lock counts as 0.
        const int64_t latest = *believed_ + passed + std::max<int64_t>(lock_seconds, 0) + 86400;
        if (seconds_since_epoch(t) > latest)
            return "more than a day after the last time believed, the time since and the lock";
    }
    return {};
}

void TimeAnswerCheck::believe(const WebTime& t, Moment at) {
    believed_ = seconds_since_epoch(t);
    believed_at_ = at;
}
