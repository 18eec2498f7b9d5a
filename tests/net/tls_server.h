#pragma once
// A loopback HTTPS server for the tests, on a port of its own choosing, with an authority and a
// certificate for 127.0.0.1 made when it starts. Clients trust it only by being given the
// authority's file (`ca_file()`); its answers carry the Date headers the test sets.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

class TlsServer {
  public:
    TlsServer();
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string ca_file() const { return ca_file_.string(); }

    // The Date headers of the next answers, as sent: none, one, or more. The status is 204.
    void set_dates(std::vector<std::string> dates, int status = 204);
    void set_date(std::string date) { set_dates({std::move(date)}); }
    int requests() const;
    std::string last_method() const;

  private:
    std::filesystem::path dir_, ca_file_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::vector<std::string> dates_;
    int status_ = 204;
    int requests_ = 0;
    std::string last_method_;
};
