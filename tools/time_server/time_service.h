#pragma once
// The small web time service the game asks for the date: every GET is answered with the UTC date
// and time as plain text, "YYYY-MM-DD/HH:MM:SS". It runs as its own program (time_server) or
// inside a test on a loopback port.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace gh {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// "YYYY-MM-DD/HH:MM:SS" of `t` in UTC. Years outside 0..9999 are clamped to those bounds.
std::string format_web_time(std::chrono::system_clock::time_point t);

class TimeService {
  public:
    // `clock` says what time it is; the real clock unless a test sets one.
    explicit TimeService(Clock clock = {});
    ~TimeService();
    TimeService(const TimeService&) = delete;
    TimeService& operator=(const TimeService&) = delete;

    // Binds `host`:`port` (0: any free port) and serves on a thread of its own. Returns the port,
    // or -1 when it cannot bind.
    int start(const std::string& host = "127.0.0.1", int port = 0);
    // Serves on the calling thread until stop() (from elsewhere) or a signal ends it.
    bool listen(const std::string& host, int port);
    void stop();

    void set_clock(Clock clock);

  private:
    std::shared_ptr<Clock> clock_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

}  // namespace gh
