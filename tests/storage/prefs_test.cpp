/*
 * Tests the preference store against real files in a temporary folder. A test puts prefs.json, its
 * .bak copy or a leftover temporary file in place, builds a gh::Prefs on that folder, then
 * compares the values, the files and the collected log lines. Loading happens in the Prefs
 * constructor, so a second instance shows what really reached the disk. The log belongs to the
 * fixture and grows across instances, so a test that wants the lines of one load clears it first.
 */
#include "platform/storage/prefs.h"

#include <unistd.h>

#include <clocale>
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/storage/temp_dir.h"

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class PrefsTest : public ::testing::Test {
  protected:
    // The view is copied into a string because its text may be gone once the call returns. The
    // sink captures this, so a Prefs that holds it must not outlive the fixture; the tests keep
    // theirs as locals.
    gh::LogSink sink() {
        return [this](std::string_view line) { log.emplace_back(line); };
    }
    std::filesystem::path file() const { return tmp.path / "prefs.json"; }

    TempDir tmp;
    // Built from tmp.path, so it has to stay declared after tmp.
    gh::Storage storage{tmp.path};
    std::vector<std::string> log;
};

// The inner scope ends the first instance before the second one loads, so the values can come from
// nowhere but the file.
TEST_F(PrefsTest, ValuesSurviveANewInstanceWithTheirTypes) {
    {
        gh::Prefs prefs(storage, sink());
        EXPECT_TRUE(prefs.set_int("coins", 100));
        EXPECT_TRUE(prefs.set_float("volume", 0.1f));
        EXPECT_TRUE(prefs.set_float("speed", 1.0f));
        EXPECT_TRUE(prefs.set_string("name", "Grind \"hall\" \xc3\xa9"));
        // The lowest int is written as a subtraction because 2147483648 does not fit an int, and
        // its negation would have a wider type.
        EXPECT_TRUE(prefs.set_int("low", -2147483647 - 1));
    }
    const std::string text = slurp(file());
    EXPECT_THAT(text, HasSubstr("\"coins\": 100,"));
    // Keys are stored in sorted order, so volume comes last and is followed by a newline, not a
    // comma. The value must be 0.1, not the 0.10000000149 that 0.1f becomes when widened to
    // double.
    EXPECT_THAT(text, HasSubstr("\"volume\": 0.1\n"));
    EXPECT_THAT(text, HasSubstr("\"speed\": 1.0,"));  // keeps the point so it reads back as float

    gh::Prefs again(storage, sink());
    EXPECT_EQ(again.get_int("coins"), 100);
    EXPECT_EQ(again.get_float("volume"), 0.1f);
    EXPECT_EQ(again.get_float("speed"), 1.0f);
    EXPECT_EQ(again.get_string("name"), "Grind \"hall\" \xc3\xa9");
    EXPECT_EQ(again.get_int("low"), -2147483647 - 1);
    EXPECT_THAT(log, IsEmpty());
}

// A getter converts nothing: the int 7 is no float, the float 2.5 is no int and the text "12" is
// no number. A mismatch reads just like a missing key, so a caller needs has() to tell a stored 0
// from an absent one.
TEST_F(PrefsTest, MissingKeysAndOtherTypesReadAsDefaults) {
    gh::Prefs prefs(storage, sink());
    prefs.set_int("i", 7);
    prefs.set_float("f", 2.5f);
    prefs.set_string("s", "12");

    EXPECT_EQ(prefs.get_int("missing"), 0);
    EXPECT_EQ(prefs.get_float("missing"), 0.0f);
    EXPECT_EQ(prefs.get_string("missing"), "");
    EXPECT_FALSE(prefs.has("missing"));

    EXPECT_EQ(prefs.get_float("i"), 0.0f);
    EXPECT_EQ(prefs.get_string("i"), "");
    EXPECT_EQ(prefs.get_int("f"), 0);
    EXPECT_EQ(prefs.get_string("f"), "");
    EXPECT_EQ(prefs.get_int("s"), 0);
    EXPECT_EQ(prefs.get_float("s"), 0.0f);

    prefs.set_float("i", 3.0f);  // a set changes the type
    EXPECT_EQ(prefs.get_int("i"), 0);
    EXPECT_EQ(prefs.get_float("i"), 3.0f);
}

TEST_F(PrefsTest, RemoveAndClearAreWrittenToo) {
    {
        gh::Prefs prefs(storage, sink());
        prefs.set_int("a", 1);
        prefs.set_int("b", 2);
        prefs.set_int("c", 3);
        EXPECT_TRUE(prefs.remove("b"));
        // Removing an absent key counts as success, because the wanted state already holds.
        EXPECT_TRUE(prefs.remove("never there"));
    }
    {
        gh::Prefs prefs(storage, sink());
        EXPECT_TRUE(prefs.has("a"));
        EXPECT_FALSE(prefs.has("b"));
        EXPECT_EQ(prefs.all().dump(), R"({"a":1,"c":3})");
        EXPECT_TRUE(prefs.clear());
    }
    gh::Prefs prefs(storage, sink());
    // A key missing from the file is taken back from prefs.json.bak when the backup has it, so
    // this also shows that clear() leaves no a or c there to return.
    EXPECT_TRUE(prefs.all().empty());
    EXPECT_EQ(slurp(file()), "{}\n");
}

// JSON has no way to write NaN or infinity. The set must fail before it touches the stored value,
// which is why 1.5 is still there afterwards.
TEST_F(PrefsTest, NonFiniteFloatsAreRefused) {
    gh::Prefs prefs(storage, sink());
    prefs.set_float("v", 1.5f);
    EXPECT_FALSE(prefs.set_float("v", NAN));
    EXPECT_FALSE(prefs.set_float("v", INFINITY));
    EXPECT_EQ(prefs.get_float("v"), 1.5f);
    EXPECT_THAT(log, Contains(HasSubstr("not a finite number")));
}

TEST_F(PrefsTest, BrokenFileIsKeptAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"{\"volume\": 0.5,", "not valid JSON"},
        {"", "not valid JSON"},
        {"[1, 2]", "holds a JSON array, not an object"},
        {"42", "holds a JSON number, not an object"},
        {"\"text\"", "holds a JSON string, not an object"},
    };
    // Each case makes a single write after its load. A second write would leave a prefs.json.bak,
    // and the next broken file would be filled from it instead of starting empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        spit(file(), c.text);
        gh::Prefs prefs(storage, sink());
        EXPECT_TRUE(prefs.all().empty());
        // The previous case left a file of this name, so keeping a broken file aside has to
        // replace an older copy.
        EXPECT_EQ(slurp(tmp.path / "prefs.json.corrupt"), c.text);
        EXPECT_FALSE(std::filesystem::exists(file()));
        // ElementsAre with one matcher also demands that exactly one line was logged.
        EXPECT_THAT(log, ElementsAre(AllOf(HasSubstr("prefs.json is broken"), HasSubstr(c.why),
                                           HasSubstr("kept it as prefs.json.corrupt"))));
        EXPECT_TRUE(prefs.set_int("fresh", 1));
        // The first instance is still alive here, so the value must have been on disk when set_int
        // returned, not at destruction.
        EXPECT_EQ(gh::Prefs(storage).get_int("fresh"), 1);
    }
}

TEST_F(PrefsTest, FilesTooDeepOrTooBigAreBrokenFiles) {
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    };
    // The second text stops being JSON at its third opening brace, yet the depth message is
    // expected, so the depth has to be judged before the syntax. The third is well-formed JSON of
    // a little over 17 MiB, so nothing but its size can get it refused.
    const Case cases[] = {
        {"deep", std::string(100000, '[') + std::string(100000, ']'),
         "it is nested deeper than 64 levels"},
        {"deep in a value", "{\"a\": " + std::string(100000, '{') + "}", "nested deeper"},
        {"big", "{\"a\": \"" + std::string(17 << 20, 'x') + "\"}", "it is larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        spit(file(), c.text);
        gh::Prefs prefs(storage, sink());
        EXPECT_TRUE(prefs.all().empty());
        // Comparing sizes keeps a failure message down to two numbers instead of megabytes of
        // text.
        EXPECT_EQ(std::filesystem::file_size(tmp.path / "prefs.json.corrupt"), c.text.size());
        EXPECT_THAT(log, ElementsAre(AllOf(HasSubstr("prefs.json is broken"), HasSubstr(c.why))));
    }
}

// A file of a few hundred thousand keys loads whole (the bench measures how fast).
TEST_F(PrefsTest, ManyKeysAllLoad) {
    std::string text = "{";
    // The separator goes before each entry but the first: i = 0 adds "k0": 0 and i = 1 adds ,
    // "k1": 1, so no trailing comma spoils the JSON.
    for (int i = 0; i < 200000; ++i)
        text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    spit(file(), text + "}");
    gh::Prefs prefs(storage, sink());
    EXPECT_EQ(prefs.all().size(), 200000u);
    EXPECT_EQ(prefs.get_int("k199999"), 199999);
    EXPECT_THAT(log, IsEmpty());
}

// A temporary file is never a source of values: a stays 1 although the leftover says 2. Zz9 has
// three characters after .tmp. instead of six, so it is not counted and stays in the folder.
TEST_F(PrefsTest, TempFilesOfAKilledWriteAreRemovedAtStart) {
    spit(file(), "{\"a\": 1}");
    spit(tmp.path / "prefs.json.tmp.Ab12Cd", "{\"a\": 2, \"b\"");
    spit(tmp.path / "prefs.json.tmp.Zz9", "not ours: the temp suffix has six characters");
    gh::Prefs prefs(storage, sink());
    EXPECT_EQ(prefs.get_int("a"), 1);
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("prefs.json", "prefs.json.tmp.Zz9"));
    EXPECT_THAT(log, ElementsAre("prefs: removed 1 leftover temporary file(s)"));
}

// The huge and tiny numbers lie outside -2147483648 to 2147483647, tiny by just one, and 1e300 is
// far above the largest float, about 3.4e38. Each bad key is dropped alone and its good neighbours
// load.
TEST_F(PrefsTest, ValuesOfTheWrongTypeAreIgnoredPerKey) {
    const std::string text = R"({
        "int": 5, "float": 2.5, "text": "ok",
        "flag": true, "nothing": null, "list": [1], "obj": {"a": 1},
        "huge": 3000000000, "tiny": -2147483649, "far": 1e300
    })";
    spit(file(), text);
    gh::Prefs prefs(storage, sink());
    EXPECT_EQ(prefs.all().dump(), R"({"float":2.5,"int":5,"text":"ok"})");
    // Seven keys are dropped: flag, nothing, list, obj, huge, tiny and far. The eighth line
    // reports the copy.
    EXPECT_EQ(log.size(), 8u);  // one line per dropped key, then the copy
    EXPECT_THAT(log, Contains(AllOf(HasSubstr("\"flag\""), HasSubstr("boolean"))));
    EXPECT_THAT(log, Contains(AllOf(HasSubstr("\"huge\""), HasSubstr("signed 32-bit range"))));
    EXPECT_THAT(log, Contains(AllOf(HasSubstr("\"far\""), HasSubstr("float range"))));
    EXPECT_THAT(log, Contains("prefs.json: kept the original as prefs.json.corrupt"));
    EXPECT_EQ(slurp(tmp.path / "prefs.json.corrupt"), text);
}

TEST_F(PrefsTest, WriteFailureIsLoggedAndTheValueStaysInMemory) {
    // A regular file stands where the storage folder should be, so creating the folder fails for
    // every user, even one whom permission bits would not stop.
    spit(tmp.path / "blocker", "");
    gh::Storage blocked(tmp.path / "blocker");
    gh::Prefs prefs(blocked, sink());
    EXPECT_FALSE(prefs.set_int("a", 1));
    // A false result means not saved, not rejected: unlike the refusal of a NaN, the new value is
    // in force for the running game.
    EXPECT_EQ(prefs.get_int("a"), 1);
    EXPECT_THAT(log, ElementsAre(HasSubstr("prefs: unable to save prefs.json: cannot create")));
}

// What the game keeps in the preferences, written in two steps so that prefs.json.bak holds the
// first; the last write touches a key that no case looks at.
void write_game_prefs(gh::Storage& storage) {
    gh::Prefs prefs(storage);
    prefs.set_int("CURRENT_DISPLAY_LVL", 3);
    prefs.set_int("CURRENT_LVL_NEW_OBJ", 7);
    prefs.set_float("UPG_INCOME", 1.4f);
    prefs.set_int("UPG_INCOME_SLOT", 2);
    prefs.set_float("UPG_ADD_OBJECT_MAX", 60.0f);
    prefs.set_int("Current_Spawn_ID_SAVE", 4);
    prefs.set_string("_timer", "12:00:00");
    prefs.set_int("_date", 20261225);
    prefs.set_int("RATE_CLICK", 1);
}

// A key together with the JSON value expected after a load. The 1.4 is a double, so it matches
// only if 1.4f was stored as its short decimal and not as 1.39999998.
struct GameKey {
    const char* key;
    nlohmann::json value;
};
const GameKey kGameKeys[] = {
    {"CURRENT_DISPLAY_LVL", 3}, {"CURRENT_LVL_NEW_OBJ", 7},   {"UPG_INCOME", 1.4},
    {"UPG_INCOME_SLOT", 2},     {"UPG_ADD_OBJECT_MAX", 60.0}, {"Current_Spawn_ID_SAVE", 4},
    {"_timer", "12:00:00"},     {"_date", 20261225},
};

// Where a key's value sits in the file's text, to tell a flip inside a value (which any check
// without a checksum reads as another value) from one anywhere else.
std::pair<size_t, size_t> value_span(const std::string& text, const std::string& key) {
    const size_t at = text.find("\"" + key + "\": ");
    if (at == std::string::npos) return {0, 0};
    // The 4 covers the two quotes, the colon and the space: for _date the value starts 5 + 4 = 9
    // characters after the opening quote. The end is the next comma or newline, which works
    // because no value here contains either.
    const size_t from = at + key.size() + 4;
    return {from, text.find_first_of(",\n", from)};
}

// A flipped byte, a cut file or a lost key never loses the level, the upgrades or the daily
// reward: each key the file cannot give takes its value in prefs.json.bak, the damaged file is
// kept as prefs.json.corrupt and the log names what was repaired.
TEST_F(PrefsTest, DamagedFilesAreRepairedKeyByKeyFromTheBackup) {
    write_game_prefs(storage);
    const std::string good = slurp(file());
    const std::string bak = slurp(tmp.path / "prefs.json.bak");
    // These two checks guard the setup: the backup must hold the last key that matters and must be
    // one write behind, or the cases below would prove nothing.
    ASSERT_THAT(bak, HasSubstr("\"_date\": 20261225"));
    ASSERT_THAT(bak, ::testing::Not(HasSubstr("RATE_CLICK")));
    // One damaged version of prefs.json. flipped is the index of the changed byte and stays npos
    // for cut files and lost keys, which places it outside every value span.
    struct Damage {
        std::string name;
        std::string text;
        size_t flipped = std::string::npos;
    };
    std::vector<Damage> damages;
    // Every byte is damaged in three ways: bit 0x01 gives a neighbouring character, 0x20 switches
    // the case of a letter, and 0x80 turns ASCII into a byte that is not valid UTF-8 among its
    // neighbours.
    for (size_t i = 0; i < good.size(); ++i)
        for (unsigned char bit : {0x01, 0x20, 0x80}) {
            std::string t = good;
            t[i] = char(t[i] ^ bit);
            damages.push_back({"byte " + std::to_string(i) + " ^ " + std::to_string(bit), t, i});
        }
    // The bound leaves out the cut that would drop just the final newline, since that text would
    // still be complete JSON.
    for (size_t n = 0; n + 1 < good.size(); n += 7)
        damages.push_back({"cut to " + std::to_string(n), good.substr(0, n)});
    for (const GameKey& k : kGameKeys) {
        nlohmann::json j = nlohmann::json::parse(good);
        j.erase(k.key);
        damages.push_back({std::string("without ") + k.key, j.dump(4)});
    }
    int repaired = 0;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        log.clear();
        // A copy left by the previous case could hide that this one kept nothing.
        std::filesystem::remove(tmp.path / "prefs.json.corrupt");
        spit(file(), d.text);
        // The backup is put back for each case because the load before it may have written files
        // of its own.
        spit(tmp.path / "prefs.json.bak", bak);
        gh::Prefs prefs(storage, sink());
        for (const GameKey& k : kGameKeys) {
            const auto [from, to] = value_span(good, k.key);
            // A flip inside this key's value may read as another valid value, such as 3 turning
            // into 2, so that key is not checked. The other keys still are.
            if (d.flipped >= from && d.flipped < to) continue;
            ASSERT_TRUE(prefs.has(k.key)) << k.key;
            EXPECT_EQ(prefs.all()[k.key], k.value) << k.key;
        }
        // For example, a flip that turns RATE_CLICK into SATE_CLICK loads without a log line: the
        // file is valid, and the backup never had RATE_CLICK to miss.
        if (d.text == good || log.empty()) continue;  // a flip inside a value or a name we keep
        ++repaired;
        EXPECT_EQ(slurp(tmp.path / "prefs.json.corrupt"), d.text);
        EXPECT_THAT(log, Contains(HasSubstr("prefs.json.bak")));
        // What the repair wrote back reads as it is.
        log.clear();
        gh::Prefs again(storage, sink());
        // A repair must settle the matter in one load. If it did not write back what it took, the
        // second instance would repair and log again.
        EXPECT_EQ(again.all(), prefs.all());
        EXPECT_THAT(log, IsEmpty());
    }
    // Guards against a loop that passes by skipping: on average, more than one damage per byte
    // must have led to a repair.
    EXPECT_GT(repaired, int(good.size()));
}

TEST_F(PrefsTest, RepairLogNamesEachKeyTaken) {
    write_game_prefs(storage);
    nlohmann::json j = nlohmann::json::parse(slurp(file()));
    j.erase("_date");
    j["UPG_INCOME"] = true;
    spit(file(), j.dump());
    gh::Prefs prefs(storage, sink());
    EXPECT_EQ(prefs.get_int("_date"), 20261225);
    EXPECT_EQ(prefs.get_float("UPG_INCOME"), 1.4f);
    // The order is part of the check: first the keys with unusable values, then the missing ones,
    // then the single line about the copy.
    EXPECT_THAT(
        log, ElementsAre("prefs.json: key \"UPG_INCOME\" holds a JSON boolean, not a number or "
                         "text; took the value in prefs.json.bak",
                         "prefs.json: key \"_date\" is missing; took the value in prefs.json.bak",
                         "prefs.json: kept the original as prefs.json.corrupt"));
}

// Without a good backup a broken file still starts empty; a lost file comes back from it.
TEST_F(PrefsTest, WholeFileFromTheBackupWhenItIsMissingOrNotJson) {
    write_game_prefs(storage);
    const std::string bak = slurp(tmp.path / "prefs.json.bak");
    std::filesystem::remove(file());
    {
        gh::Prefs prefs(storage, sink());
        EXPECT_EQ(prefs.get_int("CURRENT_DISPLAY_LVL"), 3);
        // Nothing is said about a .corrupt copy, since a missing file leaves nothing to keep.
        EXPECT_THAT(log, ElementsAre("prefs.json is missing; took the values in prefs.json.bak"));
    }
    log.clear();
    spit(file(), "{\"CURRENT_DISPLAY_LVL\": 9");
    spit(tmp.path / "prefs.json.bak", "not json");
    gh::Prefs prefs(storage, sink());
    // The level 9 can still be read by eye in the cut text, but a file that does not parse gives
    // no values at all.
    EXPECT_TRUE(prefs.all().empty());
    EXPECT_THAT(log, ElementsAre(HasSubstr("prefs.json.bak is broken"),
                                 HasSubstr("kept it as prefs.json.corrupt and starting with empty "
                                           "prefs")));
}

// The backup is the file as it was before the last write; a key the game removes leaves both.
TEST_F(PrefsTest, BackupFollowsTheFileOneWriteBehind) {
    {
        gh::Prefs prefs(storage, sink());
        prefs.set_int("a", 1);
        // The first write finds no earlier file, so there is nothing to back up.
        EXPECT_FALSE(std::filesystem::exists(tmp.path / "prefs.json.bak"));
        prefs.set_int("b", 2);
        EXPECT_EQ(nlohmann::json::parse(slurp(tmp.path / "prefs.json.bak")), R"({"a":1})"_json);
        prefs.remove("a");
        // A plain copy of the previous file would be {"a":1,"b":2}. The removed key has to go from
        // the backup as well, or the next load would see a as missing and bring it back.
        EXPECT_EQ(nlohmann::json::parse(slurp(tmp.path / "prefs.json.bak")), R"({"b":2})"_json);
    }
    gh::Prefs prefs(storage, sink());
    EXPECT_FALSE(prefs.has("a"));
    EXPECT_THAT(log, IsEmpty());
}

// Some locales write 0,5; the file must not care.
TEST_F(PrefsTest, DecimalPointIgnoresTheLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    // setlocale changes the whole process, so the destructor puts the old locale back on every way
    // out, including the return inside GTEST_SKIP. The name is copied because a later setlocale
    // call may overwrite the string it came from.
    struct Restore {
        std::string old = std::setlocale(LC_NUMERIC, nullptr);
        ~Restore() { std::setlocale(LC_NUMERIC, old.c_str()); }
    } restore;
    const char* found = nullptr;
    // Systems spell the same locale differently, so the first name that can be set wins; setlocale
    // returns null and changes nothing for the others.
    for (const char* n : names)
        if (std::setlocale(LC_NUMERIC, n)) {
            found = n;
            break;
        }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma installed";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    {
        gh::Prefs prefs(storage, sink());
        prefs.set_float("volume", 0.75f);
    }
    EXPECT_THAT(slurp(file()), HasSubstr("\"volume\": 0.75"));
    // Reading runs under the comma locale too. A parser that followed it would stop at the point
    // and give 0.
    gh::Prefs again(storage, sink());
    EXPECT_EQ(again.get_float("volume"), 0.75f);
}

}  // namespace
