#include "platform/storage/json_text.h"

namespace gh {

std::string json_limits_problem(std::string_view text, size_t max_bytes, int max_depth) {
    if (text.size() > max_bytes)
        return "is larger than " + std::to_string(max_bytes >> 20) + " MiB";
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                return "is nested deeper than " + std::to_string(max_depth) + " levels";
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return {};
}

std::string json_shown(const nlohmann::json& value, size_t max_chars) {
    // ASCII with escapes: control bytes stay off the line and a cut never splits a character.
    std::string text = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    if (text.size() > max_chars) {
        text.resize(max_chars);
        text += "...";
    }
    return text;
}

}  // namespace gh
