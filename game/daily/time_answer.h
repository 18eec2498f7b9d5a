#pragma once
// Where the daily reward takes the time from, and which answers it believes.
//
// Two forms of address: the text endpoint of one's own (`time_url`, answered in the web time
// form), and any well-known HTTPS host whose Date header states its clock (`date_url`). The text
// endpoint is asked whenever one is set; otherwise the Date header.
//
// An answer is no answer when it cannot be now: a year before this build was made, or, once this
// run believes a time, later than that time plus the real time since, the lock and a day. So a
// server's broken clock can neither let a claim be made twice in a day (an answer in 1970) nor
// record a claim in a far year that locks the reward for good (an answer in 2999).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/daily/web_time.h"

namespace gh {
struct Settings;
}

enum class TimeForm { DateHeader, Text };

struct TimeSource {
    std::string url;
    TimeForm form = TimeForm::DateHeader;
};
TimeSource time_source(const gh::Settings& settings);

// An answer of either form as a web time: the Date header is read strictly and taken in UTC.
std::optional<WebTime> read_time_answer(TimeForm form, std::string_view answer);

// The year this build was made, in UTC.
int build_year();

class TimeAnswerCheck {
  public:
    // Both clocks: the steady one stops while the machine sleeps, the system one can be set.
    struct Moment {
        std::chrono::steady_clock::time_point steady;
        std::chrono::system_clock::time_point system;
        static Moment now() {
            return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
        }
    };

    explicit TimeAnswerCheck(int first_year = build_year()) : first_year_(first_year) {}

    // Why `t`, arriving at `at`, cannot be now; empty when it may be. `lock_seconds` is the
    // reward's lock length.
    std::string refusal(const WebTime& t, int64_t lock_seconds, Moment at) const;
    // `t` is believed: later answers are judged against it.
    void believe(const WebTime& t, Moment at);

  private:
    int first_year_;
    std::optional<int64_t> believed_;  // seconds since 1970-01-01 UTC
    Moment believed_at_{};
};

// Seconds since 1970-01-01 00:00:00 UTC.
int64_t seconds_since_epoch(const WebTime& t);
