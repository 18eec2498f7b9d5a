#pragma once
#include <string>

// Short coin and stat labels for the HUD: 1500 -> "1.5K".
struct AbbreviationUtility {
    // From the largest of K (1e3), M (1e6), B (1e9) down, the first key with |number| >= key
    // gives number / key (float division) with one decimal, then the suffix. The decimal is
    // rounded half away from zero on the exact value of that float quotient, so 1050 (quotient
    // 1.0499999523f) gives "1.0K" while 1250 (exactly 1.25f) gives "1.3K".
    // Below 1000: up to 7 significant digits, no exponent, no trailing zeros ("12.5", "-3").
    // Not finite: "nan", "inf", "-inf" with no suffix. Never depends on the locale.
    static std::string AbbreviateNumber(float number);
};
