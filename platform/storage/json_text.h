#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/log.h"

namespace gh {

// nlohmann's messages start with "[json.exception.parse_error.101] "; players and logs do not
// need that tag.
inline std::string json_error_text(const nlohmann::json::exception& e) {
    std::string text = e.what();
    if (!text.empty() && text.front() == '[') {
        if (size_t end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
    }
    return printable(text);  // it quotes the file's bytes
}

// What our own data files (the save, its backup, the preferences) may hold. Far above anything
// the game writes (a save is a few kilobytes, four levels deep); a file past them is a bad file.
// The JSON library copies and compares nested values recursively, so an unchecked depth is a
// crash and an unchecked size is a stall.
inline constexpr size_t kMaxDataFileBytes = 16u << 20;
inline constexpr int kMaxJsonDepth = 64;

// Empty when `text` stays within the limits above, else why not, to follow the file's name ("is
// nested deeper than 64 levels"). Looks at brackets outside strings only, so it runs before any
// parse.
std::string json_limits_problem(std::string_view text, size_t max_bytes = kMaxDataFileBytes,
                                int max_depth = kMaxJsonDepth);

// A JSON value as a log line may quote it: compact, at most `max_chars` characters (then "..."),
// never a line break.
std::string json_shown(const nlohmann::json& value, size_t max_chars = 40);

}  // namespace gh
