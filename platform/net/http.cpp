/*
 * Runs queued HTTP requests one at a time on a worker thread with libcurl. get and date wrap the
 * address in a shared request, queue hands it over and wakes run, and fetch fills in the result.
 * done_ is stored with release order after that, so a thread that sees done() return true also
 * sees the finished result. The destructor raises stopping_, which both ends the loop and aborts a
 * running transfer through on_progress.
 */
#include "platform/net/http.h"

#include <curl/curl.h>

#include <cctype>
#include <string_view>

namespace gh {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

struct Transfer {
    std::string* body = nullptr;
    size_t limit = 0;
    bool too_long = false;
    const std::atomic<bool>* stopping = nullptr;
    // The Date headers of the last answer (an interim "100 Continue" starts over).
    std::string date;
    int dates = 0;
};

constexpr size_t kMaxDateBytes = 64;  // the real thing is 29; a longer one is no date anyway

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Checked before appending, so the body never grows past the limit: with 1000 of 1024 bytes
    // held, 24 more fit and 25 end the transfer. This also catches answers that declare no length
    // up front.
    if (t.body->size() + n > t.limit) {
        t.too_long = true;
        return 0;  // anything but n ends the transfer
    }
    t.body->append(data, n);
    return n;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    // libcurl passes one header line per call, the status line included, so a new status line
    // marks the start of another answer.
    if (line.starts_with("HTTP/")) {
        t.date.clear();
        t.dates = 0;
    } else if (starts_with_nocase(line, "date:")) {
        line.remove_prefix(5);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' ||
                                 line.back() == '\t'))
            line.remove_suffix(1);
        t.date = std::string(line.substr(0, kMaxDateBytes));
        ++t.dates;
    }
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort. It calls this regularly even when no data flows, so a
    // stalled transfer notices the stop too.
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

bool fetchable(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

HttpClient::HttpClient(HttpOptions options) : options_(options) {
    static CurlGlobal global;  // once per process, before the first handle
    // Started last, when the members the worker uses already exist.
    worker_ = std::thread([this] { run(); });
}

HttpClient::~HttpClient() {
    {
        // The flag is atomic, yet it is set under the mutex: otherwise the worker could test it,
        // miss the notification and then sleep for good, and join would hang.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    // After the join no other thread works on the queue, so no lock is taken. Callers may still
    // hold these requests, and marking them done keeps a polling caller from waiting forever.
    for (auto& r : queue_) {
        r->result_.error = "stopped before it was sent";
        r->done_.store(true, std::memory_order_release);
    }
}

std::shared_ptr<const HttpRequest> HttpClient::get(const std::string& url) {
    auto r = std::make_shared<HttpRequest>();
    r->url_ = url;
    return queue(std::move(r));
}

std::shared_ptr<const HttpRequest> HttpClient::date(const std::string& url) {
    auto r = std::make_shared<HttpRequest>();
    r->url_ = url;
    r->date_only_ = true;
    return queue(std::move(r));
}

std::shared_ptr<const HttpRequest> HttpClient::queue(std::shared_ptr<HttpRequest> r) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(r);
    }
    wake_.notify_one();
    return r;
}

void HttpClient::run() {
    for (;;) {
        std::shared_ptr<HttpRequest> r;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Tested before a request is taken, so whatever is left stays in the queue for the
            // destructor to fail.
            if (stopping_) return;
            r = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so callers can queue more while a transfer is under way.
        fetch(*r);
        r->done_.store(true, std::memory_order_release);
    }
}

void HttpClient::fetch(HttpRequest& r) {
    HttpResult& out = r.result_;
    if (r.date_only_ && !r.url_.starts_with("https://")) {
        // Anyone on the way could set the clock of a plain answer.
        out.error = "not an https: address";
        return;
    }
    if (!fetchable(r.url_)) {
        out.error = "not an http: or https: address";
        return;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        out.error = "cannot start a transfer";
        return;
    }
    std::string body;
    Transfer t;
    t.body = &body;
    t.limit = options_.max_body_bytes;
    t.stopping = &stopping_;
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, r.url_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, r.date_only_ ? "https" : "http,https");
    if (r.date_only_) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);  // HEAD: the headers are all we read
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    }
    if (!options_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file.c_str());
    // A redirect therefore ends a get as an error such as "HTTP status 301", while date can still
    // use its header.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // signals and threads do not mix
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options_.connect_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options_.total_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options_.max_body_bytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "grindhall");
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    curl_easy_cleanup(curl);

    // Tested first because on_data stopping the transfer reaches here as a plain write error,
    // which would not mention the limit.
    if (t.too_long || code == CURLE_FILESIZE_EXCEEDED) {
        out.error = "answer longer than " + std::to_string(options_.max_body_bytes) + " bytes";
    } else if (code != CURLE_OK) {
        out.error = message[0] ? message : curl_easy_strerror(code);
    } else if (r.date_only_) {
        // The status is not looked at here. Two Date headers fail, since nothing tells which one
        // to believe.
        if (t.dates == 1) {
            out.ok = true;
            out.body = std::move(t.date);
        } else {
            out.error = t.dates == 0 ? "the answer has no Date header"
                                     : "the answer has more than one Date header";
        }
    } else if (out.status < 200 || out.status > 299) {
        out.error = "HTTP status " + std::to_string(out.status);
    } else {
        out.ok = true;
        out.body = std::move(body);
    }
}

}  // namespace gh
