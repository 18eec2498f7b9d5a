#pragma once
// Crash reports. When the program dies of SIGSEGV, SIGABRT, SIGBUS, SIGFPE or SIGILL (an
// uncaught exception ends in SIGABRT, its text noted first), a report goes into the state
// folder beside the log: crash-YYYYMMDD-HHMMSS.txt (UTC) with the game's version, the signal,
// the backtrace and the last log lines. The next start finds it through the file "last-crash".
//
// The handler runs in a process that may be broken anywhere, so it only uses what was set up
// before: the folder's name, the version and the tail of the log live in fixed buffers, and it
// writes with write() alone.
//
// Test hook: GRINDHALL_TEST_CRASH=<how>:<frame> in the environment makes the game crash on
// purpose once that frame has run, <how> being "segv" (raises SIGSEGV), "abort" (calls abort())
// or "throw" (an exception nobody catches, on a thread of its own). The crash tests use it;
// it does nothing unless set.
#include <filesystem>
#include <optional>
#include <string_view>

namespace gh::crash {

inline constexpr const char* kMarkerName = "last-crash";
inline constexpr int kKeptReports = 10;
inline constexpr int kTailLines = 64;
inline constexpr int kTailLineBytes = 256;

// Installs the signal handlers (on a stack of their own, so a stack overflow is reported too)
// and the terminate handler. Call once, early, from the main thread. Makes the folder.
void install(const std::filesystem::path& folder, std::string_view version);
bool installed();

// Keeps a log line for the next report (cut to kTailLineBytes). Main thread.
void remember(std::string_view line);

// The report the previous run left, if any: returns its path and forgets the mark, so each
// report is told once. Also removes the oldest reports beyond kKeptReports.
std::optional<std::filesystem::path> take_previous_report(const std::filesystem::path& folder);

// The test hook above: crashes as asked once `frame` reaches the asked frame.
void test_hook_frame(long frame);

}  // namespace gh::crash
