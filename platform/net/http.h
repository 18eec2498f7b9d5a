#pragma once
// One HTTP GET at a time, off the main thread. The game asks, goes on with its frames and looks
// at the answer in a later frame; nothing it does ever waits on the network.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace gh {

struct HttpOptions {
    long connect_timeout_ms = 5000;  // reaching the host
    long total_timeout_ms = 10000;   // the whole exchange
    size_t max_body_bytes = 1024;    // longer answers are refused, not cut short
    // Certificates of the authorities HTTPS answers are checked against: a PEM file, or empty for
    // the system's own store. Checking is never switched off; a test trusts its own authority.
    std::string ca_file = {};
};

struct HttpResult {
    bool ok = false;    // a complete answer with a 2xx status (`date`: with one Date header)
    long status = 0;    // HTTP status, 0 when no answer came
    std::string body;   // the answer as received (`date`: the Date header; empty unless ok)
    std::string error;  // why it is not ok, one line
};

// A request in flight. `done()` turns true on the worker; read `result()` only after that.
class HttpRequest {
  public:
    bool done() const { return done_.load(std::memory_order_acquire); }
    const HttpResult& result() const { return result_; }

  private:
    friend class HttpClient;
    std::string url_;
    bool date_only_ = false;
    HttpResult result_;
    std::atomic<bool> done_{false};
};

// Only http: and https: addresses are fetched, redirects are not followed, and the answer must
// fit `max_body_bytes`. Destroying the client stops a transfer in progress and joins the worker;
// requests still queued then finish as failed.
class HttpClient {
  public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::shared_ptr<const HttpRequest> get(const std::string& url);
    // A HEAD request to an https: address for the server's clock: the answer is its one Date
    // header, whatever the status (a server states its time on a redirect or an error too).
    std::shared_ptr<const HttpRequest> date(const std::string& url);
    const HttpOptions& options() const { return options_; }

  private:
    std::shared_ptr<const HttpRequest> queue(std::shared_ptr<HttpRequest> r);
    void run();
    void fetch(HttpRequest& r);

    HttpOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<HttpRequest>> queue_;
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};

}  // namespace gh
