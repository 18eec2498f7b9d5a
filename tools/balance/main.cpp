// balance: plays the game headless for hours of game time and writes what its economy did.
#include <iostream>

#include "tools/balance/balance.h"

// Exits with 0 on success or help, 1 when the run fails and 2 for a bad command line. Progress and
// results go to stderr; only the help text uses stdout.
int main(int argc, char** argv) {
    BalanceOptions options;
    // Tests whether a code is present, not its value, so the 0 from --help also leaves.
    if (auto code = parse_balance_command_line(argc, argv, options, std::cout, std::cerr))
        return *code;
    try {
        const BalanceResult r = run_balance(options, &std::cerr);
        std::cerr << "balance: " << r.game_seconds / 3600 << " h of game time in " << r.real_seconds
                  << " s (" << r.game_seconds / r.real_seconds << " times real time), " << r.frames
                  << " frames;";
        for (const auto& [name, n] : r.actions)
            std::cerr << " " << name << " " << n;
        std::cerr << "\n" << summary_line(r.summary) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "balance: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
