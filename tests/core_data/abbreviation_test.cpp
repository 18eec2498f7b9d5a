/*
 * Checks the exact text that AbbreviateNumber gives for a float: a short plain form below 1000 in
 * size, and above that a quotient with one decimal and K, M or B. Each table goes through
 * expect_all(), which reports every mismatch. B is the last suffix, so larger numbers only gain
 * digits before it.
 */
#include "game/record/abbreviation.h"

#include <clocale>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct Case {
    // A float, as the function takes: 2147483647 is already rounded to 2147483648 here, which
    // still reads 2.1B.
    float number;
    const char* text;
};

void expect_all(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(AbbreviationUtility::AbbreviateNumber(c.number), c.text) << c.number;
}

// The suffix follows the size before rounding and ignores the sign, so -1000 is cut like 1000.
TEST(AbbreviateNumber, SuffixTable) {
    expect_all({
        {999, "999"},
        {1000, "1.0K"},
        {1500, "1.5K"},
        {999999, "1000.0K"},  // 999.999 rounds up but stays in K
        {1000000, "1.0M"},
        {2500000, "2.5M"},
        {1000000000, "1.0B"},
        {static_cast<float>(2147483647), "2.1B"},
        {1e12f, "1000.0B"},
        {-2500, "-2.5K"},
        {-1000, "-1.0K"},
        {-999, "-999"},
    });
}

// Only 1.25 and 1.75 are true ties in binary. The other quotients fall just beside the half, and
// that side decides: 1.05f lies below and gives 1.0, 1.95f lies above and gives 2.0.
TEST(AbbreviateNumber, RoundsHalfAwayFromZeroOnTheExactQuotient) {
    expect_all({
        {1250, "1.3K"},  // 1.25 exactly: half goes away from zero
        {-1250, "-1.3K"},
        {1750, "1.8K"},
        {1050, "1.0K"},  // 1.05f is 1.0499999523...
        {1150, "1.1K"},  // 1.15f is 1.1499999762...
        {1949, "1.9K"},
        {1950, "2.0K"},  // 1.95f is 1.9500000477...
        {9999, "10.0K"},
    });
}

TEST(AbbreviateNumber, SmallNumbersInShortForm) {
    expect_all({
        {0, "0"},
        {-0.0f, "0"},
        {500, "500"},
        {12.5f, "12.5"},
        {0.5f, "0.5"},
        {-3, "-3"},
        {0.1f, "0.1"},
        {999.5f, "999.5"},
        {123.456789f, "123.4568"},  // seven significant digits
        {0.0001f, "0.0001"},
        {1e-7f, "0.0000001"},  // never an exponent
    });
}

TEST(AbbreviateNumber, NotFiniteNumbers) {
    expect_all({
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::max(), "340282357297095883993259180032.0B"},  // no exponent
    });
}

TEST(AbbreviateNumber, DecimalPointIgnoresTheLocale) {
    struct Restore {
        // A null locale only asks for the current one. The name is copied because later setlocale
        // calls may overwrite it, and the destructor puts it back even when the test skips.
        std::string old = std::setlocale(LC_NUMERIC, nullptr);
        ~Restore() { std::setlocale(LC_NUMERIC, old.c_str()); }
    } restore;
    // Systems spell this locale in two ways. It writes a decimal comma, which would show up in the
    // text if the formatting followed the locale.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "de_DE locale not installed";
    EXPECT_EQ(AbbreviationUtility::AbbreviateNumber(1500), "1.5K");
    EXPECT_EQ(AbbreviationUtility::AbbreviateNumber(12.5f), "12.5");
}

}  // namespace
