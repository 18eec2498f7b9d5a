// record_argv FILE ARGS...: appends "ppid=N" and then each of ARGS on a line of its own to FILE.
// The parent's id shows whether anything (a shell) stood between the game and this program.
#include <unistd.h>

#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ofstream out(argv[1], std::ios::app | std::ios::binary);
    out << "ppid=" << getppid() << "\n";
    for (int i = 2; i < argc; ++i)
        out << argv[i] << "\n";
    out << "--\n";
    return out ? 0 : 1;
}
