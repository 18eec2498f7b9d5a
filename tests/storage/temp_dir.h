#pragma once
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// A fresh folder per test, removed afterwards (permissions restored first so removal works).
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "gh-test-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path = mkdtemp(buf.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

inline std::vector<std::string> list_dir(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
