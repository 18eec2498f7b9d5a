/*
 * Runs an HTTP server on a thread of its own that gives each GET the same canned answer and counts
 * the requests. In Hang mode the handler sleeps on a condition variable until the destructor sets
 * the release flag; one mutex guards that flag and the counter. Teardown must release, stop and
 * join in that order.
 */
#include "tests/daily/fake_endpoint.h"

#include <httplib.h>

#include <stdexcept>

#include "tools/time_server/time_service.h"

FakeEndpoint::FakeEndpoint(Mode mode, std::string body, int status)
    : server_(std::make_unique<httplib::Server>()) {
    server_->Get(".*", [this, mode, body, status](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        ++requests_;
        // The wait gives the mutex up, so requests() and the destructor can still lock it while an
        // answer hangs.
        if (mode == Mode::Hang) released_.wait(lock, [this] { return release_; });
        res.status = mode == Mode::Status ? status : 200;
        res.set_content(body, "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())  // stop() misses a server that has not begun
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeEndpoint::~FakeEndpoint() {
    {
        std::lock_guard lock(mutex_);
        release_ = true;
    }
    released_.notify_all();
    server_->stop();
    thread_.join();
}

int FakeEndpoint::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string closed_port_url() {
    gh::TimeService probe;
    const int port = probe.start();
    probe.stop();
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}
