/*
 * Plays the game against its own clock and turns the outcome into rows, files and a summary. The
 * command line parser fills the options, then run_balance alternates a player's turn with think
 * time that passes frame by frame. Whenever a row falls due, sample reads it from the record, the
 * preferences, the slots and the player's counts. The finished rows feed summarize for the pacing
 * figures, and balance_csv and write_balance_plot for the files. A temporary data folder has to
 * outlive the game that uses it, which the scopes in run_balance arrange.
 */
#include "tools/balance/balance.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "app/game_app.h"
#include "app/headless_face.h"
#include "game/daily/daily_reward.h"
#include "game/dragging/slot.h"
#include "game/record/record.h"
#include "game/slots/slots.h"
#include "platform/storage/prefs.h"
#include "scenes/main_scene.h"
#include "tools/balance/player.h"
#include "tools/balance/plot.h"

namespace {

// Headless frames that are not drawn: nobody looks at a balance run, and the draw list is a
// good share of a headless frame. Everything else, the slicer's lockstep cuts included, is the
// headless face's.
class UndrawnFace : public HeadlessFace {
  public:
    void present(const gh::Scene*, const FrameFacts*) override {}
};

// A temporary data folder, removed with its contents at the end of the run.
class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "grindhall-balance-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and path_ can be set
        // only after it has succeeded.
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a temporary data folder in " +
                                     std::filesystem::temp_directory_path().string());
        path_ = tmpl;
    }
    ~ScratchDir() {
        // With an error code, remove_all reports a failed removal here instead of throwing out of
        // a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

BalanceSample sample(GameApp& app, const BalancePlayer& player, int64_t start_coins) {
    const Record& record = *app.driver().feature<Record>();
    const Slots& table = *app.driver().feature<Slots>();
    BalanceSample s;
    // This is the engine's clock, not yet the time since the run began. The player's waits below
    // are measured on the same clock, so run_balance moves the rows to zero only after the last
    // one is taken.
    s.seconds = app.engine().time().time;
    s.coins = record.coin_balance();
    // The preference counts from 0: a stored 0 is reported as level 1.
    s.level = app.prefs().get_int("CURRENT_DISPLAY_LVL") + 1;
    s.income = app.prefs().get_float("UPG_INCOME");
    for (const auto& o : record.data.objectSpec)
        s.objects += o.isPurchase ? 1 : 0;
    for (const auto& m : record.data.shredSpec)
        s.machines += m.isPurchase ? 1 : 0;
    // Empty entries and slots without an object are passed over, so best_object stays 0 when
    // nothing stands on the row.
    for (const auto& slot : table.slots)
        if (auto* b = slot ? slot->get<Slot>() : nullptr; b && b->object_number > 0) {
            ++s.on_slots;
            s.best_object = std::max(s.best_object, b->object_number);
        }
    s.spent = player.spent();
    // Spending is added back so that buying does not look like a loss: from 100 coins at the start
    // to 80 now with 50 spent, 30 were earned.
    s.earned = s.coins - start_coins + s.spent;
    s.drops = player.count("feed") + player.count("drop");  // both drop an object
    s.merges = player.count("merge");
    s.adds = player.count("add");
    s.upgrades = player.count("upgrade");
    s.crushes = record.data.objectCrushCount;
    s.keys = record.data.totalKeys;
    s.spins = record.data.spinnerCount;
    s.speed = record.data.speed;
    s.power = record.data.power;
    s.gold = record.data.gold;
    s.waiting = player.waiting(s.seconds);
    s.longest_wait = player.longest_wait(s.seconds);
    return s;
}

void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream f(file, std::ios::binary);
    // The flush pushes buffered bytes out while a failure can still be reported; left to the
    // stream's destructor, a full disk would go unnoticed.
    if (!(f << text) || !(f.flush())) throw std::runtime_error("cannot write " + file.string());
}

std::string fixed(double v, int decimals) {
    char buf[64];
    // snprintf cuts a longer number off at 63 characters rather than running past the buffer. With
    // 2 decimals, 1.5 becomes 1.50.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

}  // namespace

const char* const kBalanceCsvHeader =
    "seconds,hours,coins,level,income,objects,on_slots,best_object,earned,spent,drops,merges,"
    "adds,upgrades,crushes,keys,spins,machines,speed,power,gold,waiting,longest_wait";

std::string balance_csv(const std::vector<BalanceSample>& samples) {
    std::string out = std::string(kBalanceCsvHeader) + "\n";
    for (const BalanceSample& s : samples) {
        // The cells stand in the order of the names in kBalanceCsvHeader, so a new column has to
        // go into both at the same position. Hours get four decimals because rows lie close
        // together: 10 s is 0.0028 h, which two decimals would show as 0.00.
        const std::string cells[] = {fixed(s.seconds, 2),        fixed(s.seconds / 3600, 4),
                                     std::to_string(s.coins),    std::to_string(s.level),
                                     fixed(s.income, 4),         std::to_string(s.objects),
                                     std::to_string(s.on_slots), std::to_string(s.best_object),
                                     std::to_string(s.earned),   std::to_string(s.spent),
                                     std::to_string(s.drops),    std::to_string(s.merges),
                                     std::to_string(s.adds),     std::to_string(s.upgrades),
                                     std::to_string(s.crushes),  std::to_string(s.keys),
                                     std::to_string(s.spins),    std::to_string(s.machines),
                                     fixed(s.speed, 2),          fixed(s.power, 2),
                                     fixed(s.gold, 2),           fixed(s.waiting, 2),
                                     fixed(s.longest_wait, 2)};
        for (size_t i = 0; i < std::size(cells); ++i)
            out += (i ? "," : "") + cells[i];
        out += "\n";
    }
    return out;
}

BalanceSummary summarize(const std::vector<BalanceSample>& samples) {
    BalanceSummary out;
    if (samples.empty()) return out;
    // The comparison is with the first row's level, not with 1, so a run on an existing save
    // counts only a level gained during the run. The answer is as coarse as the rows: with 10 s
    // spacing, a rise at 61 s is reported as 70. Without a rise it stays -1.
    for (const BalanceSample& s : samples)
        if (s.level > samples.front().level) {
            out.first_level_up = s.seconds - samples.front().seconds;
            break;
        }
    // The least rise of a value over every whole window of `seconds` that starts at a sample.
    auto least_rise = [&](double seconds, auto value) {
        int64_t least = -1;
        size_t j = 0;
        // Rows are in time order, so window ends only move forward and j never has to go back; the
        // whole search is one pass. With rows 10 s apart and a 600 s window, row 0 is compared
        // with row 60, row 1 with row 61, and so on.
        for (size_t i = 0; i < samples.size(); ++i) {
            const double end = samples[i].seconds + seconds;
            // The small tolerance lets a row that rounding put just short of the window's end
            // still close it.
            while (j < samples.size() && samples[j].seconds < end - 1e-6)
                ++j;
            // If no row reaches this window's end, none reaches a later one either.
            if (j >= samples.size()) break;
            const int64_t rise = int64_t(value(samples[j])) - int64_t(value(samples[i]));
            if (least < 0 || rise < least) least = rise;
        }
        // When no whole window fitted, least is still -1 and the result becomes 0.
        return std::max<int64_t>(least, 0);
    };
    out.fewest_levels_per_half_hour =
        int32_t(least_rise(1800, [](const BalanceSample& s) { return s.level; }));
    out.least_earned_per_ten_minutes =
        least_rise(600, [](const BalanceSample& s) { return s.earned; });
    // Both waits are running figures in the rows, so the last row holds the values for the whole
    // sampled run.
    out.longest_wait = samples.back().longest_wait;
    out.waiting = samples.back().waiting;
    return out;
}

std::string summary_line(const BalanceSummary& s) {
    return "balance: first level-up after " +
           (s.first_level_up < 0 ? std::string("never") : fixed(s.first_level_up, 0) + " s") +
           ", at least " + std::to_string(s.fewest_levels_per_half_hour) +
           " levels in every 30 minutes, at least " +
           std::to_string(s.least_earned_per_ten_minutes) +
           " coins earned in every 10 minutes, longest wait with nothing to afford or drop " +
           fixed(s.longest_wait, 1) + " s (" + fixed(s.waiting, 1) + " s in all)";
}

BalanceResult run_balance(const BalanceOptions& options, std::ostream* progress) {
    // Written as a negated comparison so that NaN is refused too. The parser checks the same
    // ranges, but a caller may fill the options itself.
    if (!(options.hours > 0)) throw std::runtime_error("--hours must be more than 0");
    if (!(options.sample_seconds > 0))
        throw std::runtime_error("--sample-seconds must be more than 0");
    if (!(options.think_seconds >= 0))
        throw std::runtime_error("--think-seconds must not be negative");
    // Declared outside the game's block, so the folder is removed only after the game has been
    // destroyed, also when an exception ends the run.
    std::optional<ScratchDir> scratch;
    AppOptions app_options;
    app_options.headless = true;
    app_options.seed = options.seed;
    if (options.data_dir) {
        app_options.data_dir = *options.data_dir;
    } else {
        scratch.emplace();
        app_options.data_dir = scratch->path();
    }

    BalanceResult result;
    const auto real_start = std::chrono::steady_clock::now();
    {
        GameApp app(app_options, std::make_unique<UndrawnFace>());
        // No time service answers here, and the web time's answers come in real time: a run
        // that asked for it would not repeat. The daily reward stays out of balance runs.
        for (auto* tm : app.engine().scene()->all<DailyReward>())
            tm->set_enabled(false);
        // The controller's first frame reads the save and places the first object.
        app.frame();
        // The code below, sample included, dereferences the Record feature without asking again,
        // so a failed start has to end here.
        if (!app.engine().scene() || app.engine().scene()->name() != kMainScene ||
            !app.driver().feature<Record>())
            throw std::runtime_error("the main scene did not start");
        app.wait(0.5);
        BalancePlayer player(app);
        const int64_t start_coins = app.driver().feature<Record>()->coin_balance();
        // Taken after the settling wait, so that half second is not part of the played hours.
        const double begin = app.engine().time().time;
        const double end = begin + options.hours * 3600;
        double next_sample = begin;
        double next_report = begin + 3600;
        auto take_samples = [&] {
            // Adds a row for each sample time that has been reached, so a frame longer than the
            // spacing yields several rows with the same state. Stepping next_sample by the
            // spacing, not from the current time, keeps frame lengths from adding up to drift. Two
            // hours at 10 s give 721 rows, both ends included.
            for (; app.engine().time().time + 1e-9 >= next_sample && next_sample <= end + 1e-9;
                 next_sample += options.sample_seconds)
                result.samples.push_back(sample(app, player, start_coins));
        };
        while (app.engine().time().time < end - 1e-9 && !app.quit_requested()) {
            take_samples();
            player.note_turn(player.turn(), app.engine().time().time);
            // Think, a frame at a time so the samples keep their spacing.
            const double until = std::min(end, app.engine().time().time + options.think_seconds);
            // The body runs at least once, so game time moves on even when think_seconds is 0 and
            // the outer loop can reach its end.
            do {
                app.frame();
                take_samples();
            } while (app.engine().time().time < until - 1e-9);
            if (progress && app.engine().time().time >= next_report) {
                // A row exists by now, because take_samples adds the opening one before the first
                // turn.
                const BalanceSample& s = result.samples.back();
                *progress << "balance: " << fixed((s.seconds - begin) / 3600, 1)
                          << " h of game time, " << s.coins << " coins, level " << s.level
                          << ", income x" << fixed(s.income, 2) << "\n"
                          << std::flush;
                next_report += 3600;
            }
        }
        // If a quit request kept the loop from running at all, this still records the opening row,
        // so the summary has something to start from.
        take_samples();
        for (BalanceSample& s : result.samples)
            s.seconds -= begin;
        result.actions = player.counts();
        result.summary = summarize(result.samples);
        result.game_seconds = app.engine().time().time - begin;
        result.frames = app.engine().time().frame;
    }
    // Measured after the block, so the time the game takes to shut down is included.
    result.real_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start).count();

    // Files are written only once the run is complete. If the CSV fails, the exception leaves
    // before the plot is tried.
    if (options.out_csv) write_text(*options.out_csv, balance_csv(result.samples));
    if (options.out_png) {
        std::string error;
        // Runs under an hour get a second decimal in the title: 0.25 stays 0.25, while 2 reads
        // 2.0.
        const std::string title = "Balance run, seed " + std::to_string(options.seed) + ", " +
                                  fixed(options.hours, options.hours < 1 ? 2 : 1) +
                                  " h of game time";
        if (!write_balance_plot(result.samples, title, *options.out_png, error))
            throw std::runtime_error(error);
    }
    return result;
}

std::optional<int> parse_balance_command_line(int argc, char** argv, BalanceOptions& out,
                                              std::ostream& msg, std::ostream& err) {
    CLI::App cli{
        "Plays Grindhall headless with a simple player and writes how the economy went: a CSV of "
        "coins, level, income and objects over game time, and a plot of it.",
        "balance"};
    std::string data_dir, csv, png;
    // The numeric options write straight into out, so one that is not given keeps its
    // BalanceOptions default.
    cli.add_option("--seed", out.seed, "Seed of the game's random source");
    cli.add_option("--hours", out.hours, "Hours of game time to play")->check(CLI::PositiveNumber);
    cli.add_option("--sample-seconds", out.sample_seconds, "Game seconds between CSV rows")
        ->check(CLI::PositiveNumber);
    cli.add_option("--think-seconds", out.think_seconds,
                   "Game seconds the player waits between turns")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--out-csv", csv, "Write the samples here (CSV)");
    cli.add_option("--out-png", png, "Write the plot here (PNG)");
    cli.add_option("--data-dir", data_dir,
                   "Folder for the run's save and preferences (default: a fresh temporary folder, "
                   "removed afterwards)");
    try {
        // CallForHelp is itself a kind of ParseError in CLI11, so its handler must come first or
        // --help would end as an error with code 2.
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        msg << cli.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "balance: " << e.what() << "\nTry balance --help\n";
        return 2;
    }
    // An empty string stands for an option that was not given. This runs before anything is
    // played, so hours of game time are not spent on a run with no output.
    if (csv.empty() && png.empty()) {
        err << "balance: give --out-csv, --out-png or both; a run that writes nothing is wasted\n";
        return 2;
    }
    if (!csv.empty()) out.out_csv = csv;
    if (!png.empty()) out.out_png = png;
    if (!data_dir.empty()) out.data_dir = data_dir;
    return std::nullopt;
}
