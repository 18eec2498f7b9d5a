#include "core/game_data.h"

#include <clocale>
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

GameData small_record() {
    GameData d;
    d.coins = "1000";
    d.objectSpec = {{"Bottle", true, 0, 5}, {"Toaster", false, 250, 12}};
    d.shredSpec = {{true, 0}};
    d.Sound = true;
    d.currentObject = 1;
    d.speed = 0.5f;
    d.power = 1.0f;
    d.gold = 0.1f;
    d.totalKeys = 3;
    d.objectCrushCount = 42;
    d.obtainGiftCount = -1;
    return d;
}

constexpr const char* kSmallRecordText = R"({
    "gameData": {
        "coins": "1000",
        "objectSpec": [
            {
                "objName": "Bottle",
                "isPurchase": true,
                "price": 0,
                "crushCoins": 5
            },
            {
                "objName": "Toaster",
                "isPurchase": false,
                "price": 250,
                "crushCoins": 12
            }
        ],
        "shredSpec": [
            {
                "isPurchase": true,
                "price": 0
            }
        ],
        "Sound": true,
        "vibrate": false,
        "currentObject": 1,
        "currentShredMachine": 0,
        "speed": 0.5,
        "power": 1.0,
        "gold": 0.1,
        "totalKeys": 3,
        "spinnerCount": 0,
        "objectCrushCount": 42,
        "obtainGiftCount": -1
    }
}
)";

TEST(SaveText, MatchesTheFileFormatByteForByte) {
    EXPECT_EQ(write_save_text(small_record()), kSmallRecordText);
}

TEST(SaveText, NewRecordHasNullCoinsAndEmptyLists) {
    const std::string text = write_save_text(GameData{});
    EXPECT_THAT(text, HasSubstr("\"coins\": null,\n        \"objectSpec\": [],\n"
                                "        \"shredSpec\": [],\n"));
    EXPECT_THAT(text, HasSubstr("\"speed\": 0.0,"));
}

TEST(SaveText, CoinsStayTextEvenWhenTheyLookLikeNumbers) {
    GameData d;
    for (const char* coins : {"0", "-5", "2147483647", "oops"}) {
        d.coins = coins;
        EXPECT_THAT(write_save_text(d), HasSubstr(std::string("\"coins\": \"") + coins + "\","));
    }
}

TEST(SaveText, RoundTripsEveryField) {
    GameData d = small_record();
    d.objectSpec.push_back({"Quote \" backslash \\ tab \t \xc3\xa9", true, -7, 2147483647});
    d.vibrate = true;
    d.currentShredMachine = -2147483647 - 1;
    d.speed = 3.14159274f;
    d.power = -1e-30f;
    d.gold = 123456.789f;
    d.spinnerCount = 9;
    std::string err;
    EXPECT_EQ(read_save_text(write_save_text(d), &err), d) << err;
    EXPECT_EQ(read_save_text(write_save_text(GameData{}), &err), GameData{}) << err;
}

TEST(SaveText, NonFiniteFloatsWriteSomethingThatReadsBack) {
    GameData d = small_record();
    d.speed = NAN;
    d.power = INFINITY;
    d.gold = -INFINITY;
    std::optional<GameData> back = read_save_text(write_save_text(d));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->speed, 0.0f);
    EXPECT_EQ(back->power, std::numeric_limits<float>::max());
    EXPECT_EQ(back->gold, -std::numeric_limits<float>::max());
}

TEST(SaveText, MissingMembersKeepConstructionValues) {
    std::optional<GameData> d = read_save_text(R"({"gameData": {"coins": "5", "Sound": true,
        "objectSpec": [{"objName": "Bottle"}, {}], "shredSpec": [{"price": 9}]}})");
    ASSERT_TRUE(d);
    GameData expected;
    expected.coins = "5";
    expected.Sound = true;
    expected.objectSpec = {{"Bottle", false, 0, 0}, {}};
    expected.shredSpec = {{false, 9}};
    EXPECT_EQ(*d, expected);
    EXPECT_EQ(read_save_text(R"({"gameData": {}})"), GameData{});
    EXPECT_EQ(read_save_text(R"({"gameData": {"coins": null}})"), GameData{});
}

TEST(SaveText, UnknownMembersAreSkipped) {
    std::optional<GameData> d = read_save_text(R"({"version": 3, "gameData": {"coins": "1",
        "extra": {"deep": [1, 2]}, "objectSpec": [{"objName": "A", "colour": "red"}],
        "shredSpec": [{"isPurchase": true, "blades": 4}], "gold": 2}})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->coins, "1");
    EXPECT_EQ(d->objectSpec, (std::vector<objectSpecificationData>{{"A", false, 0, 0}}));
    EXPECT_EQ(d->shredSpec, (std::vector<shredMachine>{{true, 0}}));
    EXPECT_EQ(d->gold, 2.0f);  // a whole JSON number is a fine float
}

TEST(SaveText, WrongShapesNameTheMember) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "the save data is not valid JSON: "},
        {"{\"gameData\": {\"coins\": \"1\"", "the save data is not valid JSON: "},
        {"[]", "the save data is not a JSON object"},
        {"{}", "gameData is missing"},
        {R"({"gameData": []})", "gameData is not an object"},
        {R"({"gameData": {"coins": 1000}})", "gameData.coins is a JSON number, not text"},
        {R"({"gameData": {"coins": false}})", "gameData.coins is a JSON boolean, not text"},
        {R"({"gameData": {"objectSpec": {}}})", "gameData.objectSpec is not a list"},
        {R"({"gameData": {"shredSpec": [{}, 3]}})", "gameData.shredSpec[1] is not an object"},
        {R"({"gameData": {"objectSpec": [{"objName": 5}]}})",
         "gameData.objectSpec[0].objName is not text"},
        {R"({"gameData": {"objectSpec": [{}, {"price": 2147483648}]}})",
         "gameData.objectSpec[1].price is not a whole number in the signed 32-bit range"},
        {R"({"gameData": {"totalKeys": -2147483649}})",
         "gameData.totalKeys is not a whole number in the signed 32-bit range"},
        {R"({"gameData": {"totalKeys": 18446744073709551615}})",
         "gameData.totalKeys is not a whole number in the signed 32-bit range"},
        {R"({"gameData": {"currentObject": 1.0}})",
         "gameData.currentObject is not a whole number in the signed 32-bit range"},
        {R"({"gameData": {"Sound": 1}})", "gameData.Sound is not true or false"},
        {R"({"gameData": {"vibrate": null}})", "gameData.vibrate is not true or false"},
        {R"({"gameData": {"speed": "fast"}})", "gameData.speed is not a number"},
        {R"({"gameData": {"power": 1e39}})", "gameData.power is outside the float range"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(read_save_text(c.text, &err), std::nullopt) << c.text;
        EXPECT_THAT(err, ::testing::StartsWith(c.error)) << c.text;
    }
}

TEST(SaveText, UsableNeedsWholeNumberCoins) {
    struct Case {
        std::optional<std::string> coins;
        bool usable;
    };
    const Case cases[] = {
        {"0", true},           {"-2147483648", true}, {"2147483647", true}, {std::nullopt, false},
        {"2147483648", false}, {"12a", false},        {"", false},          {" 5", false},
        {"+5", false},         {"1.5", false},
    };
    for (const Case& c : cases) {
        GameData d;
        d.coins = c.coins;
        std::string why;
        EXPECT_EQ(is_usable(d, &why), c.usable) << c.coins.value_or("(none)");
        if (!c.usable) {
            EXPECT_THAT(why, ::testing::StartsWith("gameData.coins is"));
        }
    }
    GameData d;
    d.coins = "12\na";
    std::string why;
    EXPECT_FALSE(is_usable(d, &why));
    EXPECT_EQ(why, "gameData.coins is not a whole number in the signed 32-bit range: \"12\\na\"");
}

TEST(SaveText, DecimalPointIgnoresTheLocale) {
    struct Restore {
        std::string old = std::setlocale(LC_NUMERIC, nullptr);
        ~Restore() { std::setlocale(LC_NUMERIC, old.c_str()); }
    } restore;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "de_DE locale not installed";
    EXPECT_EQ(write_save_text(small_record()), kSmallRecordText);
    EXPECT_EQ(read_save_text(kSmallRecordText), small_record());
}

}  // namespace
