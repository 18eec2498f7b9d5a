/*
 * Keeps a flat set of ints, floats and strings in memory, mirrored to a JSON file with a backup of
 * the last good text. Construction loads both files, repairs the main one key by key from the
 * backup and saves if something had to be restored or dropped. After that reads come from memory,
 * while a change rewrites the whole file through the file group. What load() remembers as good on
 * disk decides what the next save puts in the backup, so the order of those steps matters.
 */
#include "platform/storage/prefs.h"

#include "platform/engine/log.h"

#include <cmath>
#include <limits>

#include "platform/storage/json_text.h"

namespace gh {

namespace {

using json = nlohmann::json;

bool is_int32(const json& v) {
    // Tested first because is_number_integer() is true for unsigned values too:
    // 18446744073709551615 read as int64_t would become -1 and pass.
    if (v.is_number_unsigned()) {
        return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    }
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
    }
    return false;
}

// A whole number does not count: 3.0 in the file is a float, 3 is an int, and get_float gives 0
// for it.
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

// With a group passed in, prefs are written together with the other files set in it; with null
// they get a group of their own.
Prefs::Prefs(Storage& storage, LogSink log, std::shared_ptr<FileGroup> files)
    : storage_(storage),
      log_(std::move(log)),
      files_(files ? std::move(files) : std::make_shared<FileGroup>(log_)) {
    load();
}

void Prefs::log(const std::string& line) const {
    if (log_) log_(line);
}

namespace {

// A key as a log line shows it: quoted, escaped, cut short.
std::string key_shown(const std::string& key) {
    return "\"" + printable(key, 60) + "\"";
}

}  // namespace

// Three outcomes: `there` false for no file, `values` set for a usable object, or `there` with a
// `problem` that says why not. The raw text is kept beside the values, as save() compares and
// stores text.
Prefs::Parsed Prefs::parse_file(const char* name) const {
    Parsed out;
    if (!storage_.exists(name)) return out;
    out.there = true;
    // Checked before reading, so an oversized file is not loaded into memory; when the size is
    // unknown the limit check after the read still applies.
    if (auto size = storage_.file_size(name); size && *size > kMaxDataFileBytes) {
        out.problem = "it is larger than " + std::to_string(kMaxDataFileBytes >> 20) + " MiB";
        return out;
    }
    std::optional<std::string> text = storage_.read(name, &out.problem);
    if (!text) {
        if (out.problem.empty()) out.problem = "it could not be read";
        return out;
    }
    if (std::string limits = json_limits_problem(*text); !limits.empty()) {
        out.problem = "it " + limits;
        return out;
    }
    try {
        json parsed = json::parse(*text);
        if (!parsed.is_object()) {
            out.problem = std::string("it holds a JSON ") + parsed.type_name() + ", not an object";
            return out;
        }
        out.values = std::move(parsed);
        out.text = std::move(text);
    } catch (const json::exception& e) {
        out.problem = "it is not valid JSON (" + json_error_text(e) + ")";
    }
    return out;
}

void Prefs::load() {
    // A write killed half way leaves its temp file; the real file is whole either way.
    int leftovers = 0;
    for (const char* name : {kFileName, kBackupName, kCorruptName})
        leftovers += storage_.remove_leftover_temps(name);
    if (leftovers > 0)
        log("prefs: removed " + std::to_string(leftovers) + " leftover temporary file(s)");

    // The last good copy: only its usable keys count.
    Parsed bak = parse_file(kBackupName);
    if (bak.values) {
        // The text as it is on disk, not the filtered values, because save() compares with it to
        // tell whether the backup needs rewriting.
        backup_text_ = bak.text;
        for (auto it = bak.values->begin(); it != bak.values->end();)
            it = unusable_value(it.value()).empty() ? std::next(it) : bak.values->erase(it);
    }
    Parsed now = parse_file(kFileName);
    const bool need_backup = !now.values || !now.problem.empty();
    if (bak.there && !bak.values && (need_backup || now.there))
        log("prefs.json.bak is broken: " + bak.problem + "; not using it");
    const json* backup = bak.values ? &*bak.values : nullptr;

    if (!now.there) {
        // The usual first start: nothing to restore and nothing written until a value is set.
        if (!backup || backup->empty()) return;
        values_ = *backup;
        log("prefs.json is missing; took the values in prefs.json.bak");
        // good_on_disk_ is not set yet, so this save leaves the backup alone, and the values
        // survive there if the write fails.
        save();
        return;
    }
    if (!now.values) {
        // Move it aside rather than copy: a broken prefs.json must not be read again next start.
        std::string err;
        const std::string kept = storage_.rename(kFileName, kCorruptName, &err)
                                     ? "kept it as prefs.json.corrupt"
                                     : "could not keep it aside (" + err + ")";
        if (backup) {
            values_ = *backup;
            log("prefs.json is broken: " + now.problem + "; " + kept +
                " and took the values in prefs.json.bak");
            save();
        } else {
            log("prefs.json is broken: " + now.problem + "; " + kept +
                " and starting with empty prefs");
        }
        return;
    }

    // Key by key: what cannot be used or is missing takes the backup's value.
    json parsed = std::move(*now.values);
    bool repaired = false;
    for (auto it = parsed.begin(); it != parsed.end();) {
        const std::string why = unusable_value(it.value());
        if (why.empty()) {
            ++it;
            continue;
        }
        repaired = true;
        // The backup was filtered above, so its value needs no second test. An int of 3000000000
        // is out of range: with 5 in the backup the key becomes 5, without one it is dropped.
        if (auto b = backup ? backup->find(it.key()) : json::const_iterator{};
            backup && b != backup->end()) {
            log("prefs.json: key " + key_shown(it.key()) + " holds " + why +
                "; took the value in prefs.json.bak");
            it.value() = *b;
            ++it;
        } else {
            log("prefs.json: ignoring key " + key_shown(it.key()) + ": it holds " + why);
            it = parsed.erase(it);
        }
    }
    // A key found in the backup alone is taken for lost, which is why remove() and clear() must
    // update the backup too.
    if (backup)
        for (auto b = backup->begin(); b != backup->end(); ++b)
            if (!parsed.contains(b.key())) {
                log("prefs.json: key " + key_shown(b.key()) +
                    " is missing; took the value in prefs.json.bak");
                parsed[b.key()] = b.value();
                repaired = true;
            }
    values_ = std::move(parsed);
    if (!repaired) {
        // An undamaged file becomes the backup at the next save. After a repair this stays unset,
        // so the save below does not put the damaged text in the backup.
        good_on_disk_ = std::move(now.text);
        return;
    }
    // The original goes aside before the repaired values replace it.
    std::string err;
    // Copied, not renamed, so prefs.json stays in place until the repaired text replaces it.
    if (storage_.copy(kFileName, kCorruptName, &err))
        log("prefs.json: kept the original as prefs.json.corrupt");
    else
        log("prefs.json: could not keep the original aside: " + err);
    save();
}

bool Prefs::save(bool removed) {
    // Bytes that are not valid UTF-8 are replaced in the output; by default dump() would throw on
    // them.
    const std::string text = values_.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
    std::string err;
    // The backup is the last good file before this write; when the game removed a key it takes
    // the new text too, or the next start would bring the key back from it.
    const std::optional<std::string>& bak =
        removed ? std::optional<std::string>(text) : good_on_disk_;
    // Starting from text A, setting B writes A to the backup and B to the file; setting C then
    // moves B to the backup. Equal text is not written again, and a failed backup is logged
    // without stopping the save.
    if (bak && bak != backup_text_) {
        if (storage_.write_atomic(kBackupName, *bak, &err))
            backup_text_ = bak;
        else
            log("prefs: unable to refresh prefs.json.bak: " + err);
    }
    if (files_->write(storage_, kFileName, text, &err)) {
        good_on_disk_ = text;
        return true;
    }
    // The new value stays in memory and the text stays in the group for its next write;
    // good_on_disk_ keeps the older text.
    log("prefs: unable to save prefs.json: " + err);
    files_->tell_failure(err);
    return false;
}

// A missing key and one of another type both read as 0, so callers cannot tell them apart from a
// stored 0; has() tells whether the key exists.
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
    // JSON has no form for NaN or infinity: it would be written as null and rejected at the next
    // load. The old value stays.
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
    // Removing an absent key changes nothing, so it succeeds without a write.
    if (values_.erase(key) == 0) return true;
    return save(true);
}

bool Prefs::clear() {
    values_ = json::object();
    return save(true);
}

}  // namespace gh
