/*
 * Checks write_save_text, read_save_text and is_usable, the functions that turn a GameData record
 * into save text and back. The writing tests compare exact text, since the layout itself is
 * pinned. The reading tests start from a complete save built by full_json or full, spoil one
 * thing, and look at two results: the record that comes back and the list of SaveFaults that says
 * what was repaired. An empty optional stands for text refused as a whole, so the tests assert
 * that there is a value before they look inside it.
 */
#include "game/record/game_data.h"

#include <clocale>
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using ::testing::HasSubstr;

// A save with every member (construction values, coins "0", empty lists) and `members` set over
// them, so that a case has only the fault it is about.
nlohmann::json full_json(const nlohmann::json& members = nlohmann::json::object()) {
    // Starting from the writer's own output keeps this helper complete when a member is added to
    // the record.
    nlohmann::json j = nlohmann::json::parse(write_save_text(GameData{}));
    // A new record is written with null coins, which the reader reports as a fault, so a balance
    // has to be put in here.
    j["gameData"]["coins"] = "0";
    // Each entry replaces a whole member of gameData; lists and objects are not merged with what
    // was there. Members outside gameData have to be set by the caller afterwards.
    for (const auto& [key, value] : members.items())
        j["gameData"][key] = value;
    return j;
}
// The dump is compact, so the text ends in "}}" with nothing between or after the braces.
// ManyUnknownMembersAreSkipped relies on that.
std::string full(const nlohmann::json& members = nlohmann::json::object()) {
    return full_json(members).dump();
}

// The partner of kSmallRecordText: change both together. Members not set here, such as vibrate and
// spinnerCount, show how construction values are written, and 0.1f shows that a float with no
// exact binary form is still written as 0.1.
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

// The raw string opens directly before the first brace and closes after a line break, so the
// expected text has no leading blank line and ends with one newline.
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

// Comparing text rather than parsed JSON also pins the member order, the four-space indent, the
// final newline and the "1.0" of a whole float, which a parsed comparison would let change
// unnoticed.
TEST(SaveText, MatchesTheFileFormatByteForByte) {
    EXPECT_EQ(write_save_text(small_record()), kSmallRecordText);
}

TEST(SaveText, NewRecordHasNullCoinsAndEmptyLists) {
    const std::string text = write_save_text(GameData{});
    // One search string across three lines checks that these members follow each other in this
    // order, and that an empty list stays on its line as [].
    EXPECT_THAT(text, HasSubstr("\"coins\": null,\n        \"objectSpec\": [],\n"
                                "        \"shredSpec\": [],\n"));
    EXPECT_THAT(text, HasSubstr("\"speed\": 0.0,"));
}

TEST(SaveText, CoinsStayTextEvenWhenTheyLookLikeNumbers) {
    GameData d;
    // "oops" is written as it stands: the writer does not judge coins. That is the work of
    // read_save_text and is_usable.
    for (const char* coins : {"0", "-5", "2147483647", "oops"}) {
        d.coins = coins;
        EXPECT_THAT(write_save_text(d), HasSubstr(std::string("\"coins\": \"") + coins + "\","));
    }
}

TEST(SaveText, RoundTripsEveryField) {
    GameData d = small_record();
    // Covers the characters JSON must escape (quote, backslash, tab), a two-byte UTF-8 letter that
    // has to survive as it is, a negative price and the largest 32-bit value.
    d.objectSpec.push_back({"Quote \" backslash \\ tab \t \xc3\xa9", true, -7, 2147483647});
    d.vibrate = true;
    // The smallest 32-bit value is spelled as a subtraction because 2147483648 does not fit in an
    // int, and the minus sign would be applied only after the literal.
    d.currentShredMachine = -2147483647 - 1;
    d.speed = 3.14159274f;
    d.power = -1e-30f;
    // Stored as 123456.7890625, the nearest float. The exact comparison below holds only if the
    // text carries enough digits to lead back to that same float.
    d.gold = 123456.789f;
    d.spinnerCount = 9;
    std::string err;
    std::optional<SaveRead> back = read_save_text(write_save_text(d), &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(back->data, d);
    EXPECT_TRUE(back->faults.empty());
}

// JSON has no spelling for NaN or infinity, so the writer has to substitute finite numbers: NaN
// comes back as 0 and the infinities as the largest float of the same sign. No fault may be
// reported, or the game's own save would be treated as damaged on the next read.
TEST(SaveText, NonFiniteFloatsWriteSomethingThatReadsBack) {
    GameData d = small_record();
    d.speed = NAN;
    d.power = INFINITY;
    d.gold = -INFINITY;
    std::optional<SaveRead> back = read_save_text(write_save_text(d));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->faults.empty());
    EXPECT_EQ(back->data.speed, 0.0f);
    EXPECT_EQ(back->data.power, std::numeric_limits<float>::max());
    EXPECT_EQ(back->data.gold, -std::numeric_limits<float>::max());
}

// Without a backup a missing member keeps its construction value, and is named as repaired.
TEST(SaveText, MissingMembersKeepConstructionValues) {
    std::optional<SaveRead> d = read_save_text(R"({"gameData": {"coins": "5", "Sound": true,
        "objectSpec": [{"objName": "Bottle"}, {}], "shredSpec": [{"price": 9}]}})");
    ASSERT_TRUE(d);
    GameData expected;
    expected.coins = "5";
    expected.Sound = true;
    expected.objectSpec = {{"Bottle", false, 0, 0}, {}};
    expected.shredSpec = {{false, 9}};
    EXPECT_EQ(d->data, expected);
    std::vector<std::string> missing;
    for (const SaveFault& f : d->faults) {
        EXPECT_EQ(f.why, "is missing") << f.member;
        EXPECT_FALSE(f.from_backup) << f.member;
        missing.push_back(f.member);
    }
    EXPECT_THAT(missing, ::testing::IsSupersetOf({"gameData.objectSpec[0].isPurchase",
                                                  "gameData.objectSpec[1].objName",
                                                  "gameData.shredSpec[0].isPurchase",
                                                  "gameData.vibrate", "gameData.obtainGiftCount"}));
    // Three members lacking in the Bottle entry, four in the empty entry, one in the machine, and
    // ten of the record's fourteen, since the text has coins, Sound and both lists. The exact
    // total rules out extra faults that the superset check above would let through.
    EXPECT_EQ(missing.size(), 3u + 4u + 1u + 10u);
}

// The game cannot run without a balance: missing coins are a fault like bad ones.
TEST(SaveText, MissingCoinsStartAtZero) {
    GameData zero;
    // A constructed record has no coins at all, which does not compare equal to the "0" the reader
    // puts in.
    zero.coins = "0";
    nlohmann::json without = full_json();
    without["gameData"].erase("coins");
    // An absent member and an explicit null must give the same record and the same fault. The null
    // matters because it is what the writer produces for a record without coins.
    for (const std::string& text : {without.dump(), full({{"coins", nullptr}})}) {
        std::optional<SaveRead> d = read_save_text(text);
        ASSERT_TRUE(d) << text;
        EXPECT_EQ(d->data, zero) << text;
        ASSERT_EQ(d->faults.size(), 1u) << text;
        EXPECT_EQ(d->faults[0].member, "gameData.coins");
        EXPECT_EQ(d->faults[0].why, "is missing");
    }
}

TEST(SaveText, CoinTextIsReadTheUsualWayAndKeptPlain) {
    struct Case {
        const char* coins;
        const char* kept;
    };
    // Surrounding white space, a plus sign and leading zeros are accepted and dropped without a
    // fault, so "007" is kept as "7". The last two cases are the ends of the signed 32-bit range,
    // which must still be accepted.
    const Case cases[] = {{"+12", "12"},
                          {" 12", "12"},
                          {"12\n", "12"},
                          {" -7 ", "-7"},
                          {"007", "7"},
                          {"+2147483647", "2147483647"},
                          {"-2147483648", "-2147483648"}};
    for (const Case& c : cases) {
        std::optional<SaveRead> d = read_save_text(full({{"coins", c.coins}}));
        ASSERT_TRUE(d) << c.coins;
        EXPECT_EQ(d->data.coins, c.kept) << c.coins;
        EXPECT_TRUE(d->faults.empty()) << c.coins;
        EXPECT_THAT(write_save_text(d->data), HasSubstr(std::string("\"coins\": \"") + c.kept));
    }
}

TEST(SaveText, UnknownMembersAreSkipped) {
    nlohmann::json text = full_json(nlohmann::json::parse(R"({"coins": "1",
        "extra": {"deep": [1, 2]},
        "objectSpec": [{"objName": "A", "isPurchase": false, "price": 0, "crushCoins": 0,
                        "colour": "red"}],
        "shredSpec": [{"isPurchase": true, "price": 0, "blades": 4}], "gold": 2})"));
    // The third depth for an unknown member: beside gameData, after those placed inside the record
    // and inside list entries.
    text["version"] = 3;
    std::optional<SaveRead> d = read_save_text(text.dump());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->faults.empty());
    EXPECT_EQ(d->data.coins, "1");
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(d->data.objectSpec, (std::vector<objectSpecificationData>{{"A", false, 0, 0}}));
    EXPECT_EQ(d->data.shredSpec, (std::vector<shredMachine>{{true, 0}}));
    EXPECT_EQ(d->data.gold, 2.0f);  // a whole JSON number is a fine float
}

// Only text that is not a save at all is refused whole.
TEST(SaveText, TextThatIsNotASaveIsRefusedWhole) {
    struct Case {
        std::string text;
        const char* error;
    };
    // The bracket cases are well-formed JSON, so they must fail on depth and not on syntax.
    // Sixty-five brackets inside two objects make 67 levels, over the limit of 64, even under a
    // member the reader would skip. The last text has 17 << 20 = 17825792 letters, over the
    // 16777216 bytes of 16 MiB.
    const Case cases[] = {
        {"", "the save data is not valid JSON: "},
        {"{\"gameData\": {\"coins\": \"1\"", "the save data is not valid JSON: "},
        {"[]", "the save data is not a JSON object"},
        {"{}", "gameData is missing"},
        {R"({"gameData": []})", "gameData is not an object"},
        {R"({"gameData": "x"})", "gameData is not an object"},
        {std::string(100000, '[') + std::string(100000, ']'),
         "the save data is nested deeper than 64 levels"},
        {R"({"gameData": {"extra": )" + std::string(65, '[') + std::string(65, ']') + "}}",
         "the save data is nested deeper than 64 levels"},
        {R"({"gameData": {"coins": "1", "objName": ")" + std::string(17 << 20, 'x') + "\"}}",
         "the save data is larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        std::string err;
        // Some of these texts are megabytes long, so a failure prints just the first 80
        // characters.
        EXPECT_EQ(read_save_text(c.text, &err), std::nullopt) << c.text.substr(0, 80);
        EXPECT_THAT(err, ::testing::StartsWith(c.error)) << c.text.substr(0, 80);
    }
    // Brackets inside strings are text, not depth.
    std::string deep_text = std::string(200, '[');
    // The quote at the end is dumped as \", which checks that the depth count does not take an
    // escaped quote for the end of the string.
    std::optional<SaveRead> fine = read_save_text(full({{"coins", "1"}, {"x", deep_text + "\""}}));
    ASSERT_TRUE(fine);
    EXPECT_TRUE(fine->faults.empty());
}

// For each member of the record: a bad value, and what the record holds after the read, with a
// backup that has a usable value there, without a backup, and with a backup as bad there.
TEST(SaveText, EachBadMemberTakesTheBackupsValueOrItsStartingValue) {
    using nlohmann::json;
    using ptr = json::json_pointer;
    // Differs from small_record wherever a case below spoils a value, so the result shows which
    // source was used. For Sound and the machine's isPurchase the backup's value equals the
    // starting value, false; there from_backup alone tells the runs apart.
    GameData backup_record;
    backup_record.coins = "777";
    backup_record.objectSpec = {{"Vase", false, 40, 7}, {"Lamp", true, 90, 3}};
    backup_record.shredSpec = {{false, 500}};
    backup_record.Sound = false;
    backup_record.vibrate = true;
    backup_record.currentObject = 2;
    backup_record.currentShredMachine = 1;
    backup_record.speed = 0.25f;
    backup_record.power = 4.0f;
    backup_record.gold = 8.5f;
    backup_record.totalKeys = 1;
    backup_record.spinnerCount = 5;
    backup_record.objectCrushCount = 7;
    backup_record.obtainGiftCount = 2;
    const json file = json::parse(write_save_text(small_record()));
    const json backup = json::parse(write_save_text(backup_record));
    ASSERT_NE(file, backup);

    struct Case {
        const char* member;  // as the fault names it
        const char* at;      // where it is in the file
        json bad;
        json starting;  // the construction value
    };
    // An entry that is not an object is replaced in its place by one with starting values, not
    // dropped, so the list keeps its length.
    const json no_object = {
        {"objName", ""}, {"isPurchase", false}, {"price", 0}, {"crushCoins", 0}};
    const json no_machine = {{"isPurchase", false}, {"price", 0}};
    // Numbers sit just past the limits: 2147483648 and -2147483649 for integers, 1e39 for floats,
    // whose largest value is about 3.4e38. 18446744073709551615 would turn into -1 if it were
    // simply cast. 1.0 is refused for an integer member, and 1 is refused for a true-or-false
    // member: kinds are not converted.
    const Case cases[] = {
        {"gameData.coins", "/gameData/coins", "abc", "0"},
        {"gameData.coins", "/gameData/coins", "", "0"},
        {"gameData.coins", "/gameData/coins", "2147483648", "0"},
        {"gameData.coins", "/gameData/coins", "1.5", "0"},
        {"gameData.coins", "/gameData/coins", 12, "0"},
        {"gameData.coins", "/gameData/coins", nullptr, "0"},
        {"gameData.objectSpec", "/gameData/objectSpec", "none", json::array()},
        {"gameData.objectSpec[1]", "/gameData/objectSpec/1", 3, no_object},
        {"gameData.objectSpec[0].objName", "/gameData/objectSpec/0/objName", 5, ""},
        {"gameData.objectSpec[1].isPurchase", "/gameData/objectSpec/1/isPurchase", "yes", false},
        {"gameData.objectSpec[1].price", "/gameData/objectSpec/1/price", 2147483648LL, 0},
        {"gameData.objectSpec[0].crushCoins", "/gameData/objectSpec/0/crushCoins", 1.5, 0},
        {"gameData.shredSpec", "/gameData/shredSpec", json::object(), json::array()},
        {"gameData.shredSpec[0]", "/gameData/shredSpec/0", json::array(), no_machine},
        {"gameData.shredSpec[0].isPurchase", "/gameData/shredSpec/0/isPurchase", 1, false},
        {"gameData.shredSpec[0].price", "/gameData/shredSpec/0/price", -2147483649LL, 0},
        {"gameData.Sound", "/gameData/Sound", 1, false},
        {"gameData.vibrate", "/gameData/vibrate", nullptr, false},
        {"gameData.currentObject", "/gameData/currentObject", 1.0, 0},
        {"gameData.currentShredMachine", "/gameData/currentShredMachine", "1", 0},
        {"gameData.speed", "/gameData/speed", "fast", 0.0},
        {"gameData.power", "/gameData/power", 1e39, 0.0},
        {"gameData.gold", "/gameData/gold", true, 0.0},
        {"gameData.totalKeys", "/gameData/totalKeys", 18446744073709551615ULL, 0},
        {"gameData.spinnerCount", "/gameData/spinnerCount", -2147483649LL, 0},
        {"gameData.objectCrushCount", "/gameData/objectCrushCount", json::array(), 0},
        {"gameData.obtainGiftCount", "/gameData/obtainGiftCount", "2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " = " + c.bad.dump());
        json broken = file;
        broken[ptr(c.at)] = c.bad;
        json bad_backup = backup;
        bad_backup[ptr(c.at)] = c.bad;
        struct Run {
            const char* name;
            std::optional<std::string> backup;
            json holds;
            bool from_backup;
        };
        // The third run spoils the backup at the same spot, so its value must not be taken either,
        // and the reader falls back as if there were no backup.
        const Run runs[] = {
            {"good backup", backup.dump(), backup[ptr(c.at)], true},
            {"no backup", std::nullopt, c.starting, false},
            {"backup bad there too", bad_backup.dump(), c.starting, false},
        };
        for (const Run& run : runs) {
            SCOPED_TRACE(run.name);
            std::optional<SaveRead> r = read_save_text(broken.dump(), nullptr, run.backup);
            ASSERT_TRUE(r);
            // One bad value gives one fault: a list of the wrong kind is not also reported entry
            // by entry, and a bad value in the backup adds no fault of its own.
            ASSERT_EQ(r->faults.size(), 1u);
            EXPECT_EQ(r->faults[0].member, c.member);
            EXPECT_EQ(r->faults[0].from_backup, run.from_backup);
            // The comparison is made on JSON because the pointer that spoiled the value can then
            // also place the expected one, whatever its type.
            json expected = file;  // every other member as the file has it
            expected[ptr(c.at)] = run.holds;
            EXPECT_EQ(json::parse(write_save_text(r->data)), expected);
        }
    }
}

TEST(SaveText, FaultsSayWhatWasWrong) {
    struct Case {
        std::string text;
        const char* member;
        const char* why;
    };
    const nlohmann::json object = {
        {"objName", "A"}, {"isPurchase", false}, {"price", 0}, {"crushCoins", 0}};
    nlohmann::json dear = object;
    // One more than the largest signed 32-bit value; the unsigned literal keeps it a positive
    // whole number in the JSON.
    dear["price"] = 2147483648u;
    // Each reason is worded to follow the member's name and ends with the offending value as JSON.
    // That is why the line break in "12\na" shows up as a backslash and an n, which keeps the
    // message on one line.
    const Case cases[] = {
        {full({{"coins", 1000}}), "gameData.coins", "is a JSON number, not text: 1000"},
        {full({{"coins", "12\na"}}), "gameData.coins",
         "is not a whole number in the signed 32-bit range: \"12\\na\""},
        {full({{"objectSpec", {object, dear}}}), "gameData.objectSpec[1].price",
         "is not a whole number in the signed 32-bit range: 2147483648"},
        {full({{"shredSpec", {{{"isPurchase", true}, {"price", 0}}, 3}}}), "gameData.shredSpec[1]",
         "is not an object: 3"},
        {full({{"Sound", "on"}}), "gameData.Sound", "is not true or false: \"on\""},
        {full({{"power", 1e39}}), "gameData.power", "is outside the float range: 1e+39"},
    };
    for (const Case& c : cases) {
        std::optional<SaveRead> r = read_save_text(c.text);
        ASSERT_TRUE(r) << c.text;
        ASSERT_EQ(r->faults.size(), 1u) << c.text;
        EXPECT_EQ(r->faults[0].member, c.member);
        EXPECT_EQ(r->faults[0].why, c.why);
    }
    // A long bad value is cut short.
    const std::string long_coins = std::string(5000, '9');
    std::optional<SaveRead> r = read_save_text(full({{"coins", long_coins}}));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->faults.size(), 1u);
    // The wording before the value takes 50 characters, so fewer than 70 of the 5000 digits may
    // appear.
    EXPECT_LT(r->faults[0].why.size(), 120u);
}

// A file of a few hundred thousand members reads fine (the bench measures how fast).
TEST(SaveText, ManyUnknownMembersAreSkipped) {
    // Reopens gameData by cutting its closing braces, so that the 200000 extra members land inside
    // the record. At 19 bytes or fewer each they stay under 4 MB, well below the size limit.
    std::string text = full({{"coins", "3"}});
    text.resize(text.size() - 2);  // the two closing braces
    for (int i = 0; i < 200000; ++i)
        text += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
    text += "}}";
    std::optional<SaveRead> r = read_save_text(text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data.coins, "3");
    EXPECT_TRUE(r->faults.empty());
}

TEST(SaveText, UsableNeedsWholeNumberCoins) {
    struct Case {
        std::optional<std::string> coins;
        bool usable;
    };
    // is_usable accepts the same spellings as the reader, so " 5" and "+5" pass although they are
    // not in the plain form. Coins that are absent are unusable, which is the state of a newly
    // constructed record.
    const Case cases[] = {
        {"0", true},           {"-2147483648", true}, {"2147483647", true}, {std::nullopt, false},
        {"2147483648", false}, {"12a", false},        {"", false},          {" 5", true},
        {"+5", true},          {"1.5", false},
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
        // Copied into a string because a later setlocale call may overwrite the text the returned
        // pointer refers to. The destructor puts the locale back on the skip path too, so later
        // tests in the process are not affected.
        std::string old = std::setlocale(LC_NUMERIC, nullptr);
        ~Restore() { std::setlocale(LC_NUMERIC, old.c_str()); }
    } restore;
    // Systems spell the encoding differently, so both names are tried. A failed setlocale returns
    // null and leaves the locale as it was.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.utf8"))
        GTEST_SKIP() << "de_DE locale not installed";
    // With this locale the C library's number functions use a comma: printf would write 0,5, and
    // strtod would stop at the point in "0.5" and give 0. Both directions are checked for that
    // reason.
    EXPECT_EQ(write_save_text(small_record()), kSmallRecordText);
    EXPECT_EQ(read_save_text(kSmallRecordText).value().data, small_record());
}

}  // namespace
