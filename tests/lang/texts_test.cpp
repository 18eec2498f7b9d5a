// The lookup of shown texts: catalogue files, the patterns numbers and words are looked up by,
// the fallback to English with its missing key, and the language the system asks for.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/ui/texts.h"

namespace {

// The catalogue is added before use(), because use() of a language with no catalogue falls back to
// English. The caller has to hold the returned pointer for as long as it works through a reference
// to the object.
std::unique_ptr<gh::Texts> german(const gh::Catalogue& entries) {
    auto t = std::make_unique<gh::Texts>();
    t->add("de", entries);
    t->use("de");
    return t;
}

}  // namespace

TEST(Catalogue, ReadsOneQuotedEntryALineWithEscapesCommentsAndBlankLines) {
    const auto c = gh::parse_catalogue(
        "# German\n\n  \"Level {0}\" = \"Stufe {0}\"\r\n\"Say \\\"hi\\\"\" = "
        "\"Sag\\n\\\\hallo\"\n");
    // Stops the test here on a failed parse, since the lines below dereference the result.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->size(), 2u);
    EXPECT_EQ(c->at("Level {0}"), "Stufe {0}");
    EXPECT_EQ(c->at("Say \"hi\""), "Sag\n\\hallo");
    // An empty file is a valid catalogue with no entries, which is not the same as a refused one.
    EXPECT_TRUE(gh::parse_catalogue("")->empty());
}

TEST(Catalogue, RefusesBrokenLinesWithTheirNumber) {
    // Each pair is a catalogue and the start of the error it must give. In the first and last
    // cases the opening line is good, so the number has to follow the line at fault; a repeated
    // key is reported at its second entry.
    const std::pair<const char*, const char*> cases[] = {
        {"\"a\" = \"b\"\nnot quoted\n", "line 2: "},
        {"\"a\" \"b\"", "line 1: \"=\""},
        {"\"a\" = \"b", "line 1: the shown text"},
        {"\"a\" = \"\"", "line 1: the shown text"},
        {"\"\" = \"b\"", "line 1: the English text"},
        {"\"a\" = \"b\" x", "line 1: something after"},
        {"\"a\" = \"b\\q\"", "line 1: "},
        {"\"a\" = \"b\"\n\"a\" = \"c\"", "line 2: the English text has an entry already"},
    };
    for (const auto& [text, why] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(gh::parse_catalogue(text, &error));
        // rfind from position 0 can match only at the very start, so this is a prefix test and the
        // rest of the message stays free.
        EXPECT_EQ(error.rfind(why, 0), 0u) << error;
    }
}

TEST(TextPattern, NumbersBecomePlaceholdersAndKeepTheGamesOwnForm) {
    // The numbers are expected as text in placeholder order, so "05" keeps its zero and "1.2K" its
    // suffix. The last field is what has_words() must say: the K in "$1.2K" belongs to the number
    // and is no word, while "LVL 10" has one.
    struct Case {
        const char* text;
        const char* pattern;
        std::vector<std::string> numbers;
        bool words;
    };
    const Case cases[] = {
        {"Level 3", "Level {0}", {"3"}, true},
        {"$1.2K", "${0}", {"1.2K"}, false},
        {"+500", "+{0}", {"500"}, false},
        {"2/3", "{0}/{1}", {"2", "3"}, false},
        {"12:05:09", "{0}:{1}:{2}", {"12", "05", "09"}, false},
        {"3 spins left", "{0} spins left", {"3"}, true},
        {"LVL 10", "LVL {0}", {"10"}, true},
        {"2.5M coins", "{0} coins", {"2.5M"}, true},
        {"3Kilo", "{0}Kilo", {"3"}, true},  // a K that starts a word is the word's
        {"1.", "{0}.", {"1"}, false},
        {"Grüße", "Grüße", {}, true},
        {"", "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> numbers;
        // A point belongs to a number only with a digit after it: "1." gives the pattern "{0}."
        // and the number "1", but "2.5M coins" gives up "2.5M" whole.
        EXPECT_EQ(gh::text_pattern(c.text, &numbers), c.pattern);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(gh::has_words(c.text), c.words);
    }
}

TEST(Texts, ShowsTheEntryTheNumbersPatternOrWordsThroughAPattern) {
    // The placeholders differ in what happens to the text they take. Numbered ones may change
    // places, so "3 of 27 bought" fills {0}=3 and {1}=27 and shows "27: 3 gekauft". What {w} takes
    // is itself translated, while {x} is carried over untouched, which keeps "Toy Car" in the path
    // although it has an entry.
    const auto owned = german({{"Settings", "Einstellungen"},
                               {"Level {0}", "Stufe {0}"},
                               {"{0} of {1} bought", "{1}: {0} gekauft"},
                               {"Free object: {w}", "Gratis: {w}"},
                               {"Toy Car", "Spielzeugauto"},
                               {"{w} and {w}", "{w} und {w}"},
                               {"Anvil", "Amboss"},
                               {"Saved in {x}", "Gespeichert in {x}"}});
    gh::Texts& t = *owned;
    const std::map<std::string, std::string> cases = {
        {"Settings", "Einstellungen"},
        {"Level 12", "Stufe 12"},
        {"Level 1.5", "Stufe 1.5"},  // the game's own decimal point, whatever the locale
        {"3 of 27 bought", "27: 3 gekauft"},
        {"Free object: Toy Car", "Gratis: Spielzeugauto"},
        {"Anvil and Toy Car", "Amboss und Spielzeugauto"},
        {"Saved in /home/Toy Car 2", "Gespeichert in /home/Toy Car 2"},
        {"$1.2K", "$1.2K"},
        {"0%", "0%"},
    };
    for (const auto& [english, shown] : cases) {
        EXPECT_EQ(t.shown(english), shown) << english;
        // Texts without words, such as "0%", count as covered although no entry fits them.
        EXPECT_TRUE(t.covers("de", english)) << english;
    }
    EXPECT_TRUE(t.missing().empty());
}

TEST(Texts, AMissingTextShowsInEnglishAndIsNotedOnceByItsPattern) {
    const auto owned = german({{"Free object: {w}", "Gratis: {w}"}, {"Level {0}", "Stufe {0}"}});
    gh::Texts& t = *owned;
    std::vector<std::string> told;
    // Collects each report in order, so the comparison below checks both what was reported and how
    // often.
    t.set_on_missing([&](const std::string& code, const std::string& key) {
        told.push_back(code + ": " + key);
    });
    EXPECT_EQ(t.shown("Quit"), "Quit");
    EXPECT_EQ(t.shown("Quit"), "Quit");
    EXPECT_EQ(t.shown("7 spins left"), "7 spins left");
    // Shares the pattern "{0} spins left" with the line before, so it adds no second report.
    EXPECT_EQ(t.shown("8 spins left"), "8 spins left");
    // The sentence has an entry but the name in it has none, so the whole text stays English
    // instead of showing a mix like "Gratis: Teapot".
    EXPECT_EQ(t.shown("Free object: Teapot"), "Free object: Teapot");
    EXPECT_EQ(t.shown("12:00"), "12:00");  // no words: nothing to translate
    EXPECT_FALSE(t.covers("de", "Quit"));
    // Level 2 is covered in German through "Level {0}"; without a French catalogue the same text
    // is not covered.
    EXPECT_FALSE(t.covers("fr", "Level 2"));
    // The pattern fits the last: what lacks its entry is the object's name.
    EXPECT_EQ(told, (std::vector<std::string>{"de: Quit", "de: {0} spins left", "de: Teapot"}));
    EXPECT_EQ(t.missing().at("de"), (std::set<std::string>{"Quit", "{0} spins left", "Teapot"}));
}

TEST(Texts, ALanguageWithoutACatalogueShowsEnglishAndSwitchingTakesEffectAtOnce) {
    gh::Texts t;
    t.add("en", {{"Settings", "Settings"}});
    t.add("de", {{"Settings", "Einstellungen"}});
    // No use() has been called yet, so this pins English as the starting language.
    EXPECT_EQ(t.shown("Settings"), "Settings");
    t.use("de");
    EXPECT_EQ(t.language(), "de");
    EXPECT_EQ(t.shown("Settings"), "Einstellungen");
    t.use("fr");
    // The fallback is English, not the German that was in use just before.
    EXPECT_EQ(t.language(), "en");
    EXPECT_EQ(t.shown("Settings"), "Settings");
    t.use("de");
    t.add("de", {{"Settings", "Optionen"}});  // a new catalogue replaces what was shown
    // No second use() is needed: a lookup result kept from before the add() would still give
    // "Einstellungen" here.
    EXPECT_EQ(t.shown("Settings"), "Optionen");
}

TEST(Texts, LoadsEveryOfferedLanguageAndLeavesOutABrokenFile) {
    std::string name = (std::filesystem::temp_directory_path() / "gh_texts_XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
    // path may be built from the name only afterwards.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    const std::filesystem::path dir = name;
    { std::ofstream(dir / "en.txt") << "\"Quit\" = \"Quit\"\n"; }
    { std::ofstream(dir / "de.txt") << "\"Quit\" = \"Beenden\"\n\"Stay\"\n"; }
    // Both files were written through temporary streams, which are closed by now, so load() reads
    // their full content.
    gh::Texts t;
    std::string problems;
    t.load(dir, &problems);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(t.has_catalogue("en"));
    // The first line of de.txt is good, but one broken line drops the whole file, so no
    // half-translated language is offered.
    EXPECT_FALSE(t.has_catalogue("de"));
    EXPECT_NE(problems.find("de.txt are left out: line 2"), std::string::npos) << problems;
}

TEST(SystemLanguage, FirstOfferedInLanguageElseTheFirstSetLocaleVariable) {
    // LANGUAGE is a list and is tried first; an empty one counts as unset. After it the locale
    // variables decide, with LC_ALL and LC_MESSAGES each going before LANG. The code is what
    // stands before the territory, encoding or modifier, so "de_AT.utf8" gives "de".
    struct Case {
        std::map<std::string, std::string> env;
        const char* code;
    };
    // C and POSIX mean English and end the search: with LC_ALL=POSIX the German LANG is not
    // reached.
    const Case cases[] = {
        {{}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, "en"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "de_AT.utf8"}}, "de"},
        {{{"LC_ALL", "en_US.UTF-8"}, {"LANGUAGE", "de:en"}}, "de"},
        {{{"LANGUAGE", ""}, {"LANG", "de_CH"}}, "de"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}}, "en"},
        {{{"LANG", "fr_FR@euro"}}, "fr"},
        {{{"LANGUAGE", "fr:de_DE:en"}, {"LANG", "en_US"}}, "de"},  // the first the game offers
        {{{"LANGUAGE", "fr:it"}, {"LANG", "de_DE.UTF-8"}}, "de"},  // none: the locale decides
    };
    for (const Case& c : cases) {
        // Stands in for getenv, so the cases do not depend on the machine's own environment. An
        // unset variable gives null and an empty one gives "", which are separate cases; the
        // pointer stays valid because the map outlives the call.
        auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(gh::system_language(env), c.code) << testing::PrintToString(c.env);
    }
}
