/*
 * Formats floats through to_chars, which ignores the locale.
 */
#include "game/record/number_text.h"

#include <charconv>

std::string float_text(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 7);
    // to_chars writes no terminator; r.ptr marks the end.
    return std::string(buf, r.ptr);
}
