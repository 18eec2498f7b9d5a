#pragma once
#include <string>

// A float as the log shows it: up to 7 significant digits, no trailing zeros, "." always.
std::string float_text(float v);
