// Linked into every test binary: the tests stay off the network. A web request to anything but
// loopback goes through a proxy that cannot be reached (port 0) and fails at once, as with no
// connection; the game's default time source is a host on the internet. Programs the tests start
// inherit it.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kOffline = [] {
    setenv("https_proxy", "http://127.0.0.1:0", 1);
    setenv("http_proxy", "http://127.0.0.1:0", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    unsetenv("HTTPS_PROXY");
    unsetenv("ALL_PROXY");
    unsetenv("all_proxy");
    unsetenv("NO_PROXY");
    return true;
}();

}  // namespace
