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

int main(int argc, char** argv) {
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
