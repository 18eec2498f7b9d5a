// The HTTP client against loopback servers: the answer, and each way of not getting one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/net/http.h"
#include "tests/daily/fake_endpoint.h"
#include "tools/time_server/time_service.h"

namespace {

using namespace std::chrono;
using Mode = FakeEndpoint::Mode;

// Polls every 2 ms until the request is done. The 20 s limit, far above the quick() time-outs,
// turns a request that never ends into a failed expectation instead of a stuck run.
gh::HttpResult wait_for(const std::shared_ptr<const gh::HttpRequest>& r) {
    const auto give_up = steady_clock::now() + seconds(20);
    while (!r->done() && steady_clock::now() < give_up)
        std::this_thread::sleep_for(milliseconds(2));
    EXPECT_TRUE(r->done());
    return r->result();
}

// The 1024-byte cap is the boundary that the 1025-byte and 1024-byte bodies below sit on either
// side of; the 500 ms total is what ends the hanging case.
gh::HttpOptions quick() {
    return {.connect_timeout_ms = 300, .total_timeout_ms = 500, .max_body_bytes = 1024};
}

TEST(Http, FetchesTheTimeServiceAnswer) {
    gh::TimeService service([] { return sys_days{2021y / 3 / 9} + 22h + 5min + 7s; });
    const int port = service.start();
    ASSERT_GT(port, 0);
    gh::HttpClient client(quick());
    const auto r = wait_for(client.get("http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "2021-03-09/22:05:07");
}

// expect_status is 0 where no status arrived in time; otherwise the server's status is kept even
// though the request failed.
struct Failure {
    const char* name;
    Mode mode;
    std::string body;
    int status;
    long expect_status;
    const char* error;  // part of the reason
};

// The 500 row carries a well-formed time as its body, so an empty r.body shows that a failed
// request hands over nothing that could be read as an answer. The 1025-byte row fails despite its
// status of 200.
TEST(Http, EveryFailureComesBackAsAnErrorWithNoBody) {
    const Failure cases[] = {
        {"server error", Mode::Status, "2021-03-09/22:00:00", 500, 500, "HTTP status 500"},
        {"not found", Mode::Status, "", 404, 404, "HTTP status 404"},
        {"longer than 1 KiB", Mode::Body, std::string(1025, 'x'), 200, 200, "longer than 1024"},
        {"slow", Mode::Hang, "2021-03-09/22:00:00", 200, 0, "timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEndpoint server(c.mode, c.body, c.status);
        gh::HttpClient client(quick());
        const auto start = steady_clock::now();
        const auto r = wait_for(client.get(server.url()));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, c.expect_status);
        EXPECT_TRUE(r.body.empty());
        EXPECT_THAT(r.error, testing::HasSubstr(c.error));
        EXPECT_LT(steady_clock::now() - start, seconds(5));  // the time-out holds
    }
}

TEST(Http, AnswerOfExactlyTheLimitIsTaken) {
    FakeEndpoint server(Mode::Body, std::string(1024, 'x'));
    gh::HttpClient client(quick());
    const auto r = wait_for(client.get(server.url()));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body.size(), 1024u);
}

TEST(Http, NothingListeningAndOtherSchemesFail) {
    gh::HttpClient client(quick());
    const auto down = wait_for(client.get(closed_port_url()));
    EXPECT_FALSE(down.ok);
    EXPECT_EQ(down.status, 0);
    EXPECT_FALSE(down.error.empty());
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "", "127.0.0.1:80"}) {
        const auto r = wait_for(client.get(url));
        EXPECT_FALSE(r.ok) << url;
        EXPECT_EQ(r.error, "not an http: or https: address") << url;
    }
}

TEST(Http, RedirectsAreNotFollowed) {
    FakeEndpoint server(Mode::Status, "", 302);
    gh::HttpClient client(quick());
    // A 302 counts as a failure, with its status passed on to the caller.
    const auto r = wait_for(client.get(server.url()));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 302);
}

TEST(Http, ClosingTheClientEndsATransferInProgress) {
    FakeEndpoint server(Mode::Hang);
    std::shared_ptr<const gh::HttpRequest> first, queued;
    const auto start = steady_clock::now();
    {
        // The 60 s total time-out lies well beyond the 10 s allowed below, so it is the client's
        // destruction at the end of this block that has to end the hanging requests.
        gh::HttpClient client({.connect_timeout_ms = 5000, .total_timeout_ms = 60000});
        first = client.get(server.url());
        queued = client.get(server.url());
        // Waits until the handler has a request, so the client is destroyed with a transfer really
        // under way.
        while (server.requests() == 0)
            std::this_thread::sleep_for(milliseconds(2));
    }
    EXPECT_LT(steady_clock::now() - start, seconds(10));
    // Both handles outlive the client, and each must be done, as a failure, although the server
    // has still not answered.
    ASSERT_TRUE(first->done());
    ASSERT_TRUE(queued->done());
    EXPECT_FALSE(first->result().ok);
    EXPECT_FALSE(queued->result().ok);
}

}  // namespace
