// The balance tool: a few minutes of game time played by the simple player through the real
// game, the CSV and plot it writes, repeatability on a seed, and its command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/render/fonts.h"
#include "scenes/content.h"
#include "tests/game/harness.h"
#include "tools/balance/balance.h"
#include "tools/balance/plot.h"

namespace {

std::vector<std::vector<std::string>> rows_of(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream cells_in(line);
        for (std::string cell; std::getline(cells_in, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The column of that name in the header.
size_t column(const std::vector<std::string>& header, const std::string& name) {
    const auto it = std::find(header.begin(), header.end(), name);
    if (it == header.end()) throw std::logic_error("no column " + name);
    return size_t(it - header.begin());
}

// Width and height from a PNG's header chunk.
std::pair<uint32_t, uint32_t> png_size(const std::string& bytes) {
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    return {be32(16), be32(20)};
}

BalanceOptions minutes(double game_minutes, uint64_t seed, const TempDir& dir) {
    BalanceOptions o;
    o.seed = seed;
    o.hours = game_minutes / 60;
    o.sample_seconds = 10;
    o.out_csv = dir.path() / "run.csv";
    o.out_png = dir.path() / "run.png";
    return o;
}

}  // namespace

TEST(BalanceRun, ThreeMinutesOfPlayMakeProgressInARowPerSample) {
    TempDir out, data;
    BalanceOptions o = minutes(3, 4, out);
    o.data_dir = data.path();
    const BalanceResult r = run_balance(o);
    const auto rows = rows_of(out.read("run.csv"));
    ASSERT_EQ(rows.size(), 1u + 19u);  // the header, then 0 s to 180 s every 10 s
    const auto& header = rows[0];
    EXPECT_EQ(out.read("run.csv").substr(0, out.read("run.csv").find('\n')), kBalanceCsvHeader);
    for (size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), header.size()) << "row " << i;
        // A sample is taken on the first frame at or after its time.
        const double t = std::stod(rows[i][column(header, "seconds")]);
        EXPECT_GE(t, 10.0 * double(i - 1) - 1e-6) << "row " << i;
        EXPECT_LT(t, 10.0 * double(i - 1) + 0.5) << "row " << i;
    }
    const auto& first = rows[1];
    const auto& last = rows.back();
    auto at = [&](const std::vector<std::string>& row, const std::string& name) {
        return std::stod(row[column(header, name)]);
    };
    EXPECT_EQ(at(first, "coins"), 1000);
    EXPECT_EQ(at(first, "level"), 1);
    EXPECT_EQ(at(first, "on_slots"), 1);  // the first object, placed by the game
    // The player dropped objects, the machine cut them through and they paid.
    EXPECT_GT(at(last, "drops"), 5);
    EXPECT_GT(at(last, "adds"), 0);
    EXPECT_GT(at(last, "earned"), 1000);
    EXPECT_GT(at(last, "level"), 1);
    EXPECT_GT(at(last, "income"), 1);
    // Feeding the idle machine and the last-resort drop both drop an object.
    EXPECT_GE(r.actions.at("feed") + r.actions.at("drop"), long(at(last, "drops")));
    EXPECT_EQ(at(last, "earned"), at(last, "coins") - 1000 + at(last, "spent"));
    // What the CSV says is what the game saved.
    const auto save = nlohmann::json::parse(data.read("data.json"));
    EXPECT_EQ(std::stod(save["gameData"]["coins"].get<std::string>()), at(last, "coins"));
    EXPECT_EQ(save["gameData"]["totalKeys"].get<double>(), at(last, "keys"));
    EXPECT_NEAR(r.game_seconds, 180, 0.5);
    // Waiting with nothing to afford or drop: counted, never longer than the whole, and short.
    EXPECT_GE(at(last, "waiting"), at(last, "longest_wait"));
    EXPECT_LE(at(last, "longest_wait"), 60);
    EXPECT_NEAR(r.summary.longest_wait, at(last, "longest_wait"), 0.01);
    EXPECT_GT(r.summary.first_level_up, 0);
    EXPECT_LE(r.summary.first_level_up, 120) << "the first level-up within two minutes";

    const auto [w, h] = png_size(out.read("run.png"));
    EXPECT_EQ(w, 1200u);
    EXPECT_GT(h, 600u);
}

TEST(BalanceSummary, WindowsFirstLevelUpAndWaitsFromTheSamples) {
    // Samples every 5 minutes over an hour: the level rises at 10, 20, 30 and 60 minutes; coins
    // come in every 5 minutes but not from 20 to 30.
    std::vector<BalanceSample> samples;
    for (int i = 0; i <= 12; ++i) {
        BalanceSample s;
        s.seconds = 300.0 * i;
        s.level = 1 + (i >= 2) + (i >= 4) + (i >= 6) + (i >= 12);
        s.earned = 1000 * std::min(i, 4) + 1000 * std::max(0, i - 6);
        s.waiting = 2.0 * i;
        s.longest_wait = std::min(i, 7) * 1.5;
        samples.push_back(s);
    }
    const BalanceSummary s = summarize(samples);
    EXPECT_DOUBLE_EQ(s.first_level_up, 600);
    EXPECT_EQ(s.fewest_levels_per_half_hour, 1);   // 30 to 60 minutes: one level
    EXPECT_EQ(s.least_earned_per_ten_minutes, 0);  // 20 to 30 minutes: nothing
    EXPECT_DOUBLE_EQ(s.longest_wait, 10.5);
    EXPECT_DOUBLE_EQ(s.waiting, 24);
    const std::string line = summary_line(s);
    for (const char* part : {"first level-up after 600 s", "at least 1 levels in every 30 minutes",
                             "at least 0 coins earned in every 10 minutes",
                             "longest wait with nothing to afford or drop 10.5 s"})
        EXPECT_NE(line.find(part), std::string::npos) << line;

    // Never a level-up, and a run shorter than a window: nothing fits, nothing is claimed.
    samples.resize(2);
    for (auto& x : samples)
        x.level = 1;
    const BalanceSummary short_run = summarize(samples);
    EXPECT_EQ(short_run.first_level_up, -1);
    EXPECT_EQ(short_run.fewest_levels_per_half_hour, 0);
    EXPECT_NE(summary_line(short_run).find("never"), std::string::npos);
}

TEST(BalanceRun, TheSameSeedGivesTheSameCsvAndTheDefaultFolderIsRemoved) {
    TempDir a, b, tmp;
    // A temporary folder of this test's own: other tests running beside it make theirs.
    const char* was = std::getenv("TMPDIR");
    const std::string saved = was ? was : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    struct Restore {
        const char* was;
        std::string saved;
        ~Restore() { was ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR"); }
    } restore{was, saved};
    auto temp_folders = [] {
        std::set<std::string> names;
        for (const auto& e :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            if (e.path().filename().string().rfind("grindhall-balance-", 0) == 0)
                names.insert(e.path().filename().string());
        return names;
    };
    const auto before = temp_folders();
    run_balance(minutes(2, 9, a));
    run_balance(minutes(2, 9, b));
    EXPECT_EQ(temp_folders(), before);
    const std::string csv = a.read("run.csv");
    EXPECT_GT(rows_of(csv).size(), 10u);
    EXPECT_EQ(csv, b.read("run.csv"));
}

TEST(BalanceRun, AnOutputThatCannotBeWrittenIsReported) {
    TempDir dir;
    BalanceOptions o = minutes(0.05, 1, dir);
    o.out_csv = dir.path() / "no such folder" / "run.csv";
    try {
        run_balance(o);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("no such folder"), std::string::npos) << e.what();
    }
}

TEST(BalanceCommandLine, OptionsAndTheirRefusals) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> code;
        std::string message;  // a piece of what the tool says, on either stream
    };
    const Case cases[] = {
        {{"--seed", "7", "--hours", "0.5", "--out-csv", "a.csv"}, std::nullopt, ""},
        {{"--help"}, 0, "--sample-seconds"},
        {{"--hours", "0", "--out-csv", "a.csv"}, 2, "--hours"},
        {{"--hours", "-1", "--out-csv", "a.csv"}, 2, "--hours"},
        {{"--sample-seconds", "0", "--out-png", "a.png"}, 2, "--sample-seconds"},
        {{"--hours", "two", "--out-csv", "a.csv"}, 2, "--hours"},
        {{"--speed", "9", "--out-csv", "a.csv"}, 2, "--speed"},
        {{"--hours", "1"}, 2, "--out-csv"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"balance"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        BalanceOptions o;
        std::ostringstream msg, err;
        const auto code = parse_balance_command_line(int(argv.size()), argv.data(), o, msg, err);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(code, c.code) << err.str();
        if (!c.message.empty()) {
            EXPECT_NE((msg.str() + err.str()).find(c.message), std::string::npos)
                << msg.str() << err.str();
        }
        if (!c.code) {
            EXPECT_EQ(o.seed, 7u);
            EXPECT_DOUBLE_EQ(o.hours, 0.5);
            EXPECT_EQ(o.out_csv, std::filesystem::path("a.csv"));
            EXPECT_FALSE(o.out_png);
            EXPECT_FALSE(o.data_dir);
        }
    }
}

TEST(PlotCanvas, LinesStayInsideTheirClipAndTextLeavesInk) {
    PlotCanvas c(100, 60, gh::dejavu_font_dir() / "DejaVuSans.ttf");
    const PlotCanvas::Rgb red{200, 0, 0};
    c.polyline({10, 90}, {10, 10}, 3, red, 0, 0, 50, 60);
    EXPECT_EQ(c.pixel(30, 10).r, 200);
    EXPECT_EQ(c.pixel(30, 10).g, 0);
    EXPECT_EQ(c.pixel(30, 20).g, 255);  // off the line
    EXPECT_EQ(c.pixel(70, 10).g, 255);  // past the clip
    // The edge is blended, not cut.
    const int edge = c.pixel(30, 8).g;
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);

    const float w = c.text(10, 45, "Coins", 16, {0, 0, 0});
    EXPECT_GT(w, 30);
    EXPECT_LT(w, 60);
    int inked = 0;
    for (int y = 30; y < 50; ++y)
        for (int x = 10; x < 10 + int(w); ++x)
            inked += c.pixel(x, y).r < 128;
    EXPECT_GT(inked, 40);
    EXPECT_THROW(PlotCanvas(10, 10, "/no/such/font.ttf"), std::runtime_error);
}
