// The server's clock over HTTPS, against a loopback server whose authority is made for the test:
// the client trusts it only when given its file, and checks every certificate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/net/http.h"
#include "tests/net/tls_server.h"

namespace {

using namespace std::chrono;
using testing::HasSubstr;

constexpr const char* kDate = "Tue, 09 Mar 2027 22:05:07 GMT";

// Polls every 2 ms, for at most 20 seconds. That is well past the 4000 ms total timeout set in
// trusting(), so a request that times out there still reports its own error.
gh::HttpResult wait_for(const std::shared_ptr<const gh::HttpRequest>& r) {
    const auto give_up = steady_clock::now() + seconds(20);
    while (!r->done() && steady_clock::now() < give_up)
        std::this_thread::sleep_for(milliseconds(2));
    EXPECT_TRUE(r->done());
    return r->result();
}

gh::HttpOptions trusting(const TlsServer& server) {
    return {.connect_timeout_ms = 2000, .total_timeout_ms = 4000, .ca_file = server.ca_file()};
}

// Succeeds even for 404 and 503, since only the Date header is asked for; its text comes back in
// the body field. The 301 must come back as 301, so a redirect is not followed.
TEST(HttpsDate, AsksWithHeadAndAnswersTheDateHeaderWhateverTheStatus) {
    TlsServer server;
    gh::HttpClient http(trusting(server));
    for (int status : {200, 204, 301, 404, 503}) {
        server.set_dates({kDate}, status);
        const gh::HttpResult r = wait_for(http.date(server.url()));
        EXPECT_TRUE(r.ok) << status << ": " << r.error;
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.body, kDate);
    }
    EXPECT_EQ(server.last_method(), "HEAD");
}

// Two equal dates are refused too: the count decides, not whether the values disagree.
TEST(HttpsDate, NoDateHeaderOrMoreThanOneIsAnError) {
    const struct {
        std::vector<std::string> dates;
        const char* error;
    } cases[] = {
        {{}, "the answer has no Date header"},
        {{kDate, kDate}, "the answer has more than one Date header"},
    };
    TlsServer server;
    gh::HttpClient http(trusting(server));
    for (const auto& c : cases) {
        server.set_dates(c.dates);
        const gh::HttpResult r = wait_for(http.date(server.url()));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.body, "");
    }
}

TEST(HttpsDate, AServerOutsideTheTrustedAuthoritiesIsRefusedBeforeItAnswers) {
    TlsServer server, other;
    server.set_date(kDate);
    // Trusting another authority, and trusting the system's store: neither knows this one.
    for (const auto& options : {trusting(other), gh::HttpOptions{}}) {
        gh::HttpClient http(options);
        const gh::HttpResult r = wait_for(http.date(server.url()));
        EXPECT_FALSE(r.ok);
        // The TLS handshake fails before any HTTP answer, so there is no status to report.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.body, "");
        EXPECT_THAT(r.error, HasSubstr("certificate"));
    }
    // The server counts in its request handler, so zero means that neither client got as far as a
    // request it served.
    EXPECT_EQ(server.requests(), 0);
}

TEST(HttpsDate, OnlyHttpsAddressesAreAsked) {
    TlsServer server;
    gh::HttpClient http(trusting(server));
    // Dropping the five letters of "https" keeps the separator, host and port, so the plain
    // address names the same live server.
    const std::string plain = "http" + server.url().substr(5);
    for (const std::string& url : {plain, std::string("ftp://127.0.0.1/"), std::string("")}) {
        const gh::HttpResult r = wait_for(http.date(url));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "not an https: address") << url;
    }
    EXPECT_EQ(server.requests(), 0);
}

}  // namespace
