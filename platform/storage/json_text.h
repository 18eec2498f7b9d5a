#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace gh {

// nlohmann's messages start with "[json.exception.parse_error.101] "; players and logs do not
// need that tag.
inline std::string json_error_text(const nlohmann::json::exception& e) {
    std::string text = e.what();
    if (!text.empty() && text.front() == '[') {
        if (size_t end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}

}  // namespace gh
