// The main of every test program: the tests run in a fresh temporary folder of their own, so a
// file a test (or anything it starts) writes by a relative name never lands in the folder the
// program was started from, such as the source tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// The tests stay off the network: the game's default time source is a host on the internet, so a
// web request to anything but loopback goes through a proxy that cannot be reached (port 0) and
// fails at once, as with no connection. Programs the tests start inherit it.
void stay_off_the_network() {
    setenv("https_proxy", "http://127.0.0.1:0", 1);
    setenv("http_proxy", "http://127.0.0.1:0", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    for (const char* name : {"HTTPS_PROXY", "ALL_PROXY", "all_proxy", "NO_PROXY"})
        unsetenv(name);
}

// The tests read English texts whatever the machine's language (the game asks LANGUAGE first); a
// test of the languages sets its own. Programs the tests start inherit it.
void speak_english() {
    setenv("LANGUAGE", "en", 1);
}
}  // namespace

int main(int argc, char** argv) {
    stay_off_the_network();
    speak_english();
    testing::InitGoogleMock(&argc, argv);
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "grindhall-run-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0) {
        std::perror("cannot make a temporary folder to run the tests in");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(buf.data(), ec);
    return result;
}
