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

// Parses save text. Missing members keep construction values, unknown members are skipped.
// On a wrong shape returns nullopt and a one-line reason in *error, e.g.
// "gameData.objectSpec[1].price is not a whole number in the signed 32-bit range".
// A record that parses may still be unusable (see is_usable).
std::optional<GameData> read_save_text(std::string_view text, std::string* error = nullptr);

// Usable = coins present and a whole number in the signed 32-bit range.
bool is_usable(const GameData& data, std::string* why = nullptr);
