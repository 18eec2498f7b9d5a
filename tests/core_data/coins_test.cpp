/*
 * Checks how coin amounts move between text, float and int32_t. Text that is malformed or out of
 * range parses to nothing, while float amounts are cut toward zero and clamped to the range.
 * Adding and subtracting do that to the amount first and then clamp the result, so a balance never
 * wraps around.
 */
#include "game/record/coins.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// One further from zero than kMax, so the two ends need their own cases, and negating kMin does
// not fit the type.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(Coins, ParseReadsWholeNumbersInRangeWithSpaceAndASign) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Space is allowed only around the number, and one sign only directly before the digits.
    // 18446744073709551616 is 2^64 and -4294967296 is -2^32: both would wrap to 0 if an overflow
    // went unnoticed.
    const Case cases[] = {
        {"0", 0},
        {"1000", 1000},
        {"-5", -5},
        {"-0", 0},
        {"007", 7},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+5", 5},
        {" 5", 5},
        {"5 ", 5},
        {" \t-12\r\n", -12},
        {"+2147483647", kMax},
        {" -2147483648 ", kMin},
        {"+0", 0},
        {" ", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"- 5", std::nullopt},
        {"1 2", std::nullopt},
        {"+2147483648", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"-4294967296", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"--5", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_coins(c.text), c.value) << '"' << c.text << '"';
}

TEST(Coins, TruncateGoesTowardZeroAndClamps) {
    struct Case {
        float amount;
        int32_t value;
    };
    // A float cannot hold kMax; the nearest is 2^31, one too many, so it has to clamp. Converting
    // a float outside the range to an integer is undefined in C++, so the limits and NaN must be
    // dealt with before the cast.
    const Case cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {0.5f, 0},
        {-0.5f, 0},
        {1e10f, kMax},
        {-1e10f, kMin},
        {2147483648.0f, kMax},
        {-2147483648.0f, kMin},
        {2147483520.0f, 2147483520},  // largest float below 2^31
        {INFINITY, kMax},
        {-INFINITY, kMin},
        {NAN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncate_amount(c.amount), c.value) << c.amount;
}

TEST(Coins, AddAndSubtractTruncateThenSaturate) {
    struct Case {
        int32_t balance;
        float amount;
        int32_t added;
        int32_t subtracted;
    };
    // The amount is clamped before it is used: 0 - 1e12 becomes 0 - kMax, which is -kMax and not
    // kMin, and from -1 it lands exactly on kMin. In the row with kMin, subtracting gives kMin -
    // kMin = 0. NaN counts as 0 and leaves the balance alone.
    const Case cases[] = {
        {10, 2.9f, 12, 8},
        {10, -2.9f, 8, 12},
        {10, 0.5f, 10, 10},
        {kMax - 1, 5, kMax, kMax - 6},
        {kMin + 1, 5, kMin + 6, kMin},
        {0, 1e12f, kMax, -kMax},
        {-1, 1e12f, kMax - 1, kMin},
        {kMax, -1e12f, -1, kMax},  // -2^31 + (2^31 - 1)
        {kMin, -1e12f, kMin, 0},
        {100, NAN, 100, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(add_coins(c.balance, c.amount), c.added) << c.balance << " + " << c.amount;
        EXPECT_EQ(subtract_coins(c.balance, c.amount), c.subtracted)
            << c.balance << " - " << c.amount;
    }
}

TEST(Coins, FormatReadsBackThroughParse) {
    for (int32_t v : {0, 7, -7, 1000000, kMax, kMin}) {
        // Compares an optional with a plain value, so text that fails to parse fails here too.
        EXPECT_EQ(parse_coins(format_coins(v)), v);
    }
    // Plain digits, with no grouping and no K or M, because parse_coins() would refuse either.
    EXPECT_EQ(format_coins(1234567), "1234567");
    EXPECT_EQ(format_coins(kMin), "-2147483648");
}

}  // namespace
