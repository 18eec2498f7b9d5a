/*
 * Keeps small numbers and texts in a JSON object in memory and mirrors it to setup.json.
 * Construction loads the file once; from then on reads come from memory, and each accepted set
 * changes memory first and then rewrites the whole file. The type tests that filter the file on
 * load also guard the getters. A separate function takes over keys from the preferences, saving
 * them here before removing them there.
 */
#include "platform/storage/setup_store.h"

#include <cmath>
#include <limits>

#include "platform/storage/json_text.h"
#include "platform/storage/prefs.h"

namespace gh {

namespace {

using json = nlohmann::json;

// The unsigned case comes first because the library parses non-negative integers as unsigned and
// counts them as integers too: 18446744073709551615 read as int64_t would become -1 and pass.
// 2147483647 passes, 2147483648 does not.
bool is_int32(const json& v) {
    if (v.is_number_unsigned())
        return v.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max());
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
    }
    return false;
}

bool usable(const json& v) {
    return v.is_string() || is_int32(v) || (v.is_number_float() && fits_float(v.get<double>()));
}

}  // namespace

SetupStore::SetupStore(Storage& storage, LogSink log) : storage_(storage), log_(std::move(log)) {
    load();
}

void SetupStore::log(const std::string& line) const {
    if (log_) log_(line);
}

void SetupStore::load() {
    storage_.remove_leftover_temps(kFileName);
    if (!storage_.exists(kFileName)) return;
    std::string problem;
    std::optional<std::string> text;
    // The size is checked first so that an oversized file is not read into memory. When no size
    // can be had, the read decides and fills in the problem text.
    if (auto size = storage_.file_size(kFileName); size && *size > kMaxDataFileBytes)
        problem = "it is too large";
    else
        text = storage_.read(kFileName, &problem);
    json parsed;
    if (text) {
        if (std::string limits = json_limits_problem(*text); !limits.empty()) {
            problem = "it " + limits;
        } else {
            parsed = json::parse(*text, nullptr, /*allow_exceptions=*/false);
            if (!parsed.is_object()) problem = "it is not a JSON object";
        }
    }
    if (!problem.empty()) {
        std::string err;
        if (storage_.rename(kFileName, kCorruptName, &err))
            log("The window and sound setup in setup.json could not be used (" + problem +
                "); kept it as setup.json.corrupt and started from the defaults.");
        else
            log("The window and sound setup in setup.json could not be used (" + problem +
                ") nor kept aside (" + err + "); started from the defaults.");
        return;
    }
    // Unusable entries (true, null, nested values, 3000000000) are dropped one by one and the rest
    // kept. erase returns the next iterator, since the erased one is no longer valid. The file
    // itself changes only at the next save.
    for (auto it = parsed.begin(); it != parsed.end();)
        it = usable(it.value()) ? std::next(it) : parsed.erase(it);
    values_ = std::move(parsed);
}

bool SetupStore::save() {
    std::string err;
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw. As
    // the whole object goes out, a later save also carries values that an earlier failed one left
    // in memory.
    if (storage_.write_atomic(
            kFileName, values_.dump(4, ' ', false, json::error_handler_t::replace) + "\n", &err))
        return true;
    log("Could not save the window and sound setup: " + err);
    return false;
}

// The range is tested again here because move_setup_keys copies values in without the load filter.
int32_t SetupStore::get_int(const std::string& key) const {
    auto it = values_.find(key);
    return it != values_.end() && is_int32(*it) ? it->get<int32_t>() : 0;
}

float SetupStore::get_float(const std::string& key) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number_float() && fits_float(it->get<double>())
               ? float(it->get<double>())
               : 0.0f;
}

std::string SetupStore::get_string(const std::string& key) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool SetupStore::set_int(const std::string& key, int32_t value) {
    values_[key] = value;
    return save();
}

bool SetupStore::set_float(const std::string& key, float value) {
    // Refused before memory changes, so the old value stays; the library would write such a number
    // as null.
    if (!std::isfinite(value)) return false;
    values_[key] = float_as_decimal(value);
    return save();
}

bool SetupStore::set_string(const std::string& key, const std::string& value) {
    values_[key] = value;
    return save();
}

bool move_setup_keys(Prefs& prefs, SetupStore& setup, const std::vector<std::string>& keys) {
    std::vector<std::string> moving;
    bool adopted = false;
    for (const std::string& key : keys) {
        if (!prefs.has(key)) continue;
        moving.push_back(key);
        if (setup.has(key)) continue;  // moved before, and the setup's value is the newer one
        // This needs the has() test above: operator[] on a const JSON object is undefined for a
        // missing key.
        setup.values_[key] = prefs.all()[key];
        adopted = true;
    }
    if (moving.empty()) return true;
    if (adopted && !setup.save()) return false;  // the values stay in prefs.json as well
    bool all_gone = true;
    // remove stands left of && so that it runs for each key even after one has failed.
    for (const std::string& key : moving)
        all_gone = prefs.remove(key) && all_gone;
    return all_gone;
}

}  // namespace gh
