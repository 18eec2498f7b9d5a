#pragma once
// Runs the real program (GRINDHALL_BIN, set by the test's build) with a command line and keeps
// what it printed, standard error included.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct Outcome {
    int code;
    std::string out;
};

inline Outcome run(const std::string& args) {
    const std::string cmd = std::string(GRINDHALL_BIN) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p))
        out.append(buf.data(), n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
