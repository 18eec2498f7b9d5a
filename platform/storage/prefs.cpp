#include "platform/storage/prefs.h"

#include <cmath>
#include <limits>

#include "platform/storage/json_text.h"

namespace gh {

namespace {

using json = nlohmann::json;

bool is_int32(const json& v) {
    if (v.is_number_unsigned()) {
        return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    }
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
    }
    return false;
}

bool is_float(const json& v) {
    return v.is_number_float() && fits_float(v.get<double>());
}

// Why a stored value cannot be a pref, or empty when it can.
std::string unusable_value(const json& v) {
    if (v.is_string() || is_int32(v) || is_float(v)) return {};
    if (v.is_number_float()) return "a number outside the float range";
    if (v.is_number()) return "a whole number outside the signed 32-bit range";
    return std::string("a JSON ") + v.type_name() + ", not a number or text";
}

}  // namespace

Prefs::Prefs(Storage& storage, LogSink log) : storage_(storage), log_(std::move(log)) {
    load();
}

void Prefs::log(const std::string& line) const {
    if (log_) log_(line);
}

void Prefs::load() {
    // A write killed half way leaves its temp file; the real file is whole either way.
    if (const int n = storage_.remove_leftover_temps(kFileName); n > 0)
        log("prefs: removed " + std::to_string(n) + " leftover temporary file(s)");
    if (!storage_.exists(kFileName)) return;
    std::string problem;
    std::optional<std::string> text;
    if (auto size = storage_.file_size(kFileName); size && *size > kMaxDataFileBytes)
        problem = "it is larger than " + std::to_string(kMaxDataFileBytes >> 20) + " MiB";
    else
        text = storage_.read(kFileName, &problem);
    json parsed;
    if (text) {
        if (std::string limits = json_limits_problem(*text); !limits.empty()) {
            problem = "it " + limits;
        } else {
            try {
                parsed = json::parse(*text);
                if (!parsed.is_object())
                    problem =
                        std::string("it holds a JSON ") + parsed.type_name() + ", not an object";
            } catch (const json::exception& e) {
                problem = "it is not valid JSON (" + json_error_text(e) + ")";
            }
        }
    } else if (problem.empty()) {
        problem = "it could not be read";
    }
    if (!problem.empty()) {
        // Move it aside rather than copy: a broken prefs.json must not be read again next start.
        std::string err;
        if (storage_.rename(kFileName, kCorruptName, &err)) {
            log(std::string("prefs.json is broken: ") + problem +
                "; kept it as prefs.json.corrupt and starting with empty prefs");
        } else {
            log(std::string("prefs.json is broken: ") + problem + "; could not keep it aside (" +
                err + "); starting with empty prefs");
        }
        return;
    }
    bool dropped = false;
    for (auto it = parsed.begin(); it != parsed.end();) {
        if (std::string why = unusable_value(it.value()); !why.empty()) {
            log("prefs.json: ignoring key \"" + printable(it.key(), 60) + "\": it holds " + why);
            dropped = true;
            it = parsed.erase(it);
        } else {
            ++it;
        }
    }
    values_ = std::move(parsed);
    if (dropped) {
        // The next write drops those keys, so keep the file as it was.
        std::string err;
        if (storage_.copy(kFileName, kCorruptName, &err))
            log("prefs.json: kept the original as prefs.json.corrupt");
        else
            log("prefs.json: could not keep the original aside: " + err);
    }
}

bool Prefs::save() {
    std::string err;
    if (storage_.write_atomic(
            kFileName, values_.dump(4, ' ', false, json::error_handler_t::replace) + "\n", &err))
        return true;
    log("prefs: unable to save prefs.json: " + err);
    return false;
}

int32_t Prefs::get_int(const std::string& key) const {
    auto it = values_.find(key);
    return it != values_.end() && is_int32(*it) ? it->get<int32_t>() : 0;
}

float Prefs::get_float(const std::string& key) const {
    auto it = values_.find(key);
    return it != values_.end() && is_float(*it) ? static_cast<float>(it->get<double>()) : 0.0f;
}

std::string Prefs::get_string(const std::string& key) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Prefs::set_int(const std::string& key, int32_t value) {
    values_[key] = value;
    return save();
}

bool Prefs::set_float(const std::string& key, float value) {
    if (!std::isfinite(value)) {
        log("prefs: not storing \"" + key + "\": the value is not a finite number");
        return false;
    }
    values_[key] = float_as_decimal(value);
    return save();
}

bool Prefs::set_string(const std::string& key, const std::string& value) {
    values_[key] = value;
    return save();
}

bool Prefs::has(const std::string& key) const {
    return values_.contains(key);
}

bool Prefs::remove(const std::string& key) {
    if (values_.erase(key) == 0) return true;
    return save();
}

bool Prefs::clear() {
    values_ = json::object();
    return save();
}

}  // namespace gh
