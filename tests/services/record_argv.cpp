// record_argv FILE ARGS...: appends "ppid=N" and then each of ARGS on a line of its own to FILE.
// The parent's id shows whether anything (a shell) stood between the game and this program.
// Several may run at once: each entry goes out in one append, so entries never interleave.
#include <fcntl.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string entry = "ppid=" + std::to_string(getppid()) + "\n";
    for (int i = 2; i < argc; ++i)
        entry += std::string(argv[i]) + "\n";
    entry += "--\n";
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    const bool ok = write(fd, entry.data(), entry.size()) == ssize_t(entry.size());
    return close(fd) == 0 && ok ? 0 : 1;
}
