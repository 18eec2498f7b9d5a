/*
 * Runs a program to its end and hands back its exit code and output in one value. run_process
 * builds the child's environment and argument arrays, spawns it with both output streams on one
 * pipe, reads that pipe until it closes and only then collects the exit status. split_words makes
 * a word list that can serve as the arguments.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

extern char** environ;

namespace {

std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

}  // namespace

Outcome run_process(const std::vector<std::string>& argv, const ProcessEnv& env) {
    if (argv.empty()) return {127, "no program to run\n"};
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e, name = name_of(entry);
        bool drop = false;
        for (const auto& u : env.unset)
            drop = drop || u == name;
        for (const auto& s : env.set)
            drop = drop || name_of(s) == name;
        if (!drop) vars.push_back(entry);
    }
    // Inherited entries of the same names were left out above, so with A=1 inherited and A=2 set
    // the child gets only A=2.
    vars.insert(vars.end(), env.set.begin(), env.set.end());
    std::vector<char*> cargv, cenv;
    // The spawn call takes mutable pointers, so they point into copies; args and vars must not
    // change once these are taken.
    std::vector<std::string> args = argv;
    for (auto& a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& v : vars)
        cenv.push_back(v.data());
    cenv.push_back(nullptr);

    int pipe_fds[2];
    // Close-on-exec shuts the pipe's own descriptors in the child, while the dup2 copies at 1 and
    // 2 stay open.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {127, std::string("pipe: ") + strerror(errno)};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    // As long as the parent held a write end, the read loop below would never see end of file.
    close(pipe_fds[1]);
    Outcome o{127, {}};
    if (err != 0) {
        close(pipe_fds[0]);
        o.out = argv[0] + ": " + strerror(err) + "\n";
        return o;
    }
    // Reading comes before waitpid: a child that fills the pipe blocks until somebody reads it.
    char buf[4096];
    for (;;) {
        const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n > 0) {
            o.out.append(buf, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipe_fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}
