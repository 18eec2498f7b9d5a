#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Coin balances are int32 and kept as text in the save. Amounts come in as floats (rewards
// scale with multipliers) and are truncated toward zero before they touch the balance.

// Whole number in the int32 range, read the usual way: white space around it and one sign ('+' or
// '-') allowed, then decimal digits. format_coins writes the plain form back.
std::optional<int32_t> parse_coins(std::string_view text);

// Toward zero, clamped to the int32 range; NaN gives 0.
int32_t truncate_amount(float amount);

// Saturate at the int32 bounds instead of wrapping.
int32_t add_coins(int32_t balance, float amount);
int32_t subtract_coins(int32_t balance, float amount);

// Decimal text, '-' for negatives, no separators; what parse_coins reads back.
std::string format_coins(int32_t coins);
