// Any bytes as the time endpoint's answer and as a server's Date header: the readers must not
// crash, and whatever they take must be a real date and time that reads back the same from its
// own text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/daily/web_time.h"
#include "platform/net/http_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    if (const auto t = parse_web_time(answer)) {
        if (t->month < 1 || t->month > 12 || t->day < 1 || t->day > 31) std::abort();
        if (t->hour < 0 || t->hour > 23 || t->minute < 0 || t->minute > 59) std::abort();
        if (t->second < 0 || t->second > 59) std::abort();
        if (t->date_number() < 101 || t->date_number() > 99991231) std::abort();
        if (parse_web_time(t->text()) != t) std::abort();
        if (parse_time_of_day(t->time_text()) != t->seconds_of_day()) std::abort();
    }
    if (const auto d = gh::parse_http_date(answer)) {
        const WebTime t{d->year, d->month, d->day, d->hour, d->minute, d->second};
        if (parse_web_time(t.text()) != t) std::abort();  // a real day and an in-range clock
    }
    if (const auto s = parse_time_of_day(answer)) {
        if (*s < 0 || *s >= 24 * 3600) std::abort();
    }
    return 0;
}
