// The log on disk: its line format, the previous run's file, the size limit.
#include "platform/engine/log_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A scratch directory for one test. The constructor makes it and the destructor deletes it with
// its contents, so a test declares it before whatever opens files inside it.
struct Folder {
    fs::path path;
    Folder() {
        // mkdtemp writes the final name over the six X's in the buffer it gets, so the template
        // has to be a writable string.
        std::string tmpl = (fs::temp_directory_path() / "gh-log-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~Folder() {
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Returns the file's bytes unchanged. A file that can't be opened gives an empty string, so the
// expectation on the text fails, not the read.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(LogFileLine, CarriesTheTimeAndLevelAndIndentsFurtherLines) {
    // The dot matches neither \n nor \r, so the pattern is tried on the first line alone, and a
    // carriage return left in it would fail the match.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(info|warning|error)\] .*)");
    struct Case {
        gh::LogLevel level;
        const char* text;
        const char* word;
        const char* after;  // what follows the level
    };
    // In the last case the \r is dropped, and the closing \n still opens a second line, which
    // comes out as four spaces and nothing else.
    const Case cases[] = {
        {gh::LogLevel::Info, "Show Int", "[info] ", "Show Int\n"},
        {gh::LogLevel::Warning, "a\nb", "[warning] ", "a\n    b\n"},
        {gh::LogLevel::Error, "x\r\n", "[error] ", "x\n    \n"},
    };
    for (const Case& c : cases) {
        const std::string line = gh::log_file_line(c.level, c.text);
        const std::string first = line.substr(0, line.find('\n'));
        EXPECT_TRUE(std::regex_match(first, shape)) << line;
        EXPECT_EQ(line.substr(line.find(c.word) + std::string(c.word).size()), c.after) << line;
    }
}

TEST(LogFile, EachStartKeepsThePreviousRunAndTheSizeStaysBounded) {
    Folder dir;
    {
        // The inner scope closes this log before the next one opens on the same folder, as a
        // restart would.
        gh::LogFile first(dir.path / "state");
        ASSERT_TRUE(first.is_open()) << first.error();
        first.write(gh::log_file_line(gh::LogLevel::Info, "first run"));
    }
    {
        gh::LogFile second(dir.path / "state", 1000);
        second.write(gh::log_file_line(gh::LogLevel::Info, "second run"));
        EXPECT_THAT(slurp(dir.path / "state" / "grindhall.log.old"), HasSubstr("first run"));
        EXPECT_THAT(slurp(second.path()), HasSubstr("second run"));
        // Past the limit the file starts again, the earlier lines kept as .old.
        for (int i = 0; i < 40; ++i)
            second.write(gh::log_file_line(gh::LogLevel::Info, "line " + std::to_string(i)));
        EXPECT_LE(fs::file_size(second.path()), 1000u);
        EXPECT_LE(fs::file_size(dir.path / "state" / "grindhall.log.old"), 1000u);
        const std::string now = slurp(second.path());
        EXPECT_THAT(now, HasSubstr("The log grew past its size limit; its earlier lines are in "
                                   "grindhall.log.old."));
        EXPECT_THAT(now, HasSubstr("line 39\n"));
    }
}

TEST(LogFile, AFolderThatCannotBeMadeSaysWhyAndTakesLinesQuietly) {
    Folder dir;
    // A plain file stands where a folder is needed, so "file/state" can't be created. The
    // temporary stream closes at the end of the statement.
    std::ofstream(dir.path / "file") << "in the way";
    gh::LogFile log(dir.path / "file" / "state");
    EXPECT_FALSE(log.is_open());
    EXPECT_THAT(log.error(), HasSubstr("cannot open "));
    // Nothing is checked after this call: the test passes if writing to a log that never opened
    // neither throws nor crashes.
    log.write("ignored\n");
}

TEST(LogTap, GetsEveryLineWholeWithItsLevel) {
    gh::Log log;
    std::vector<std::pair<gh::LogLevel, std::string>> seen;
    // The tap is handed a view, and the pair stores its own string, so the text can still be
    // compared after the call returns.
    log.set_tap([&](gh::LogLevel l, std::string_view s) { seen.emplace_back(l, s); });
    log.write("plain");
    log.write(gh::LogLevel::Warning, std::string(3000, 'w'));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::pair(gh::LogLevel::Info, std::string("plain")));
    EXPECT_EQ(seen[1].first, gh::LogLevel::Warning);
    EXPECT_EQ(seen[1].second.size(), 3000u);
    EXPECT_EQ(log.lines().back().size(), gh::Log::kMaxLineBytes + 3);  // memory keeps it short
}

}  // namespace
