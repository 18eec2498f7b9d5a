/*
 * Turns the game record into save text and back. Writing builds a JSON tree in a fixed member
 * order under "gameData". Reading parses the text and copies members into a fresh record through
 * one Reader, whose first failure turns the later reads into no-ops and rejects the whole record.
 * Coins are read as free text, so is_usable has to be asked separately whether they form a number.
 * A new field needs a line in both to_json and read_save_text, or it is lost between runs.
 */
#include "core/game_data.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/coins.h"
#include "platform/storage/json_text.h"
#include "platform/storage/storage.h"

namespace {

using json = nlohmann::ordered_json;

// JSON has no NaN or infinity; write something that reads back instead of null.
double float_out(float value) {
    if (std::isnan(value)) return 0.0;
    // The sign is kept, so minus infinity becomes the most negative float.
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);
    // Simply widening 0.1f to double would print 0.10000000149011612.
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
    // ordered_json keeps insertion order, so the order of these assignments is the order in the
    // file.
    json j = json::object();
    j["coins"] = d.coins ? json(*d.coins) : json(nullptr);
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

// Reads typed members of one JSON object; the first problem stops the read and names the member
// by its path ("gameData.objectSpec[1].price").
class Reader {
  public:
    // The error pointer may be null; otherwise the string must outlive the reader.
    explicit Reader(std::string* error) : error_(error) {}
    bool ok() const { return ok_; }

    // Only the first failure writes its message, so a later one can't hide the cause. The flag
    // drops even when no error string was given.
    bool fail(const std::string& path, const std::string& what) {
        if (ok_ && error_) *error_ = path + " " + what;
        ok_ = false;
        return false;
    }

    // Like the other typed reads, leaves out untouched when the member is missing or has the wrong
    // type, so the default set at construction stays.
    void boolean(const json& obj, const char* key, const std::string& at, bool& out) {
        const json* v = member(obj, key);
        if (!v) return;
        if (!v->is_boolean()) {
            fail(at + "." + key, "is not true or false");
            return;
        }
        out = v->get<bool>();
    }

    void int32(const json& obj, const char* key, const std::string& at, int32_t& out) {
        const json* v = member(obj, key);
        if (!v) return;
        constexpr int64_t lo = std::numeric_limits<int32_t>::min();
        constexpr int64_t hi = std::numeric_limits<int32_t>::max();
        // Unsigned first: a big unsigned read as int64 would wrap into range.
        bool fits = v->is_number_unsigned()  ? v->get<uint64_t>() <= uint64_t{hi}
                    : v->is_number_integer() ? v->get<int64_t>() >= lo && v->get<int64_t>() <= hi
                                             : false;
        // 2147483648 is parsed as unsigned and exceeds the limit. 5.0 is refused too, because JSON
        // holds it as a floating-point number.
        if (!fits) {
            fail(at + "." + key, "is not a whole number in the signed 32-bit range");
            return;
        }
        out = static_cast<int32_t>(v->get<int64_t>());
    }

    void real(const json& obj, const char* key, const std::string& at, float& out) {
        const json* v = member(obj, key);
        if (!v) return;
        // Accepts whole numbers as well, so a speed written as 3 reads as 3.0.
        if (!v->is_number()) {
            fail(at + "." + key, "is not a number");
            return;
        }
        double d = v->get<double>();
        // Must come before the cast: converting a double beyond the float range, such as 1e300, is
        // undefined.
        if (!gh::fits_float(d)) {
            fail(at + "." + key, "is outside the float range");
            return;
        }
        out = static_cast<float>(d);
    }

    void text(const json& obj, const char* key, const std::string& at, std::string& out) {
        const json* v = member(obj, key);
        if (!v) return;
        if (!v->is_string()) {
            fail(at + "." + key, "is not text");
            return;
        }
        out = v->get<std::string>();
    }

    // Array of objects; calls each(element, path) for every element.
    template <typename F>
    void list(const json& obj, const char* key, const std::string& at, F each) {
        const json* v = member(obj, key);
        if (!v) return;
        const std::string path = at + "." + key;
        if (!v->is_array()) {
            fail(path, "is not a list");
            return;
        }
        // Testing ok_ here ends the walk once an element fails: after a bad objectSpec[1].price,
        // element 2 is not visited.
        for (size_t i = 0; i < v->size() && ok_; ++i) {
            const std::string elem = path + "[" + std::to_string(i) + "]";
            if (!(*v)[i].is_object()) {
                fail(elem, "is not an object");
                return;
            }
            each((*v)[i], elem);
        }
    }

    // The gate that makes failure sticky: after any failure it reports each member as missing, so
    // callers can chain reads without checking between them. The pointer refers into the parsed
    // tree and is valid only while that tree lives unchanged.
    const json* member(const json& obj, const char* key) const {
        if (!ok_) return nullptr;
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }

  private:
    std::string* error_;
    bool ok_ = true;
};

}  // namespace

std::string write_save_text(const GameData& data) {
    json top = json::object();
    top["gameData"] = to_json(data);
    // Replace keeps a bad byte in a name from throwing; the rest of the save still lands.
    return top.dump(4, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<GameData> read_save_text(std::string_view text, std::string* error) {
    json top;
    // Syntax errors arrive as exceptions; they are turned into the same nullopt and message that
    // shape errors give.
    try {
        top = json::parse(text);
    } catch (const json::exception& e) {
        if (error) *error = "the save data is not valid JSON: " + gh::json_error_text(e);
        return std::nullopt;
    }
    Reader r(error);
    if (!top.is_object()) {
        r.fail("the save data", "is not a JSON object");
        return std::nullopt;
    }
    auto g = top.find("gameData");
    if (g == top.end()) {
        r.fail("gameData", "is missing");
        return std::nullopt;
    }
    if (!g->is_object()) {
        r.fail("gameData", "is not an object");
        return std::nullopt;
    }
    const json& j = *g;
    const std::string at = "gameData";
    GameData d;
    // Read by hand because null is allowed here and leaves coins absent, where text() would fail
    // on it. A bare number such as 5 is refused, though "5" is accepted.
    if (const json* c = r.member(j, "coins")) {
        if (c->is_string())
            d.coins = c->get<std::string>();
        else if (!c->is_null())
            r.fail("gameData.coins", std::string("is a JSON ") + c->type_name() + ", not text");
    }
    r.list(j, "objectSpec", at, [&](const json& e, const std::string& p) {
        objectSpecificationData o;
        r.text(e, "objName", p, o.objName);
        r.boolean(e, "isPurchase", p, o.isPurchase);
        r.int32(e, "price", p, o.price);
        r.int32(e, "crushCoins", p, o.crushCoins);
        // Also reached when a member of this element failed; the half-read entry goes no further,
        // since the whole record is dropped at the end.
        d.objectSpec.push_back(std::move(o));
    });
    r.list(j, "shredSpec", at, [&](const json& e, const std::string& p) {
        shredMachine m;
        r.boolean(e, "isPurchase", p, m.isPurchase);
        r.int32(e, "price", p, m.price);
        d.shredSpec.push_back(m);
    });
    r.boolean(j, "Sound", at, d.Sound);
    r.boolean(j, "vibrate", at, d.vibrate);
    r.int32(j, "currentObject", at, d.currentObject);
    r.int32(j, "currentShredMachine", at, d.currentShredMachine);
    r.real(j, "speed", at, d.speed);
    r.real(j, "power", at, d.power);
    r.real(j, "gold", at, d.gold);
    r.int32(j, "totalKeys", at, d.totalKeys);
    r.int32(j, "spinnerCount", at, d.spinnerCount);
    r.int32(j, "objectCrushCount", at, d.objectCrushCount);
    r.int32(j, "obtainGiftCount", at, d.obtainGiftCount);
    // One check after all the reads is enough, as a failure anywhere above, inside list elements
    // too, keeps ok() false.
    if (!r.ok()) return std::nullopt;
    return d;
}

bool is_usable(const GameData& data, std::string* why) {
    if (!data.coins) {
        if (why) *why = "gameData.coins is missing";
        return false;
    }
    // Uses the same parser as the balance code, so text such as "12.5", "+5" or " 5" reads without
    // error but is not usable.
    if (!parse_coins(*data.coins)) {
        if (why) {
            // Quote through JSON so control bytes stay on one line; cap what a huge value logs.
            std::string shown = data.coins->substr(0, 40);
            // The cut at 40 bytes can split a multi-byte character; the replace handler
            // substitutes the broken tail, where the default one would throw.
            std::string quoted = json(shown).dump(-1, ' ', false, json::error_handler_t::replace);
            if (data.coins->size() > 40) quoted += "...";
            *why = "gameData.coins is not a whole number in the signed 32-bit range: " + quoted;
        }
        return false;
    }
    return true;
}
