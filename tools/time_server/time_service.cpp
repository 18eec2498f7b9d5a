/*
 * Answers any GET with the current UTC time as plain text. The constructor registers one handler,
 * which reads a shared clock under a mutex and passes the result to the formatter. Serving either
 * runs on a background thread between start and stop, or blocks the caller in listen.
 */
#include "tools/time_server/time_service.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace gh {
namespace {
std::mutex clock_mutex;  // the clock may be changed by a test while a request is answered
}

std::string format_web_time(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Flooring rounds toward the past, so the time of day is never negative: one second before the
    // epoch gives 1969-12-31/23:59:59.
    const auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{floor<seconds>(t - day)};
    // Keeps the year to four digits, so the text is always 19 characters; year 12000 prints as
    // 9999.
    const int y = std::clamp(int(ymd.year()), 0, 9999);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u/%02d:%02d:%02d", y, unsigned(ymd.month()),
                  unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                  int(hms.seconds().count()));
    return text;
}

TimeService::TimeService(Clock clock)
    : clock_(std::make_shared<Clock>(
          clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))),
      server_(std::make_unique<httplib::Server>()) {
    // The handler shares ownership of the clock object, so a function assigned by set_clock takes
    // effect from the next request.
    auto clock_ptr = clock_;
    server_->Get(".*", [clock_ptr](const httplib::Request&, httplib::Response& res) {
        std::chrono::system_clock::time_point now;
        {
            std::lock_guard lock(clock_mutex);
            now = (*clock_ptr)();
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content(format_web_time(now), "text/plain");
    });
}

TimeService::~TimeService() {
    stop();
}

void TimeService::set_clock(Clock clock) {
    std::lock_guard lock(clock_mutex);
    *clock_ = std::move(clock);
}

int TimeService::start(const std::string& host, int port) {
    const int bound = port == 0 ? server_->bind_to_any_port(host)
                                : (server_->bind_to_port(host, port) ? port : -1);
    if (bound < 0) return -1;
    // Bound already, so connections wait in the backlog; but stop() only reaches a server that
    // is running, so do not hand back before it is.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

bool TimeService::listen(const std::string& host, int port) {
    return server_->listen(host, port);
}

void TimeService::stop() {
    server_->stop();
    // The joinable test lets the destructor repeat an explicit stop, or follow a failed start.
    if (thread_.joinable()) thread_.join();
}

}  // namespace gh
