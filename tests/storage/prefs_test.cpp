#include "platform/storage/prefs.h"

#include <unistd.h>

#include <clocale>
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/storage/temp_dir.h"

namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class PrefsTest : public ::testing::Test {
  protected:
    gh::LogSink sink() {
        return [this](std::string_view line) { log.emplace_back(line); };
    }
    std::filesystem::path file() const { return tmp.path / "prefs.json"; }

    TempDir tmp;
    gh::Storage storage{tmp.path};
    std::vector<std::string> log;
};

TEST_F(PrefsTest, ValuesSurviveANewInstanceWithTheirTypes) {
    {
        gh::Prefs prefs(storage, sink());
        EXPECT_TRUE(prefs.set_int("coins", 100));
        EXPECT_TRUE(prefs.set_float("volume", 0.1f));
        EXPECT_TRUE(prefs.set_float("speed", 1.0f));
        EXPECT_TRUE(prefs.set_string("name", "Grind \"hall\" \xc3\xa9"));
        EXPECT_TRUE(prefs.set_int("low", -2147483647 - 1));
    }
    const std::string text = slurp(file());
    EXPECT_THAT(text, HasSubstr("\"coins\": 100,"));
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
    EXPECT_TRUE(prefs.all().empty());
    EXPECT_EQ(slurp(file()), "{}\n");
}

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log.clear();
        spit(file(), c.text);
        gh::Prefs prefs(storage, sink());
        EXPECT_TRUE(prefs.all().empty());
        EXPECT_EQ(slurp(tmp.path / "prefs.json.corrupt"), c.text);
        EXPECT_FALSE(std::filesystem::exists(file()));
        EXPECT_THAT(log, ElementsAre(AllOf(HasSubstr("prefs.json is broken"), HasSubstr(c.why),
                                           HasSubstr("kept it as prefs.json.corrupt"))));
        EXPECT_TRUE(prefs.set_int("fresh", 1));
        EXPECT_EQ(gh::Prefs(storage).get_int("fresh"), 1);
    }
}

TEST_F(PrefsTest, FilesTooDeepOrTooBigAreBrokenFiles) {
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    };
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
        EXPECT_EQ(std::filesystem::file_size(tmp.path / "prefs.json.corrupt"), c.text.size());
        EXPECT_THAT(log, ElementsAre(AllOf(HasSubstr("prefs.json is broken"), HasSubstr(c.why))));
    }
}

// A file of a few hundred thousand keys loads whole (the bench measures how fast).
TEST_F(PrefsTest, ManyKeysAllLoad) {
    std::string text = "{";
    for (int i = 0; i < 200000; ++i)
        text += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    spit(file(), text + "}");
    gh::Prefs prefs(storage, sink());
    EXPECT_EQ(prefs.all().size(), 200000u);
    EXPECT_EQ(prefs.get_int("k199999"), 199999);
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(PrefsTest, TempFilesOfAKilledWriteAreRemovedAtStart) {
    spit(file(), "{\"a\": 1}");
    spit(tmp.path / "prefs.json.tmp.Ab12Cd", "{\"a\": 2, \"b\"");
    spit(tmp.path / "prefs.json.tmp.Zz9", "not ours: the temp suffix has six characters");
    gh::Prefs prefs(storage, sink());
    EXPECT_EQ(prefs.get_int("a"), 1);
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("prefs.json", "prefs.json.tmp.Zz9"));
    EXPECT_THAT(log, ElementsAre("prefs: removed 1 leftover temporary file(s)"));
}

TEST_F(PrefsTest, ValuesOfTheWrongTypeAreIgnoredPerKey) {
    const std::string text = R"({
        "int": 5, "float": 2.5, "text": "ok",
        "flag": true, "nothing": null, "list": [1], "obj": {"a": 1},
        "huge": 3000000000, "tiny": -2147483649, "far": 1e300
    })";
    spit(file(), text);
    gh::Prefs prefs(storage, sink());
    EXPECT_EQ(prefs.all().dump(), R"({"float":2.5,"int":5,"text":"ok"})");
    EXPECT_EQ(log.size(), 8u);  // one line per dropped key, then the copy
    EXPECT_THAT(log, Contains(AllOf(HasSubstr("\"flag\""), HasSubstr("boolean"))));
    EXPECT_THAT(log, Contains(AllOf(HasSubstr("\"huge\""), HasSubstr("signed 32-bit range"))));
    EXPECT_THAT(log, Contains(AllOf(HasSubstr("\"far\""), HasSubstr("float range"))));
    EXPECT_THAT(log, Contains("prefs.json: kept the original as prefs.json.corrupt"));
    EXPECT_EQ(slurp(tmp.path / "prefs.json.corrupt"), text);
}

TEST_F(PrefsTest, WriteFailureIsLoggedAndTheValueStaysInMemory) {
    spit(tmp.path / "blocker", "");
    gh::Storage blocked(tmp.path / "blocker");
    gh::Prefs prefs(blocked, sink());
    EXPECT_FALSE(prefs.set_int("a", 1));
    EXPECT_EQ(prefs.get_int("a"), 1);
    EXPECT_THAT(log, ElementsAre(HasSubstr("prefs: unable to save prefs.json: cannot create")));
}

// Some locales write 0,5; the file must not care.
TEST_F(PrefsTest, DecimalPointIgnoresTheLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    struct Restore {
        std::string old = std::setlocale(LC_NUMERIC, nullptr);
        ~Restore() { std::setlocale(LC_NUMERIC, old.c_str()); }
    } restore;
    const char* found = nullptr;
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
    gh::Prefs again(storage, sink());
    EXPECT_EQ(again.get_float("volume"), 0.75f);
}

}  // namespace
