#pragma once
// Starts a program directly, with an argument vector and never through a shell, and keeps what
// it printed: the tests' only way of running a program.
#include <string>
#include <vector>

struct Outcome {
    int code;         // the exit code; -1 when the program did not exit by itself
    std::string out;  // standard output and standard error, as they came
};

struct ProcessEnv {
    std::vector<std::string> set;    // NAME=value, added to (or replacing in) the environment
    std::vector<std::string> unset;  // NAME, removed from it
};

// Runs argv[0] (looked up in PATH when it has no slash) with `argv` and waits for it. Standard
// input is /dev/null. A program that cannot be started gives code 127 and says why in `out`.
Outcome run_process(const std::vector<std::string>& argv, const ProcessEnv& env = {});

// The words of `text`, split at white space; no quoting, no expansion.
std::vector<std::string> split_words(const std::string& text);
