/*
 * Lays the text members of settings.json over a set of default values. The checks run from the
 * file inward: whether it is there, can be read, is small enough and is a JSON object, then the
 * type of each known member. A failure of the whole file returns the defaults unchanged, while a
 * bad member costs only itself. Problems gather in an optional string instead of stopping the
 * caller.
 */
#include "platform/storage/settings.h"

#include <nlohmann/json.hpp>

namespace gh {
namespace {

// A settings file is a handful of short texts; anything much larger is not one.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

// Joins lines with a newline and leaves none at the end; text already in the string stays.
void note(std::string* problems, const std::string& line) {
    if (!problems) return;
    if (!problems->empty()) *problems += "\n";
    *problems += line;
}

}  // namespace

Settings read_settings(const Storage& storage, Settings defaults, std::string* problems) {
    if (!storage.exists(kSettingsFile)) return defaults;
    std::string error;
    const auto text = storage.read(kSettingsFile, &error);
    if (!text) {
        note(problems,
             std::string(kSettingsFile) + " cannot be read, using the defaults: " + error);
        return defaults;
    }
    if (text->size() > kMaxSettingsBytes) {
        note(problems, std::string(kSettingsFile) + " is too large, using the defaults");
        return defaults;
    }
    // Depth is bounded by the size limit, and nothing deep is kept.
    const auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    // A syntax error ends here too: without exceptions, parse returns a discarded value, which is
    // no object.
    if (!doc.is_object()) {
        note(problems, std::string(kSettingsFile) + " is not a JSON object, using the defaults");
        return defaults;
    }
    // A new text setting is read from the file only once it has a row here.
    const std::pair<const char*, std::string Settings::*> members[] = {
        {"time_url", &Settings::time_url},
        {"store_url", &Settings::store_url},
        {"app_id", &Settings::app_id},
        {"product_name", &Settings::product_name},
        {"company_name", &Settings::company_name},
        {"date_url", &Settings::date_url},
    };
    for (const auto& [key, field] : members) {
        const auto it = doc.find(key);
        if (it == doc.end()) continue;
        if (!it->is_string()) {
            note(problems, std::string(kSettingsFile) + ": \"" + key + "\" is not a text, ignored");
            continue;
        }
        // An empty text in the file also replaces the default.
        defaults.*field = it->get<std::string>();
    }
    return defaults;
}

}  // namespace gh
