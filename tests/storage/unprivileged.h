#pragma once
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

// Runs `body` in a child process for whom permission bits hold, and returns what it returned.
// An ordinary user runs it as itself. Root reads and writes through any mode, so there the child
// first hands `dir` (and what is in it) to the unprivileged user "nobody" and becomes that user:
// a folder made read-only then really refuses writes. The parent, root or not, can look at
// everything afterwards. Tests put what they saw into the returned text.
inline std::string unprivileged(const std::filesystem::path& dir,
                                const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "(no pipe)";
    const pid_t child = fork();
    if (child < 0) return "(no fork)";
    if (child == 0) {
        close(fds[0]);
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("nobody");
            if (!pw) _exit(3);
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
                if (lchown(e.path().c_str(), pw->pw_uid, pw->pw_gid) != 0) _exit(4);
            if (chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0 || setgroups(0, nullptr) != 0 ||
                setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
                _exit(5);
        }
        const std::string out = body();
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) _exit(6);
            done += size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the child failed with status " + std::to_string(status) + ")";
    return out;
}
