#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Field order is the save file order: do not reorder.
struct objectSpecificationData {
    std::string objName;
    bool isPurchase = false;
    int32_t price = 0;
    int32_t crushCoins = 0;

    bool operator==(const objectSpecificationData&) const = default;
};

struct shredMachine {
    bool isPurchase = false;
    int32_t price = 0;

    bool operator==(const shredMachine&) const = default;
};

struct GameData {
    // Whole-number text; absent (JSON null) until the first run sets it.
    std::optional<std::string> coins;
    std::vector<objectSpecificationData> objectSpec;
    std::vector<shredMachine> shredSpec;
    bool Sound = false;
    bool vibrate = false;
    int32_t currentObject = 0;
    int32_t currentShredMachine = 0;
    float speed = 0;
    float power = 0;
    float gold = 0;
    int32_t totalKeys = 0;
    int32_t spinnerCount = 0;
    int32_t objectCrushCount = 0;
    int32_t obtainGiftCount = 0;

    bool operator==(const GameData&) const = default;
};

// The top of the save file: {"gameData": {...}}.
struct JsonWrapper {
    GameData gameData;

    bool operator==(const JsonWrapper&) const = default;
};

// Save text: 4-space indented JSON, members in declaration order, coins always a string (or
// null), floats as their shortest decimal, trailing newline. NaN is written as 0 and infinities
// as the largest float, so the file always reads back.
std::string write_save_text(const GameData& data);

// One member of a save whose value could not be used, and what it holds instead.
struct SaveFault {
    std::string member;  // its path, e.g. "gameData.objectSpec[1].price"
    std::string why;     // e.g. "is not a whole number in the signed 32-bit range: 2147483648"
    bool from_backup = false;  // the backup's value was used, else the construction value
};

struct SaveRead {
    GameData data;
    std::vector<SaveFault> faults;  // empty when every member could be used as it stood
};

// Parses save text. Returns nullopt, with a one-line reason in *error, only when the text is not
// JSON of the record's shape: not JSON, past the size or depth limit, not an object, or without
// a "gameData" object. Otherwise every member that can be used is kept; each one that cannot
// (wrong type, out of range, coin text that does not parse) or that is missing, list entries the
// backup has past the end of the file's list included, takes the value the backup text holds for
// it when that one can be used, else its construction value (coins "0"); each is a fault.
// Unknown members are skipped. The coin text is kept in its plain form ("+12 " reads as "12").
std::optional<SaveRead> read_save_text(std::string_view text, std::string* error = nullptr,
                                       std::optional<std::string_view> backup = std::nullopt);

// Empty when `data` holds at least what `than` does: as many list entries, and every object and
// machine bought there bought here too. Else the first thing it lacks ("gameData.objectSpec[3]
// is not bought").
std::string holds_less(const GameData& data, const GameData& than);

// Usable = coins present and a whole number in the signed 32-bit range.
bool is_usable(const GameData& data, std::string* why = nullptr);
