/*
 * Writes a report from inside a fatal signal handler and finds it again on a later start. install
 * fills the fixed buffers and hooks the signals, and remember feeds a ring of log lines while the
 * program runs. For an uncaught exception on_terminate notes the text and aborts, which leads into
 * on_crash like any other fatal signal. write_report then leaves the report and a marker naming
 * it, which take_previous_report reads and removes.
 */
#include "platform/diag/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace gh::crash {

namespace {

namespace fs = std::filesystem;

// Everything the handler reads, set up before any crash.
char g_folder[PATH_MAX];
char g_version[64];
char g_tail[kTailLines][kTailLineBytes];
int g_tail_len[kTailLines];
int g_tail_next = 0;
char g_exception[512];
bool g_installed = false;
alignas(16) char g_alt_stack[64 * 1024];
volatile sig_atomic_t g_in_handler = 0;

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// ---- async-signal-safe writing: fixed buffers, write() only ------------------------------------

void put(int fd, const char* s, size_t n) {
    // write may take only part of the data or be interrupted, so the loop resumes where it
    // stopped; on any other failure the rest is dropped.
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

void put(int fd, const char* s) {
    put(fd, s, std::strlen(s));
}

// Decimal (or hex) of v into buf, zero-padded to `width`; returns the length.
size_t format_unsigned(char* buf, unsigned long long v, int width = 0, int base = 10) {
    char tmp[32];
    size_t n = 0;
    // Digits come out lowest first and are reversed below: 7 at width 2 is "70" in tmp and "07" in
    // buf. The do loop gives zero its one digit. No terminator is added.
    do {
        tmp[n++] = "0123456789abcdef"[v % unsigned(base)];
        v /= unsigned(base);
    } while (v && n < sizeof tmp);
    while (n < size_t(width) && n < sizeof tmp)
        tmp[n++] = '0';
    for (size_t i = 0; i < n; ++i)
        buf[i] = tmp[n - 1 - i];
    return n;
}

void put_number(int fd, unsigned long long v, int width = 0, int base = 10) {
    char buf[32];
    put(fd, buf, format_unsigned(buf, v, width, base));
}

struct CivilTime {
    long long year;
    unsigned month, day, hour, minute, second;
};

// UTC calendar time from seconds since 1970 by arithmetic alone (gmtime may lock).
CivilTime civil_time(long long t) {
    long long days = t / 86400, rest = t % 86400;
    // Division rounds toward zero, so t = -1 gives day 0 and rest -1; this turns it into day -1,
    // second 86399.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Moves day 0 to 1 March of year 0, which puts the leap day at the end of each counted year.
    // The calendar repeats every 146097 days, or 400 years, called an era here.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, so 10 is January, and January and February belong to the next
    // calendar year. For t = 0 the steps give era 4, yoe 369, doy 306 and mp 10, hence 1 January
    // 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    CivilTime c;
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    c.year = (long long)yoe + era * 400 + (c.month <= 2);
    c.hour = unsigned(rest / 3600);
    c.minute = unsigned(rest / 60 % 60);
    c.second = unsigned(rest % 60);
    return c;
}

const char* signal_words(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV, a bad memory access";
        case SIGABRT:
            return "SIGABRT, the program stopped itself";
        case SIGBUS:
            return "SIGBUS, a bad memory access";
        case SIGFPE:
            return "SIGFPE, an arithmetic fault";
        case SIGILL:
            return "SIGILL, an illegal instruction";
        default:
            return "an unexpected signal";
    }
}

void write_report(int sig, const siginfo_t* info) {
    const long long now = (long long)time(nullptr);
    const CivilTime c = civil_time(now);
    // "crash-YYYYMMDD-HHMMSS.txt"
    char name[64];
    size_t n = 0;
    // The name is built by hand because snprintf is not async-signal-safe. Both helpers stop one
    // byte short of the end, which leaves room for the terminator.
    auto add = [&](const char* s) {
        while (*s && n + 1 < sizeof name)
            name[n++] = *s++;
    };
    auto add_num = [&](unsigned long long v, int width) {
        char buf[32];
        const size_t k = format_unsigned(buf, v, width);
        for (size_t i = 0; i < k && n + 1 < sizeof name; ++i)
            name[n++] = buf[i];
    };
    add("crash-");
    add_num((unsigned long long)c.year, 4);
    add_num(c.month, 2);
    add_num(c.day, 2);
    add("-");
    add_num(c.hour, 2);
    add_num(c.minute, 2);
    add_num(c.second, 2);
    add(".txt");
    name[n] = '\0';

    char path[PATH_MAX + 80];
    const size_t folder_len = std::strlen(g_folder);
    std::memcpy(path, g_folder, folder_len);
    path[folder_len] = '/';
    std::memcpy(path + folder_len + 1, name, n + 1);

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        put(fd, "Grindhall ");
        put(fd, g_version);
        put(fd, " stopped unexpectedly.\nSignal: ");
        put_number(fd, unsigned(sig));
        put(fd, " (");
        put(fd, signal_words(sig));
        put(fd, ")\n");
        // A positive si_code means the kernel raised the fault, so si_addr is the address
        // involved; a signal sent by raise or kill carries none.
        if (info && (sig == SIGSEGV || sig == SIGBUS) && info->si_code > 0) {
            put(fd, "Address: 0x");
            put_number(fd, (unsigned long long)(uintptr_t)info->si_addr, 0, 16);
            put(fd, "\n");
        }
        if (g_exception[0]) {
            put(fd, "Uncaught exception: ");
            put(fd, g_exception);
            put(fd, "\n");
        }
        put(fd, "Time: ");
        put_number(fd, (unsigned long long)c.year, 4);
        put(fd, "-");
        put_number(fd, c.month, 2);
        put(fd, "-");
        put_number(fd, c.day, 2);
        put(fd, " ");
        put_number(fd, c.hour, 2);
        put(fd, ":");
        put_number(fd, c.minute, 2);
        put(fd, ":");
        put_number(fd, c.second, 2);
        put(fd, " UTC\n\nBacktrace:\n");
        void* frames[64];
        const int depth = backtrace(frames, 64);
        // Writes straight to the descriptor; backtrace_symbols would call malloc, and the heap may
        // be what broke.
        backtrace_symbols_fd(frames, depth, fd);
        put(fd, "\nLast log lines:\n");
        for (int i = 0; i < kTailLines; ++i) {
            const int at = (g_tail_next + i) % kTailLines;
            if (g_tail_len[at] <= 0) continue;
            put(fd, g_tail[at], size_t(g_tail_len[at]));
            put(fd, "\n");
        }
        ::close(fd);

        char marker[PATH_MAX + 80];
        std::memcpy(marker, g_folder, folder_len);
        marker[folder_len] = '/';
        std::memcpy(marker + folder_len + 1, kMarkerName, std::strlen(kMarkerName) + 1);
        // Written after the report is closed, so a fault midway through the report leaves no new
        // marker naming a cut-off file.
        const int mfd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (mfd >= 0) {
            put(mfd, name);
            put(mfd, "\n");
            ::close(mfd);
        }
    }
    put(STDERR_FILENO, "grindhall: the game stopped unexpectedly");
    if (fd >= 0) {
        put(STDERR_FILENO, "; a crash report is in ");
        put(STDERR_FILENO, path);
    }
    put(STDERR_FILENO, "\n");
}

void on_crash(int sig, siginfo_t* info, void*) {
    // The disposition is back to the default (SA_RESETHAND); a fault inside the report ends the
    // process at once rather than looping.
    if (!g_in_handler) {
        // SA_RESETHAND resets only the signal that arrived. A different one during the report
        // enters here again, and this flag sends it straight to raise.
        g_in_handler = 1;
        const int saved = errno;
        write_report(sig, info);
        errno = saved;
    }
    // Ends the process as the signal would have, once the handler returns.
    ::raise(sig);
}

void on_terminate() {
    const char* text = "an exception of an unknown type";
    std::string what;
    if (std::exception_ptr e = std::current_exception()) {
        try {
            // Rethrowing gives access to the exception's type: a std::exception supplies what(),
            // while other types, or an empty what(), keep the default text.
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            what = x.what();
        } catch (...) {
        }
    } else {
        text = "the program ended itself (std::terminate)";
    }
    if (!what.empty()) text = what.c_str();
    // The text must be in the fixed buffer before abort, whose SIGABRT runs write_report.
    std::strncpy(g_exception, text, sizeof g_exception - 1);
    g_exception[sizeof g_exception - 1] = '\0';
    std::abort();
}

}  // namespace

void install(const fs::path& folder, std::string_view version) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // An absolute path keeps reports in the same folder if the working directory changes later.
    const fs::path absolute = fs::absolute(folder, ec);
    const std::string text = (ec ? folder : absolute).string();
    std::strncpy(g_folder, text.c_str(), sizeof g_folder - 1);
    const size_t v = std::min(version.size(), sizeof g_version - 1);
    std::memcpy(g_version, version.data(), v);
    g_version[v] = '\0';
    // The first backtrace() loads its unwinder, which allocates: do it now, not in the handler.
    void* frames[4];
    (void)backtrace(frames, 4);

    stack_t ss{};
    ss.ss_sp = g_alt_stack;
    ss.ss_size = sizeof g_alt_stack;
    // An alternate stack belongs to the calling thread alone, which is why install has to run on
    // the main thread.
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        sigaction(sig, &sa, nullptr);
    std::set_terminate(on_terminate);
    g_installed = true;
}

bool installed() {
    return g_installed;
}

void remember(std::string_view line) {
    const int n = int(std::min(line.size(), size_t(kTailLineBytes)));
    std::memcpy(g_tail[g_tail_next], line.data(), size_t(n));
    // The length is stored apart, so a slot needs no terminator and can hold a full
    // kTailLineBytes.
    g_tail_len[g_tail_next] = n;
    g_tail_next = (g_tail_next + 1) % kTailLines;
}

std::optional<fs::path> take_previous_report(const fs::path& folder) {
    std::error_code ec;
    // Oldest first by name (the names carry the time), so the oldest go first.
    std::vector<fs::path> reports;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.starts_with("crash-") && file.ends_with(".txt")) reports.push_back(it->path());
    }
    std::sort(reports.begin(), reports.end());
    // Adding to i instead of subtracting from size() avoids unsigned wraparound with fewer than 10
    // reports. With 12, i takes 0 and 1, the two oldest.
    for (size_t i = 0; i + kKeptReports < reports.size(); ++i)
        fs::remove(reports[i], ec);

    const fs::path marker = folder / kMarkerName;
    if (!fs::exists(marker, ec)) return std::nullopt;
    char buf[128] = {};
    std::string name;
    if (FILE* f = std::fopen(marker.c_str(), "rb")) {
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        name.assign(buf, n);
    }
    // Removed before its content is checked, so a bad marker is not met again at every start.
    fs::remove(marker, ec);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    // Only a report's own name: the mark is a file anyone could have written.
    if (!name.starts_with("crash-") || !name.ends_with(".txt") ||
        name.find('/') != std::string::npos)
        return std::nullopt;
    const fs::path report = folder / name;
    if (!fs::is_regular_file(report, ec)) return std::nullopt;
    return report;
}

void test_hook_frame(long frame) {
    // Being static, the hook reads the environment once, on the first call. "segv:100" gives how
    // "segv" and frame 100; with no variable or no colon, frame stays -1 and nothing fires.
    static const struct Hook {
        std::string how;
        long frame = -1;
        Hook() {
            const char* v = std::getenv("GRINDHALL_TEST_CRASH");
            if (!v) return;
            const std::string s(v);
            const size_t colon = s.find(':');
            if (colon == std::string::npos) return;
            how = s.substr(0, colon);
            frame = std::strtol(s.c_str() + colon + 1, nullptr, 10);
        }
    } hook;
    if (hook.frame < 0 || frame < hook.frame) return;
    if (hook.how == "segv") ::raise(SIGSEGV);
    if (hook.how == "abort") std::abort();
    if (hook.how == "throw") {
        // An exception leaving a thread's function calls std::terminate, so no catch block around
        // the caller can stop it.
        std::thread([] { throw std::runtime_error("a test hook's exception"); }).join();
    }
}

}  // namespace gh::crash
