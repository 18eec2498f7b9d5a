#pragma once
// Addresses and names that belong to a build or to a player's setup rather than to the game's
// tuning: the time sources, the store's web address and the names links and sharing use. They
// come from the content's defaults, then `settings.json` in the data folder, then the command
// line, each over the one before.
#include <string>

#include "platform/storage/storage.h"

namespace gh {

struct Settings {
    std::string time_url;      // "time_url"
    std::string store_url;     // "store_url": scheme and host of the store's web pages
    std::string app_id;        // "app_id": the application's identifier in the store
    std::string product_name;  // "product_name"
    std::string company_name;  // "company_name"
    // "date_url": an https: address whose Date header gives the time when "time_url" is empty
    std::string date_url = {};
};

inline constexpr const char* kSettingsFile = "settings.json";

// Reads `settings.json` over `defaults`. A missing file keeps the defaults silently. A file that
// cannot be read or is not a JSON object keeps them too; a member that is not text is ignored;
// unknown members are ignored. Each of those puts one line in `problems` (the file is never
// rewritten: it is the player's).
Settings read_settings(const Storage& storage, Settings defaults, std::string* problems = nullptr);

}  // namespace gh
