/*
 * Converts coin balances between save text and int32, and adds or subtracts amounts without
 * wrapping. Parsing refuses text it cannot represent, while arithmetic clamps: float amounts go
 * through truncate_amount first, then the sum is formed in int64 and saturated.
 */
#include "game/record/coins.h"

#include <algorithm>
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
    constexpr std::string_view space = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return std::nullopt;
    // A non-space character is known to exist by now, so find_last_not_of cannot return npos.
    text = text.substr(first, text.find_last_not_of(space) - first + 1);
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Digits only from here: from_chars would take a second sign.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Capping at 2^32 keeps the signed conversion from overflowing, yet stays outside the int32
    // range, so the check below still refuses the number.
    const int64_t value = negative ? -int64_t(std::min<uint64_t>(magnitude, uint64_t{1} << 32))
                                   : int64_t(std::min<uint64_t>(magnitude, uint64_t{1} << 32));
    if (value < kMin || value > kMax) return std::nullopt;
    return static_cast<int32_t>(value);
}

int32_t truncate_amount(float amount) {
    if (std::isnan(amount)) return 0;
    // 2^31 is exact as a float; anything at or past it clamps.
    if (amount >= 2147483648.0f) return static_cast<int32_t>(kMax);
    if (amount <= -2147483648.0f) return static_cast<int32_t>(kMin);
    return static_cast<int32_t>(amount);
}

int32_t add_coins(int32_t balance, float amount) {
    // 2000000000 plus 500000000 is summed in 64 bits and comes back as 2147483647.
    return saturate(int64_t{balance} + truncate_amount(amount));
}

int32_t subtract_coins(int32_t balance, float amount) {
    return saturate(int64_t{balance} - truncate_amount(amount));
}

std::string format_coins(int32_t coins) {
    // The longest result, -2147483648, takes 11 characters, so to_chars cannot run out of room.
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, coins);
    return std::string(buf, res.ptr);
}
