/*
 * Converts coin amounts between text, float and int32_t so that a balance clamps at the ends of
 * the range instead of wrapping. Float amounts are first cut to whole coins, then added or
 * subtracted in 64 bits and brought back into range. Text is accepted only if the whole of it is
 * one in-range number.
 */
#include "core/coins.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

int32_t saturate(int64_t value) {
    return static_cast<int32_t>(value < kMin ? kMin : value > kMax ? kMax : value);
}

}  // namespace

std::optional<int32_t> parse_coins(std::string_view text) {
    // from_chars already refuses '+' and spaces; digits must follow the optional '-'.
    size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (digits >= text.size()) return std::nullopt;
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12x" yields 12 but stops at the x, so the end check rejects it.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int32_t truncate_amount(float amount) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(amount)) return 0;
    // 2^31 is exact as a float; anything at or past it clamps.
    if (amount >= 2147483648.0f) return static_cast<int32_t>(kMax);
    if (amount <= -2147483648.0f) return static_cast<int32_t>(kMin);
    return static_cast<int32_t>(amount);
}

int32_t add_coins(int32_t balance, float amount) {
    // 2147483647 plus 5.9 adds 5, giving 2147483652 in 64 bits, and clamps back to 2147483647.
    return saturate(int64_t{balance} + truncate_amount(amount));
}

int32_t subtract_coins(int32_t balance, float amount) {
    return saturate(int64_t{balance} - truncate_amount(amount));
}

std::string format_coins(int32_t coins) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, coins);
    return std::string(buf, res.ptr);
}
