#pragma once
// A balance run: the real game, headless, played by the simple player for a stretch of game time,
// sampled at a fixed spacing into rows of a CSV and a plot.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct BalanceOptions {
    uint64_t seed = 1;
    double hours = 2;  // of game time
    double sample_seconds = 10;
    // Game time between the player's turns: how quickly a person clicks.
    double think_seconds = 0.5;
    std::optional<std::filesystem::path> data_dir;  // a fresh temporary folder when unset
    std::optional<std::filesystem::path> out_csv, out_png;
};

// The state of the game at one moment of the run.
struct BalanceSample {
    double seconds = 0;  // game time since the main scene began
    int64_t coins = 0;
    int32_t level = 1;
    double income = 1;        // the payout multiplier
    int32_t objects = 0;      // catalogue objects owned
    int32_t on_slots = 0;     // objects standing on the slots
    int32_t best_object = 0;  // highest object number on a slot, 0 when the row is empty
    int64_t earned = 0;       // coins gained since the start, spending put back
    int64_t spent = 0;
    long drops = 0, merges = 0, adds = 0, upgrades = 0;      // the player's actions
    int32_t crushes = 0, keys = 0, spins = 0, machines = 0;  // crushes: the record's counter
    double speed = 0, power = 0, gold = 0;
    // Game seconds so far in which the player had nothing it could afford or drop, and the
    // longest such stretch so far.
    double waiting = 0, longest_wait = 0;
};

// What a run says about its pacing, from its samples.
struct BalanceSummary {
    double first_level_up = -1;                // game seconds until the level first rose; -1: never
    int32_t fewest_levels_per_half_hour = 0;   // the least the level rose in any 30-minute window
    int64_t least_earned_per_ten_minutes = 0;  // the least coins earned in any 10-minute window
    double longest_wait = 0;                   // the longest stretch with nothing to afford or drop
    double waiting = 0;                        // all such stretches together
};
// Windows start at every sample; only whole windows inside the run count (0 when none fits).
BalanceSummary summarize(const std::vector<BalanceSample>& samples);
// One line of it, for a run's end.
std::string summary_line(const BalanceSummary& s);

struct BalanceResult {
    std::vector<BalanceSample> samples;
    BalanceSummary summary;
    std::map<std::string, long> actions;  // how often each action of the player acted
    double game_seconds = 0;
    double real_seconds = 0;
    long frames = 0;
};

// Throws std::runtime_error with a message for options that cannot run or a game that does not
// start. Progress lines (one per sampled game hour) go to `progress` when given.
BalanceResult run_balance(const BalanceOptions& options, std::ostream* progress = nullptr);

// The CSV: a header line, then one line per sample, numbers only, '.' decimals.
std::string balance_csv(const std::vector<BalanceSample>& samples);
extern const char* const kBalanceCsvHeader;

// Parses the tool's command line into `out`. Returns the exit code to leave with (0 for --help,
// 2 for a bad command line) or nullopt to go on.
std::optional<int> parse_balance_command_line(int argc, char** argv, BalanceOptions& out,
                                              std::ostream& msg, std::ostream& err);
