/*
 * Exercises SaveFile on real files in a temporary folder, where data.json is the save,
 * data.json.bak the last good one and data.json.corrupt a damaged one put aside. A typical test
 * lays out those files, calls read or save, then compares three things: the returned result with
 * its source, the bytes on disk, and the log lines in order. When data.json cannot be used, the
 * values come from the backup, then from the record the caller holds, then from the first-run
 * values. Tests that take permissions away run in an unprivileged child and return their findings
 * as text.
 */
#include "game/record/save_file.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/storage/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Source = SaveFile::Source;

// A line break at the end adds no empty entry, and empty text gives no lines at all, so the line
// counts asserted on a child's report are exact.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Passing no coins makes a record that is_usable refuses. The crushed count is a second mark,
// besides the coins, by which a test can tell which record it got back.
GameData record(std::optional<std::string> coins, int32_t crushed) {
    GameData d;
    d.coins = std::move(coins);
    d.objectSpec = {{"Bottle", true, 0, 5}};
    d.shredSpec = {{true, 0}};
    d.objectCrushCount = crushed;
    return d;
}

// googletest builds a new fixture for each TEST_F, so every test starts with its own folder, an
// empty log and a SaveFile that has done nothing yet.
class SaveFileTest : public ::testing::Test {
  protected:
    fs::path at(const char* name) const { return tmp.path / name; }
    bool has(const char* name) const { return fs::exists(at(name)); }
    // Supplies the fixture's first-run values, which therefore must differ from whatever record a
    // test passes as current.
    SaveFile::ReadResult read(const GameData& current, bool first_run = false) {
        return save.read(current, first_run_values, first_run);
    }
    // Lets a table of cases share one fixture. It clears the three known files and the log, but
    // the SaveFile object is the same one throughout, along with whatever it remembers from
    // earlier cases. Removing a file that is not there is no error.
    void reset() {
        for (const char* n : {"data.json", "data.json.bak", "data.json.corrupt"})
            fs::remove(at(n));
        log.clear();
    }

    // The order of these members matters: they are constructed from top to bottom and destroyed in
    // reverse. The folder has to exist before the storage that is given its path, and the log
    // before the SaveFile whose callback appends to it.
    TempDir tmp;
    gh::Storage storage{tmp.path};
    std::vector<std::string> log;
    // The callback copies each line into a string, because a string_view does not own its text and
    // may outlive it.
    SaveFile save{storage, [this](std::string_view line) { log.emplace_back(line); }};

    // The four records have different coins and crushed counts, so comparing a result or a file
    // with one of them identifies where the values came from.
    const GameData first_run_values = record("1000", 0);
    const GameData older = record("10", 1);
    const GameData newer = record("20", 2);
    const GameData held = record("30", 3);
};

TEST_F(SaveFileTest, LivesInTheDataFolder) {
    EXPECT_EQ(save.path(), at("data.json").string());
}

TEST_F(SaveFileTest, BackupIsTheLastGoodSaveBeforeEachReplace) {
    ASSERT_TRUE(save.save(older));
    EXPECT_EQ(slurp(at("data.json")), write_save_text(older));
    // The first save has no earlier file to preserve, so no backup may appear. From the second
    // save on, the backup trails data.json by one save.
    EXPECT_FALSE(has("data.json.bak"));

    ASSERT_TRUE(save.save(newer));
    EXPECT_EQ(slurp(at("data.json")), write_save_text(newer));
    EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(older));

    ASSERT_TRUE(save.save(held));
    EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(newer));
    // The exact listing also shows that no temporary file is left behind by a successful save.
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("data.json", "data.json.bak"));
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(SaveFileTest, SavingOverABadFileKeepsItAsideAndLeavesTheBackup) {
    spit(at("data.json.bak"), write_save_text(older));
    // Right in shape but with coins that are not a whole number. Such a file must not become the
    // backup, which would push out the last good save; it is moved aside byte for byte instead.
    spit(at("data.json"), "{\"gameData\": {\"coins\": \"12a\"}}");
    ASSERT_TRUE(save.save(newer));
    EXPECT_EQ(slurp(at("data.json")), write_save_text(newer));
    EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(older));
    EXPECT_EQ(slurp(at("data.json.corrupt")), "{\"gameData\": {\"coins\": \"12a\"}}");
    EXPECT_THAT(log, ElementsAre("Kept the unusable save data as data.json.corrupt"));
}

TEST_F(SaveFileTest, GoodFileIsReadAsIs) {
    ASSERT_TRUE(save.save(older));
    // The held record is passed but must not be used, and the listing below shows that reading a
    // good file creates no backup.
    SaveFile::ReadResult r = read(held);
    EXPECT_EQ(r.source, Source::File);
    EXPECT_EQ(r.data, older);
    EXPECT_EQ(r.problem, "");
    EXPECT_THAT(log, IsEmpty());
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("data.json"));
}

TEST_F(SaveFileTest, MissingOnTheFirstRunGivesANewRecord) {
    // On the first run an absent file is the normal state, so nothing is restored and nothing is
    // written. The record comes back as constructed, without coins, and it is left to the caller
    // to fill it in.
    SaveFile::ReadResult r = read(GameData{}, true);
    EXPECT_EQ(r.source, Source::Fresh);
    EXPECT_EQ(r.data, GameData{});
    EXPECT_THAT(log, ElementsAre("Unable to read the save data, file does not exist"));
    EXPECT_THAT(list_dir(tmp.path), IsEmpty());
}

TEST_F(SaveFileTest, MissingAfterTheFirstRunComesBackFromTheBackup) {
    spit(at("data.json.bak"), write_save_text(older));
    SaveFile::ReadResult r = read(held);
    EXPECT_EQ(r.source, Source::Backup);
    EXPECT_EQ(r.data, older);
    // Restoring also writes data.json again, so the next start finds a usable file; the backup is
    // copied and not moved, so it is still there afterwards.
    EXPECT_EQ(slurp(at("data.json")), write_save_text(older));
    EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(older));
    EXPECT_THAT(log, ElementsAre("Unable to read the save data, file does not exist",
                                 "Restored the save data from data.json.bak"));
}

TEST_F(SaveFileTest, MissingAfterTheFirstRunWithoutABackup) {
    struct Case {
        GameData current;
        Source source;
        GameData expected;
        const char* line;
    };
    // The held record is preferred as long as it is usable. A constructed GameData has no coins
    // and so does not qualify, which brings in the first-run values.
    const Case cases[] = {
        {held, Source::Current, held, "Restored the save data from the values held before reading"},
        {GameData{}, Source::FirstRunValues, first_run_values,
         "Restored the save data from the first-run values"},
    };
    for (const Case& c : cases) {
        // Each read writes data.json, so without this the second case would find a good file.
        reset();
        SaveFile::ReadResult r = read(c.current);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.data, c.expected);
        EXPECT_EQ(slurp(at("data.json")), write_save_text(c.expected));
        EXPECT_THAT(log, ElementsAre("Unable to read the save data, file does not exist", c.line));
    }
}

TEST_F(SaveFileTest, TextThatIsNotASaveIsKeptAsideAndReplacedFromTheBackup) {
    struct Case {
        std::string text;
        const char* reason;
    };
    // Covers junk, an empty file, a save cut off in the middle, valid JSON of the wrong shape, and
    // nesting past the limit under a member that would otherwise be skipped.
    const Case cases[] = {
        {"this is not JSON", "the save data is not valid JSON: "},
        {"", "the save data is not valid JSON: "},
        {R"({"gameData": {"coins": "5", "objectSpec": [)", "the save data is not valid JSON: "},
        {R"({"coins": "5"})", "gameData is missing"},
        {R"({"gameData": 5})", "gameData is not an object"},
        {R"({"gameData": {"coins": "5", "x": )" + std::string(100000, '[') +
             std::string(100000, ']') + "}}",
         "the save data is nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        reset();
        spit(at("data.json"), c.text);
        spit(at("data.json.bak"), write_save_text(older));
        SaveFile::ReadResult r = read(held);
        EXPECT_EQ(r.source, Source::Backup);
        EXPECT_EQ(r.data, older);
        EXPECT_THAT(r.problem, StartsWith(c.reason));
        EXPECT_EQ(slurp(at("data.json")), write_save_text(older));
        EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(older));
        // The copy put aside must be the exact bytes, even when the file was empty, since it is
        // all that remains of the player's damaged save.
        EXPECT_EQ(slurp(at("data.json.corrupt")), c.text);
        // The log tells the events in the order they happen: why the file was refused, where it
        // went, and what replaced it. Putting it aside comes before restoring, which would
        // otherwise overwrite it.
        ASSERT_EQ(log.size(), 3u);
        EXPECT_THAT(log[0], StartsWith(std::string("Unable to read the save data, ") + c.reason));
        EXPECT_EQ(log[1], "Kept the unusable save data as data.json.corrupt");
        EXPECT_EQ(log[2], "Restored the save data from data.json.bak");
        EXPECT_EQ(read(held).source, Source::File);  // the game now runs on a file it can use
    }
}

TEST_F(SaveFileTest, AFileTooBigToBeASaveIsMovedAsideUnread) {
    const std::string huge =
        R"({"gameData": {"coins": "5", "pad": ")" + std::string(17 << 20, 'x') + "\"}}";
    spit(at("data.json"), huge);
    spit(at("data.json.bak"), write_save_text(older));
    SaveFile::ReadResult r = read(held);
    EXPECT_EQ(r.source, Source::Backup);
    EXPECT_EQ(r.problem, "the save data is larger than 16 MiB");
    // Comparing sizes is enough to show that the whole file was moved, without loading 17 MiB
    // again.
    EXPECT_EQ(fs::file_size(at("data.json.corrupt")), huge.size());
    EXPECT_EQ(slurp(at("data.json")), write_save_text(older));
}

// A save of the right shape keeps every member it can: one bad member comes from the backup (or
// starts over), the file as it was is kept aside, and a log line names the member.
TEST_F(SaveFileTest, BadMembersAreRepairedAndEverythingElseIsKept) {
    struct Case {
        const char* member;
        const char* at;
        nlohmann::json bad;
        std::function<void(GameData&)> with_backup, without;
    };
    // The two functions edit a copy of newer into the expected record. With a backup the value
    // comes from older, so bad coins become "10"; without one it is the starting value, "0". The
    // -1e20 checks a number far outside the 32-bit range.
    const Case cases[] = {
        {"gameData.coins", "/gameData/coins", "abc", [&](GameData& d) { d.coins = "10"; },
         [](GameData& d) { d.coins = "0"; }},
        {"gameData.coins", "/gameData/coins", "2147483648", [&](GameData& d) { d.coins = "10"; },
         [](GameData& d) { d.coins = "0"; }},
        {"gameData.objectCrushCount", "/gameData/objectCrushCount", "many",
         [](GameData& d) { d.objectCrushCount = 1; }, [](GameData& d) { d.objectCrushCount = 0; }},
        {"gameData.objectSpec[0].crushCoins", "/gameData/objectSpec/0/crushCoins", -1e20,
         [](GameData& d) { d.objectSpec[0].crushCoins = 5; },
         [](GameData& d) { d.objectSpec[0].crushCoins = 0; }},
    };
    for (const Case& c : cases) {
        for (bool backup : {true, false}) {
            SCOPED_TRACE(std::string(c.member) + (backup ? " with a backup" : " without one"));
            reset();
            nlohmann::json file = nlohmann::json::parse(write_save_text(newer));
            file[nlohmann::json::json_pointer(c.at)] = c.bad;
            spit(at("data.json"), file.dump());
            if (backup) spit(at("data.json.bak"), write_save_text(older));
            SaveFile::ReadResult r = read(held);
            GameData expected = newer;
            (backup ? c.with_backup : c.without)(expected);
            // A repaired file still counts as the file, not as the backup, even when the repaired
            // value was taken from there.
            EXPECT_EQ(r.source, Source::File);
            EXPECT_EQ(r.data, expected);
            ASSERT_EQ(r.faults.size(), 1u);
            EXPECT_EQ(r.faults[0].member, c.member);
            // The repaired record is written back at once, while the text as it was found goes to
            // data.json.corrupt. A later read therefore meets a whole file and has nothing to
            // repair.
            EXPECT_EQ(slurp(at("data.json")), write_save_text(expected));
            EXPECT_EQ(slurp(at("data.json.corrupt")), file.dump());
            if (backup) {
                EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(older));
            }
            // One line per repaired member and one for the copy put aside; no "Restored" line,
            // because the save as a whole was not replaced.
            ASSERT_EQ(log.size(), 2u);
            EXPECT_THAT(log[0], StartsWith("Unable to use " + std::string(c.member) +
                                           " of the save data: it "));
            EXPECT_THAT(log[0], EndsWith(backup ? "; took the value in data.json.bak"
                                                : "; using its starting value"));
            EXPECT_EQ(log[1], "Kept the unusable save data as data.json.corrupt");
        }
    }
}

// A save of twelve bought objects and two machines, as the backup of the cases below.
GameData rich_record() {
    // The single object from record() is cleared so that the list holds exactly twelve entries.
    GameData d = record("900", 7);
    d.objectSpec.clear();
    // Prices run from 0 to 1100 and crushCoins from 5 to 16, so an entry repaired from the wrong
    // position would not compare equal.
    for (int i = 0; i < 12; ++i)
        d.objectSpec.push_back({"Object " + std::to_string(i), true, 100 * i, 5 + i});
    d.shredSpec = {{true, 0}, {true, 2500}};
    d.Sound = d.vibrate = true;
    d.speed = 0.75f;
    d.totalKeys = 2;
    d.spinnerCount = 4;
    return d;
}

// A member the file lacks is repaired like one it cannot use: it takes the backup's value, and
// the backup is not replaced by the smaller file, neither by the read nor by the saves after it.
TEST_F(SaveFileTest, MissingMembersTakeTheBackupsValuesAndNeverShrinkIt) {
    const GameData bak = rich_record();
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> damage;
        std::function<void(GameData&)> kept;  // what the file's own members give
        const char* first_fault;
    };
    // An empty objectSpec is valid JSON but shorter than the backup's, so its entries count as
    // missing, starting with objectSpec[0]. The renamed member is wrong in two ways:
    // "spinnerCounu" is unknown and skipped, and spinnerCount is then missing. Faults come in the
    // order of the record, so when a case has several, first_fault names the earliest member.
    const Case cases[] = {
        {"no members", [](nlohmann::json& j) { j["gameData"] = nlohmann::json::object(); },
         [](GameData&) {}, "gameData.coins"},
        {"only coins",
         [](nlohmann::json& j) {
             j["gameData"] = {{"coins", "5"}};
         },
         [](GameData& d) { d.coins = "5"; }, "gameData.objectSpec"},
        {"no objectSpec", [](nlohmann::json& j) { j["gameData"].erase("objectSpec"); },
         [](GameData& d) { d.coins = "20"; }, "gameData.objectSpec"},
        {"objectSpec cut short",
         [](nlohmann::json& j) { j["gameData"]["objectSpec"] = nlohmann::json::array(); },
         [](GameData& d) { d.coins = "20"; }, "gameData.objectSpec[0]"},
        {"an object without isPurchase",
         [](nlohmann::json& j) { j["gameData"]["objectSpec"][3].erase("isPurchase"); },
         [](GameData& d) { d.coins = "20"; }, "gameData.objectSpec[3].isPurchase"},
        {"a renamed member (one flipped byte)",
         [](nlohmann::json& j) {
             j["gameData"]["spinnerCounu"] = j["gameData"]["spinnerCount"];
             j["gameData"].erase("spinnerCount");
         },
         [](GameData& d) { d.coins = "20"; }, "gameData.spinnerCount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        GameData file_record = bak;
        // Differs from the backup's "900", so the expected record shows whether the file's own
        // coins survived. In the "no members" case they are gone, and "900" is right.
        file_record.coins = "20";
        nlohmann::json file = nlohmann::json::parse(write_save_text(file_record));
        c.damage(file);
        spit(at("data.json"), file.dump());
        spit(at("data.json.bak"), write_save_text(bak));
        SaveFile::ReadResult r = read(held);
        GameData expected = bak;
        c.kept(expected);
        EXPECT_EQ(r.source, Source::File);
        EXPECT_EQ(r.data, expected);
        ASSERT_FALSE(r.faults.empty());
        EXPECT_EQ(r.faults[0].member, c.first_fault);
        EXPECT_TRUE(r.faults[0].from_backup);
        EXPECT_EQ(slurp(at("data.json.corrupt")), file.dump());
        EXPECT_EQ(slurp(at("data.json")), write_save_text(expected));
        EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(bak));
        GameData played = r.data;
        played.coins = "25";
        // Two saves are needed because the backup trails by one: after the second it can hold what
        // the first one wrote. Any loss of objects on the way would show in the count below.
        ASSERT_TRUE(save.save(played));
        ASSERT_TRUE(save.save(played));
        EXPECT_EQ(read_save_text(slurp(at("data.json.bak")))->data.objectSpec.size(), 12u);
    }
}

// A whole file with fewer bought items than the backup is played as it stands, but it does not
// become the backup; what the game itself takes away does. (Fewer entries are missing ones, which
// the read repairs.)
TEST_F(SaveFileTest, TheBackupIsReplacedByLessOnlyWhenTheGameMadeIt) {
    const GameData bak = rich_record();
    // One record has a single object less bought and the other a single machine less, since a loss
    // in either list must protect the backup.
    GameData object = bak;
    object.objectSpec[5].isPurchase = false;
    GameData machine = bak;
    machine.shredSpec[1].isPurchase = false;
    for (const GameData* less : {&object, &machine}) {
        reset();
        spit(at("data.json.bak"), write_save_text(bak));
        spit(at("data.json"), write_save_text(*less));
        SaveFile::ReadResult r = read(held);
        // Nothing is absent or malformed in this file, so there is nothing to repair and the
        // backup's purchases are not copied in.
        EXPECT_EQ(r.data, *less);
        GameData played = r.data;
        played.coins = "1";
        // The first save replaces the file that was found, the second replaces one the game wrote
        // itself. The backup must stay untouched through both: saving the smaller record once does
        // not turn the file's loss into a choice made in the game.
        ASSERT_TRUE(save.save(played));
        played.coins = "2";
        ASSERT_TRUE(save.save(played));
        EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(bak));
        EXPECT_THAT(log, Contains(StartsWith("Kept data.json.bak as it is: data.json holds less")));
    }
    // The game sells back object 2: the backup follows it.
    reset();
    spit(at("data.json.bak"), write_save_text(bak));
    spit(at("data.json"), write_save_text(bak));
    // This time the read returns all purchases, and the loss happens in the record afterwards. The
    // first save writes the sold state to data.json, and the second carries it into the backup.
    GameData played = read(held).data;
    played.objectSpec[2].isPurchase = false;
    ASSERT_TRUE(save.save(played));
    played.coins = "3";
    ASSERT_TRUE(save.save(played));
    EXPECT_FALSE(read_save_text(slurp(at("data.json.bak")))->data.objectSpec[2].isPurchase);
}

TEST_F(SaveFileTest, BadFileWithoutAGoodBackupFallsBackInOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> bak;
        GameData current;
        bool first_run;
        Source source;
        GameData expected;
    };
    // Cut off in the middle of a list, so it is not valid JSON and nothing in it can be used,
    // unlike the backup below that has one bad member.
    const std::string bad_bak = "{\"gameData\": [";
    // A backup whose coins are "1.5" is still preferred to the held record: its coins start at "0"
    // and everything else in it is kept.
    GameData repaired_bak = older;
    repaired_bak.coins = "0";
    nlohmann::json bak_with_bad_coins = nlohmann::json::parse(write_save_text(older));
    bak_with_bad_coins["gameData"]["coins"] = "1.5";
    // The "first run" case shows that the flag matters for an absent file, not a bad one: here
    // there was a file, so it is put aside and the held values are written, where an absent one
    // would have given Fresh and no file.
    const Case cases[] = {
        {"no backup", std::nullopt, held, false, Source::Current, held},
        {"bad backup", bad_bak, held, false, Source::Current, held},
        {"nothing usable", bad_bak, GameData{}, false, Source::FirstRunValues, first_run_values},
        {"first run", std::nullopt, first_run_values, true, Source::Current, first_run_values},
        {"backup with a bad member", bak_with_bad_coins.dump(), held, false, Source::Backup,
         repaired_bak},
    };
    const std::string bad = "{\"gameData\": \"-\"}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        spit(at("data.json"), bad);
        if (c.bak) spit(at("data.json.bak"), *c.bak);
        // Calls SaveFile directly because the order of arguments in the fixture's read has no need
        // for it elsewhere: the first-run flag varies per case here.
        SaveFile::ReadResult r = save.read(c.current, first_run_values, c.first_run);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.data, c.expected);
        EXPECT_EQ(slurp(at("data.json")), write_save_text(c.expected));
        EXPECT_EQ(slurp(at("data.json.corrupt")), bad);
        if (c.bak) {
            EXPECT_EQ(slurp(at("data.json.bak")), *c.bak);  // left for a human to look at
        } else {
            EXPECT_FALSE(has("data.json.bak"));
        }
    }
    // Runs once more for the log alone: a backup that cannot be used must be named together with
    // the reason, or the fallback to the held values would be hard to explain.
    reset();
    spit(at("data.json"), bad);
    spit(at("data.json.bak"), bad_bak);
    read(held);
    EXPECT_THAT(log, ::testing::Contains(StartsWith(
                         "Unable to use data.json.bak, the save data is not valid JSON: ")));
}

TEST_F(SaveFileTest, NewerBadFileReplacesAnOlderCorruptCopy) {
    // There is one place for damaged saves, so the most recent one wins and the older copy is
    // lost.
    spit(at("data.json.corrupt"), "old junk");
    spit(at("data.json"), "new junk");
    read(held);
    EXPECT_EQ(slurp(at("data.json.corrupt")), "new junk");
    EXPECT_EQ(slurp(at("data.json")), write_save_text(held));
}

TEST_F(SaveFileTest, LeftoverTempFromACrashedSaveIsIgnoredAndCleared) {
    ASSERT_TRUE(save.save(older));
    const std::string torn = write_save_text(newer).substr(0, 40);
    // Named like the temporary file of an interrupted save, with the first 40 bytes of its text.
    // It must not be taken for a save, and the read removes it and logs how many it found.
    spit(at("data.json.tmp.Qx81Zp"), torn);
    SaveFile::ReadResult r = read(held);
    EXPECT_EQ(r.source, Source::File);
    EXPECT_EQ(r.data, older);
    EXPECT_THAT(log, ElementsAre("Removed 1 leftover temporary save file(s)"));
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("data.json"));
}

// Kill a process mid-save over and over: data.json is always one whole save, never a mix.
TEST_F(SaveFileTest, KilledMidSaveLeavesOldOrNewNeverTorn) {
    // The two records differ in every added entry, and 2001 objects each make a save long enough
    // for a kill to land in the middle of the work.
    GameData big_a = record("111", 1), big_b = record("222", 2);
    for (int i = 0; i < 2000; ++i) {
        big_a.objectSpec.push_back({"a" + std::to_string(i), true, i, i});
        big_b.objectSpec.push_back({"b" + std::to_string(i), false, -i, i});
    }
    const std::string text_a = write_save_text(big_a), text_b = write_save_text(big_b);
    ASSERT_TRUE(save.save(big_b));
    ASSERT_TRUE(save.save(big_a));  // now both files exist before the first kill
    for (int round = 0; round < 5; ++round) {
        pid_t child = fork();
        // Has to stop the test before the kill below: fork returns -1 on failure, and kill with -1
        // signals every process the user is allowed to signal.
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child loops until it is killed, so it never returns into the test framework and
            // runs no destructors, which would include the one for the shared temporary folder.
            SaveFile writer(storage);
            for (int n = 0;; ++n)
                writer.save(n % 2 ? big_a : big_b);
        }
        // Waits 20, 27, 34, 41 and 48 milliseconds, so that the kills strike at different points
        // of a save.
        usleep(20000 + round * 7000);
        kill(child, SIGKILL);
        // kill returns before the child is necessarily gone. Waiting for it both reaps the process
        // and makes sure nothing changes the files while they are compared.
        waitpid(child, nullptr, 0);
        const std::string now = slurp(at("data.json"));
        EXPECT_TRUE(now == text_a || now == text_b) << "round " << round;
        const std::string bak = slurp(at("data.json.bak"));
        EXPECT_TRUE(bak == text_a || bak == text_b) << "round " << round;
        // The read also clears any temporary file the killed child left, which is why the listing
        // after the loop can expect exactly two names.
        EXPECT_EQ(read(held).source, Source::File);
    }
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("data.json", "data.json.bak"));
}

TEST_F(SaveFileTest, WriteFailureIsLoggedAndReturnsFalse) {
    // An ordinary file stands where the storage expects its folder, so creating the folder fails
    // whatever the user's rights are, and no unprivileged child is needed.
    spit(at("blocker"), "");
    gh::Storage blocked(at("blocker"));
    SaveFile file(blocked, [this](std::string_view line) { log.emplace_back(line); });
    EXPECT_FALSE(file.save(older));
    EXPECT_THAT(log, ElementsAre(StartsWith("Unable to write the save data, cannot create")));
}

// What the unprivileged child saw: whether its checks held, then the log, one line each.
std::string outcome(bool ok, const std::vector<std::string>& log) {
    // The verdict and the log travel back as one string, verdict first; split() takes it apart
    // again, so lines[0] is the verdict and the log starts at lines[1].
    std::string out = ok ? "as expected" : "not as expected";
    for (const std::string& l : log)
        out += "\n" + l;
    return out;
}

TEST_F(SaveFileTest, ReadOnlyFolderKeepsTheOldFilesAndTheNextSaveTriesAgain) {
    ASSERT_TRUE(save.save(older));
    ASSERT_TRUE(save.save(newer));
    const std::string seen = unprivileged(tmp.path, [&] {
        // Without write permission on the folder its files can still be read, but none can be
        // created, renamed or removed. Root would not be held back by this, hence the unprivileged
        // child.
        fs::permissions(tmp.path, fs::perms::owner_read | fs::perms::owner_exec);
        const bool first = save.save(held);
        const bool second = save.save(held);
        const int failures = save.failures_in_a_row();
        // Gives the rights back so that the third save can succeed, which must also set the count
        // of failures in a row to zero.
        fs::permissions(tmp.path, fs::perms::owner_all);
        const bool third = save.save(held);
        return outcome(!first && !second && failures == 2 && third && save.failures_in_a_row() == 0,
                       log);
    });
    const std::vector<std::string> lines = split(seen);
    // The verdict, two lines for each of the two refused saves, and the line that reports the
    // recovery.
    ASSERT_EQ(lines.size(), 6u) << seen;
    EXPECT_EQ(lines[0], "as expected");  // two refusals, then a save once it is writable
    EXPECT_THAT(lines[1], StartsWith("Unable to refresh data.json.bak, "));
    EXPECT_THAT(lines[2], StartsWith("Unable to write the save data, "));
    EXPECT_THAT(lines[3], StartsWith("Unable to refresh data.json.bak, "));
    EXPECT_THAT(lines[4], StartsWith("Unable to write the save data, "));
    EXPECT_EQ(lines[5], "Saved the save data again after 2 failed attempt(s)");
    EXPECT_EQ(slurp(at("data.json")), write_save_text(held));
    // The failed attempts must not have disturbed the backup chain: the save that worked moved
    // newer, the last good file, into the backup.
    EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(newer));
}

TEST_F(SaveFileTest, BadFileThatCannotBeKeptAsideIsNotOverwritten) {
    spit(at("data.json"), "junk");
    const std::string seen = unprivileged(tmp.path, [&] {
        // Moving the bad file aside needs write permission on the folder, so that step fails
        // first. The save must then give up, since going on would destroy the one copy of the
        // damaged data.
        fs::permissions(tmp.path, fs::perms::owner_read | fs::perms::owner_exec);
        const bool saved = save.save(newer);
        fs::permissions(tmp.path, fs::perms::owner_all);
        return outcome(!saved, log);
    });
    const std::vector<std::string> lines = split(seen);
    ASSERT_EQ(lines.size(), 3u) << seen;
    EXPECT_EQ(lines[0], "as expected");
    EXPECT_THAT(lines[1], StartsWith("Unable to keep the unusable save data aside, "));
    EXPECT_EQ(lines[2], "Not saving: the unusable data.json could not be kept aside");
    EXPECT_EQ(slurp(at("data.json")), "junk");
}

// A save that cannot be read (permissions) may be perfectly good: it is not kept aside as
// broken, not written over, and the backup is not replaced; the game runs on the backup.
TEST_F(SaveFileTest, UnreadableFileIsLeftAlone) {
    ASSERT_TRUE(save.save(older));
    ASSERT_TRUE(save.save(newer));  // data.json: newer, data.json.bak: older
    const std::string seen = unprivileged(tmp.path, [&] {
        // The folder stays writable here, so a new file could still be renamed over data.json.
        // That the file survives is SaveFile's decision and not an effect of the permissions.
        fs::permissions(at("data.json"), fs::perms::none);
        SaveFile::ReadResult r = read(held);
        const bool as_expected = r.source == Source::Backup && r.data == older && r.unreadable &&
                                 r.problem.find("cannot read") != std::string::npos;
        const bool saved = save.save(held);
        // Progress must still be reported although data.json cannot be read, or the game could
        // take this for a first run.
        const bool progress = save.has_progress();
        // Makes the file readable again for the comparisons after the child has ended.
        fs::permissions(at("data.json"), fs::perms::owner_read | fs::perms::owner_write);
        return outcome(as_expected && !saved && progress, log);
    });
    const std::vector<std::string> lines = split(seen);
    // The verdict, three lines from the read and one from the refused save. The "Restored" line
    // here refers to the values the game runs on: data.json itself is not written.
    ASSERT_EQ(lines.size(), 5u) << seen;
    EXPECT_EQ(lines[0], "as expected");
    EXPECT_THAT(lines[1], StartsWith("Unable to read the save data, cannot read "));
    EXPECT_EQ(lines[2],
              "Left data.json as it is: it cannot be read, which does not make it broken");
    EXPECT_EQ(lines[3], "Restored the save data from data.json.bak");
    EXPECT_THAT(lines[4], StartsWith("Not saving over data.json: cannot read "));
    EXPECT_EQ(slurp(at("data.json")), write_save_text(newer));
    EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(older));
    EXPECT_FALSE(has("data.json.corrupt"));
}

TEST_F(SaveFileTest, ProgressIsAnySaveOfTheRightShape) {
    struct Case {
        const char* name;
        std::optional<std::string> file, bak;
        bool progress;
    };
    // Either file is enough. Coins of "x" still count because the shape is right and a read would
    // repair them, while a gameData that is a number has nothing to repair.
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, false},
        {"a good save", write_save_text(older), std::nullopt, true},
        {"only a backup", std::nullopt, write_save_text(older), true},
        {"a save with a bad member", R"({"gameData": {"coins": "x"}})", std::nullopt, true},
        {"junk", "junk", std::nullopt, false},
        {"junk and a good backup", "junk", write_save_text(older), true},
        {"junk both", "junk", "{\"gameData\": 1}", false},
    };
    for (const Case& c : cases) {
        reset();
        if (c.file) spit(at("data.json"), *c.file);
        if (c.bak) spit(at("data.json.bak"), *c.bak);
        EXPECT_EQ(save.has_progress(), c.progress) << c.name;
    }
}

}  // namespace
