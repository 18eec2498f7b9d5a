#pragma once
// Runs the real program (GRINDHALL_BIN, set by the test's build) with a command line and keeps
// what it printed, standard error included. The words of `args` go to the program as they are
// (split at white space, never through a shell); leading NAME=value words set its environment.
#include <string>

#include "tests/support/process.h"

// The program `run` starts; a test may point it at a copy (one another user can reach, say).
inline std::string& program_path() {
    static std::string path = GRINDHALL_BIN;
    return path;
}

inline Outcome run(const std::string& args, const ProcessEnv& env = {}) {
    std::vector<std::string> words = split_words(args);
    ProcessEnv e = env;
    size_t first = 0;
    while (first < words.size() && words[first].find('=') != std::string::npos &&
           words[first][0] != '-')
        e.set.push_back(words[first++]);
    std::vector<std::string> argv{program_path()};
    argv.insert(argv.end(), words.begin() + long(first), words.end());
    return run_process(argv, e);
}
