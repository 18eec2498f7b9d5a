/*
 * Turns the game record into JSON save text and back, repairing what it can on the way in. Reading
 * first checks that the text has a gameData object, then a Reader walks it member by member,
 * filling unusable places from the backup at the same position and noting a fault for each. Two
 * further checks work on finished records: one tells whether a record has lost entries or
 * purchases against another, the other whether its balance can be parsed.
 */
#include "game/record/game_data.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "game/record/coins.h"
#include "platform/storage/json_text.h"
#include "platform/storage/storage.h"

namespace {

using json = nlohmann::ordered_json;

// JSON has no NaN or infinity; write something that reads back instead of null.
double float_out(float value) {
    if (std::isnan(value)) return 0.0;
    // The sign is kept, so negative infinity becomes the lowest finite float.
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);
    return gh::float_as_decimal(value);
}

json to_json(const objectSpecificationData& o) {
    json j = json::object();
    j["objName"] = o.objName;
    j["isPurchase"] = o.isPurchase;
    j["price"] = o.price;
    j["crushCoins"] = o.crushCoins;
    return j;
}

json to_json(const shredMachine& m) {
    json j = json::object();
    j["isPurchase"] = m.isPurchase;
    j["price"] = m.price;
    return j;
}

json to_json(const GameData& d) {
    // The ordered type keeps insertion order, so the order of these assignments is the order of
    // members in the file.
    json j = json::object();
    // A null written here is reported as missing by as_coins when the text is read back.
    j["coins"] = d.coins ? json(*d.coins) : json(nullptr);
    // Created before the loop so that an empty list is written as [] and not left out, which the
    // reader would count as a fault.
    j["objectSpec"] = json::array();
    for (const auto& o : d.objectSpec)
        j["objectSpec"].push_back(to_json(o));
    j["shredSpec"] = json::array();
    for (const auto& m : d.shredSpec)
        j["shredSpec"].push_back(to_json(m));
    j["Sound"] = d.Sound;
    j["vibrate"] = d.vibrate;
    j["currentObject"] = d.currentObject;
    j["currentShredMachine"] = d.currentShredMachine;
    j["speed"] = float_out(d.speed);
    j["power"] = float_out(d.power);
    j["gold"] = float_out(d.gold);
    j["totalKeys"] = d.totalKeys;
    j["spinnerCount"] = d.spinnerCount;
    j["objectCrushCount"] = d.objectCrushCount;
    j["obtainGiftCount"] = d.obtainGiftCount;
    return j;
}

// Reading goes through the plain JSON type: its objects are sorted maps, so a file with a huge
// number of members parses in n log n where the ordered type would compare every pair.
using rjson = nlohmann::json;

std::string shown(const rjson& v) {
    return gh::json_shown(v);
}

// The as_ converters share one contract that Reader::member depends on: `out` is written only on
// success and `why` only on failure. A failed conversion therefore leaves the earlier value
// standing.
bool as_bool(const rjson& v, bool& out, std::string& why) {
    if (!v.is_boolean()) {
        why = "is not true or false: " + shown(v);
        return false;
    }
    out = v.get<bool>();
    return true;
}

// Whole numbers must also be written as such: 5 is accepted, but 5.0 parses as a floating-point
// number and is refused.
bool as_int32(const rjson& v, int32_t& out, std::string& why) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    // Unsigned first: a big unsigned read as int64 would wrap into range.
    const bool fits = v.is_number_unsigned()  ? v.get<uint64_t>() <= uint64_t{hi}
                      : v.is_number_integer() ? v.get<int64_t>() >= lo && v.get<int64_t>() <= hi
                                              : false;
    if (!fits) {
        why = "is not a whole number in the signed 32-bit range: " + shown(v);
        return false;
    }
    out = static_cast<int32_t>(v.get<int64_t>());
    return true;
}

bool as_float(const rjson& v, float& out, std::string& why) {
    if (!v.is_number()) {
        why = "is not a number: " + shown(v);
        return false;
    }
    // Read as a double so that the range is checked before the value is narrowed to float.
    const double d = v.get<double>();
    if (!gh::fits_float(d)) {
        why = "is outside the float range: " + shown(v);
        return false;
    }
    out = static_cast<float>(d);
    return true;
}

bool as_text(const rjson& v, std::string& out, std::string& why) {
    if (!v.is_string()) {
        why = "is not text: " + shown(v);
        return false;
    }
    out = v.get<std::string>();
    return true;
}

bool as_coins(const rjson& v, std::optional<std::string>& out, std::string& why) {
    if (v.is_null()) {
        why = "is missing";
        return false;
    }
    if (!v.is_string()) {
        why = std::string("is a JSON ") + v.type_name() + ", not text: " + shown(v);
        return false;
    }
    // The balance has to be text that parse_coins accepts; it is then rewritten in plain form, so
    // " +12 " is stored as "12".
    const std::optional<int32_t> value = parse_coins(v.get_ref<const std::string&>());
    if (!value) {
        why = "is not a whole number in the signed 32-bit range: " + shown(v);
        return false;
    }
    out = format_coins(*value);
    return true;
}

// Accepts a null or non-object `obj`, so callers can pass an absent backup without testing for it.
// The result points into `obj` and lasts no longer than that document does.
const rjson* find(const rjson* obj, const char* key) {
    if (!obj || !obj->is_object()) return nullptr;
    auto it = obj->find(key);
    return it == obj->end() ? nullptr : &*it;
}

// Reads the members of one JSON object, member by member. A member that cannot be used is a
// fault: it takes the backup's value at the same place when that one can be used, else it keeps
// the value it was given (its construction value).
class Reader {
  public:
    // A reader made with false drops its faults. It is used to copy from the backup, where the one
    // fault already noted for the whole list or entry covers everything beneath it.
    explicit Reader(bool record = true) : record_(record) {}
    std::vector<SaveFault> faults;

    // A missing member is a fault like a bad one: a flipped byte in its name loses it just the
    // same.
    template <typename T, typename Conv>
    void member(const rjson& obj, const rjson* bak, const char* key, const std::string& at, T& out,
                Conv conv) {
        const rjson* v = find(&obj, key);
        // The reason is preset for an absent member; a converter that refuses a present one
        // overwrites it.
        SaveFault f{at + "." + key, "is missing"};
        if (v && conv(*v, out, f.why)) return;
        if (const rjson* b = find(bak, key)) {
            // The backup's own reason is thrown away, since the fault describes the main text. If
            // the backup's value is refused too, from_backup stays false and `out` keeps what it
            // held.
            std::string ignored;
            f.from_backup = conv(*b, out, ignored);
        }
        fault(std::move(f));
    }

    // A list of objects, matched with the backup's list element by element.
    template <typename E, typename ReadElem>
    void list(const rjson& obj, const rjson* bak, const char* key, const std::string& at,
              std::vector<E>& out, ReadElem read_elem) {
        const rjson* v = find(&obj, key);
        const std::string path = at + "." + key;
        const rjson* bak_list = find(bak, key);
        // A backup that is not a list is treated as no backup at all.
        if (bak_list && !bak_list->is_array()) bak_list = nullptr;
        if (!v || !v->is_array()) {
            SaveFault f{path, v ? "is not a list: " + shown(*v) : std::string("is missing")};
            if (bak_list) {
                Reader quiet(false);
                // The backup list is wrapped in an object under the same key and read as if it
                // were the main one. It is known to be an array, so this inner call cannot come
                // back to this branch. Without a backup list `out` is left untouched.
                quiet.list(rjson{{key, *bak_list}}, nullptr, key, at, out, read_elem);
                f.from_backup = true;
            }
            fault(std::move(f));
            return;
        }
        out.reserve(v->size());
        for (size_t i = 0; i < v->size(); ++i) {
            const std::string elem_path = path + "[" + std::to_string(i) + "]";
            const rjson& e = (*v)[i];
            // Entries are paired by index alone, so a backup entry that is absent or not an object
            // leaves this one without a fallback.
            const rjson* b = bak_list && i < bak_list->size() && (*bak_list)[i].is_object()
                                 ? &(*bak_list)[i]
                                 : nullptr;
            // Starts from construction values, which is what remains in members that neither text
            // can supply.
            E value{};
            if (e.is_object()) {
                read_elem(*this, e, b, elem_path, value);
            } else {
                SaveFault f{elem_path, "is not an object: " + shown(e)};
                if (b) {
                    Reader quiet(false);
                    // The backup entry stands in for the whole element and has no further
                    // fallback, hence the null.
                    read_elem(quiet, *b, nullptr, elem_path, value);
                    f.from_backup = true;
                }
                fault(std::move(f));
            }
            // Added even when nothing could be read, because list positions carry meaning:
            // crush_payout picks an object by its index, and skipping an entry would shift those
            // after it.
            out.push_back(std::move(value));
        }
        // Entries the backup has past the end of this list are missing ones.
        for (size_t i = v->size(); bak_list && i < bak_list->size(); ++i) {
            // With 3 entries here and 5 in the backup, indexes 3 and 4 are appended. One that is
            // not an object in the backup is still added with construction values, to hold its
            // place.
            E value{};
            const bool usable = (*bak_list)[i].is_object();
            if (usable) {
                Reader quiet(false);
                read_elem(quiet, (*bak_list)[i], nullptr, path, value);
            }
            fault({path + "[" + std::to_string(i) + "]", "is missing", usable});
            out.push_back(std::move(value));
        }
    }

  private:
    void fault(SaveFault f) {
        if (record_) faults.push_back(std::move(f));
    }
    bool record_;
};

// Has the shape list() expects of its element reader: `e` has already been checked to be an
// object, and `b` may be null. `at` is used only to build fault paths.
void read_object_spec(Reader& r, const rjson& e, const rjson* b, const std::string& at,
                      objectSpecificationData& o) {
    r.member(e, b, "objName", at, o.objName, as_text);
    r.member(e, b, "isPurchase", at, o.isPurchase, as_bool);
    r.member(e, b, "price", at, o.price, as_int32);
    r.member(e, b, "crushCoins", at, o.crushCoins, as_int32);
}

void read_shred_spec(Reader& r, const rjson& e, const rjson* b, const std::string& at,
                     shredMachine& m) {
    r.member(e, b, "isPurchase", at, m.isPurchase, as_bool);
    r.member(e, b, "price", at, m.price, as_int32);
}

// The top object of save text, or nullopt with why it is not of the record's shape.
std::optional<rjson> parse_top(std::string_view text, std::string* error) {
    // `error` may be null, as it is when the backup is parsed; the reason is then dropped.
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // The limits are checked on the raw text, before the parser builds anything from it.
    if (std::string p = gh::json_limits_problem(text); !p.empty())
        return fail("the save data " + p);
    rjson top;
    try {
        top = rjson::parse(text);
    } catch (const rjson::exception& e) {
        return fail("the save data is not valid JSON: " + gh::json_error_text(e));
    }
    if (!top.is_object()) return fail("the save data is not a JSON object");
    auto g = top.find("gameData");
    if (g == top.end()) return fail("gameData is missing");
    if (!g->is_object()) return fail("gameData is not an object");
    // The whole top object is returned, and callers may index gameData without checking it again.
    return top;
}

}  // namespace

// Indented by four spaces and ended with a newline; the member order comes from to_json.
std::string write_save_text(const GameData& data) {
    json top = json::object();
    top["gameData"] = to_json(data);
    // Replace keeps a bad byte in a name from throwing; the rest of the save still lands.
    return top.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<SaveRead> read_save_text(std::string_view text, std::string* error,
                                       std::optional<std::string_view> backup) {
    std::optional<rjson> top = parse_top(text, error);
    if (!top) return std::nullopt;
    // A backup that cannot be parsed is not an error; reading goes on as if none had been given.
    // Only an unusable main text makes this function fail.
    std::optional<rjson> bak_top = backup ? parse_top(*backup, nullptr) : std::nullopt;
    // j and b point into top and bak_top, so both documents must stay alive until the last member
    // has been read.
    const rjson& j = (*top)["gameData"];
    const rjson* b = bak_top ? &(*bak_top)["gameData"] : nullptr;
    const std::string at = "gameData";

    Reader r;
    SaveRead out;
    GameData& d = out.data;
    d.coins = "0";  // what a balance that cannot be used becomes
    r.member(j, b, "coins", at, d.coins, as_coins);
    r.list(j, b, "objectSpec", at, d.objectSpec, read_object_spec);
    r.list(j, b, "shredSpec", at, d.shredSpec, read_shred_spec);
    r.member(j, b, "Sound", at, d.Sound, as_bool);
    r.member(j, b, "vibrate", at, d.vibrate, as_bool);
    r.member(j, b, "currentObject", at, d.currentObject, as_int32);
    r.member(j, b, "currentShredMachine", at, d.currentShredMachine, as_int32);
    r.member(j, b, "speed", at, d.speed, as_float);
    r.member(j, b, "power", at, d.power, as_float);
    r.member(j, b, "gold", at, d.gold, as_float);
    r.member(j, b, "totalKeys", at, d.totalKeys, as_int32);
    r.member(j, b, "spinnerCount", at, d.spinnerCount, as_int32);
    r.member(j, b, "objectCrushCount", at, d.objectCrushCount, as_int32);
    r.member(j, b, "obtainGiftCount", at, d.obtainGiftCount, as_int32);
    // Moved out after the last read, so the faults stand in the order the members were read above.
    out.faults = std::move(r.faults);
    return out;
}

// Returns the first loss found, or an empty string when there is none. Only list lengths and
// purchases are compared; coins, stats and counters may differ freely, and so may extra entries or
// purchases in `data`.
std::string holds_less(const GameData& data, const GameData& than) {
    auto entries = [](const char* list, size_t n, size_t m) {
        return "gameData." + std::string(list) + " holds " + std::to_string(n) + " entries, not " +
               std::to_string(m);
    };
    // The length checks must come first: the loops below run to the length of `than` and index
    // `data` with the same i.
    if (data.objectSpec.size() < than.objectSpec.size())
        return entries("objectSpec", data.objectSpec.size(), than.objectSpec.size());
    if (data.shredSpec.size() < than.shredSpec.size())
        return entries("shredSpec", data.shredSpec.size(), than.shredSpec.size());
    for (size_t i = 0; i < than.objectSpec.size(); ++i)
        if (than.objectSpec[i].isPurchase && !data.objectSpec[i].isPurchase)
            return "gameData.objectSpec[" + std::to_string(i) + "] is not bought";
    for (size_t i = 0; i < than.shredSpec.size(); ++i)
        if (than.shredSpec[i].isPurchase && !data.shredSpec[i].isPurchase)
            return "gameData.shredSpec[" + std::to_string(i) + "] is not bought";
    return {};
}

// Judges the balance alone, and `why` may be null. Records from read_save_text pass, since their
// coins are either "0" or text from format_coins; one filled in another way may not.
bool is_usable(const GameData& data, std::string* why) {
    if (!data.coins) {
        if (why) *why = "gameData.coins is missing";
        return false;
    }
    if (!parse_coins(*data.coins)) {
        if (why)
            *why = "gameData.coins is not a whole number in the signed 32-bit range: " +
                   gh::json_shown(json(*data.coins));
        return false;
    }
    return true;
}
