#include "game/record/abbreviation.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace {

// Sorted by key; visited from the end.
constexpr std::array<std::pair<float, std::string_view>, 3> kSuffixes{{
    {1000.0f, "K"},
    {1000000.0f, "M"},
    {1000000000.0f, "B"},
}};

// One decimal, half away from zero, decided on the float's exact value. A float times 10 is exact
// in a double (24 + 4 bits), so std::round sees the true value.
std::string one_decimal(float value) {
    double tenths = std::round(std::fabs(static_cast<double>(value)) * 10.0);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, tenths, std::chars_format::fixed, 0);
    std::string digits(buf, res.ptr);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    std::string out = std::signbit(value) && tenths != 0 ? "-" : "";
    out.append(digits, 0, digits.size() - 1);
    out += '.';
    out += digits.back();
    return out;
}

// Up to 7 significant digits in plain positional form, trailing zeros dropped.
std::string short_form(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return "0";  // also -0
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 6);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));  // [-]d.dddddde[+-]XX
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    size_t e = sci.find('e');
    int exponent = 0;
    std::string_view exp_text = sci.substr(e + 1);
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    int int_digits = exponent + 1;  // digits before the decimal point
    if (int_digits <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-int_digits), '0');
        out += digits;
    } else if (static_cast<size_t>(int_digits) >= digits.size()) {
        out += digits;
        out.append(static_cast<size_t>(int_digits) - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(int_digits));
        out += '.';
        out.append(digits, static_cast<size_t>(int_digits));
    }
    return out;
}

}  // namespace

std::string AbbreviationUtility::AbbreviateNumber(float number) {
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    for (auto it = kSuffixes.rbegin(); it != kSuffixes.rend(); ++it) {
        if (std::fabs(number) >= it->first) {
            return one_decimal(number / it->first) + std::string(it->second);
        }
    }
    return short_form(number);
}
