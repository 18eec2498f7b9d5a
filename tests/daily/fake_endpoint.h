#pragma once
// A loopback endpoint that answers badly on purpose: a status, a body of our choosing, or no
// answer until it is let go. The good answers come from the shipped time service.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

class FakeEndpoint {
  public:
    enum class Mode { Body, Status, Hang };
    FakeEndpoint(Mode mode, std::string body = {}, int status = 200);
    ~FakeEndpoint();  // lets a hanging answer go, then stops
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int requests() const;

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    int requests_ = 0;
};

// An address on loopback where nothing listens: a port that was just bound and let go.
std::string closed_port_url();
