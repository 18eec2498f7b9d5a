#include "core/save_file.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/storage/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Source = SaveFile::Source;

GameData record(std::optional<std::string> coins, int32_t crushed) {
    GameData d;
    d.coins = std::move(coins);
    d.objectSpec = {{"Bottle", true, 0, 5}};
    d.shredSpec = {{true, 0}};
    d.objectCrushCount = crushed;
    return d;
}

class SaveFileTest : public ::testing::Test {
  protected:
    fs::path at(const char* name) const { return tmp.path / name; }
    bool has(const char* name) const { return fs::exists(at(name)); }
    SaveFile::ReadResult read(const GameData& current, bool first_run = false) {
        return save.read(current, first_run_values, first_run);
    }
    void reset() {
        for (const char* n : {"data.json", "data.json.bak", "data.json.corrupt"})
            fs::remove(at(n));
        log.clear();
    }

    TempDir tmp;
    gh::Storage storage{tmp.path};
    std::vector<std::string> log;
    SaveFile save{storage, [this](std::string_view line) { log.emplace_back(line); }};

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
    EXPECT_FALSE(has("data.json.bak"));

    ASSERT_TRUE(save.save(newer));
    EXPECT_EQ(slurp(at("data.json")), write_save_text(newer));
    EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(older));

    ASSERT_TRUE(save.save(held));
    EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(newer));
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("data.json", "data.json.bak"));
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(SaveFileTest, SavingOverABadFileKeepsItAsideAndLeavesTheBackup) {
    spit(at("data.json.bak"), write_save_text(older));
    spit(at("data.json"), "{\"gameData\": {\"coins\": \"12a\"}}");
    ASSERT_TRUE(save.save(newer));
    EXPECT_EQ(slurp(at("data.json")), write_save_text(newer));
    EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(older));
    EXPECT_EQ(slurp(at("data.json.corrupt")), "{\"gameData\": {\"coins\": \"12a\"}}");
    EXPECT_THAT(log, ElementsAre("Kept the unusable save data as data.json.corrupt"));
}

TEST_F(SaveFileTest, GoodFileIsReadAsIs) {
    ASSERT_TRUE(save.save(older));
    SaveFile::ReadResult r = read(held);
    EXPECT_EQ(r.source, Source::File);
    EXPECT_EQ(r.data, older);
    EXPECT_EQ(r.problem, "");
    EXPECT_THAT(log, IsEmpty());
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("data.json"));
}

TEST_F(SaveFileTest, MissingOnTheFirstRunGivesANewRecord) {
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
    const Case cases[] = {
        {held, Source::Current, held, "Restored the save data from the values held before reading"},
        {GameData{}, Source::FirstRunValues, first_run_values,
         "Restored the save data from the first-run values"},
    };
    for (const Case& c : cases) {
        reset();
        SaveFile::ReadResult r = read(c.current);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.data, c.expected);
        EXPECT_EQ(slurp(at("data.json")), write_save_text(c.expected));
        EXPECT_THAT(log, ElementsAre("Unable to read the save data, file does not exist", c.line));
    }
}

TEST_F(SaveFileTest, BadFilesAreKeptAsideAndReplacedFromTheBackup) {
    struct Case {
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"this is not JSON", "the save data is not valid JSON: "},
        {"", "the save data is not valid JSON: "},
        {R"({"gameData": {"coins": "5", "objectSpec": [)", "the save data is not valid JSON: "},
        {R"({"gameData": {"coins": 1000}})", "gameData.coins is a JSON number, not text"},
        {R"({"gameData": {"coins": "5", "objectSpec": "none"}})",
         "gameData.objectSpec is not a list"},
        {R"({"coins": "5"})", "gameData is missing"},
        {R"({"gameData": {"coins": "2147483648"}})",
         "gameData.coins is not a whole number in the signed 32-bit range: \"2147483648\""},
        {R"({"gameData": {"coins": "12a"}})",
         "gameData.coins is not a whole number in the signed 32-bit range: \"12a\""},
        {R"({"gameData": {"coins": ""}})",
         "gameData.coins is not a whole number in the signed 32-bit range: \"\""},
        {R"({"gameData": {"coins": " 5"}})",
         "gameData.coins is not a whole number in the signed 32-bit range: \" 5\""},
        {R"({"gameData": {"coins": null}})", "gameData.coins is missing"},
        {R"({"gameData": {}})", "gameData.coins is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reset();
        spit(at("data.json"), c.text);
        spit(at("data.json.bak"), write_save_text(older));
        SaveFile::ReadResult r = read(held);
        EXPECT_EQ(r.source, Source::Backup);
        EXPECT_EQ(r.data, older);
        EXPECT_THAT(r.problem, StartsWith(c.reason));
        EXPECT_EQ(slurp(at("data.json")), write_save_text(older));
        EXPECT_EQ(slurp(at("data.json.bak")), write_save_text(older));
        EXPECT_EQ(slurp(at("data.json.corrupt")), c.text);
        ASSERT_EQ(log.size(), 3u);
        EXPECT_THAT(log[0], StartsWith(std::string("Unable to read the save data, ") + c.reason));
        EXPECT_EQ(log[1], "Kept the unusable save data as data.json.corrupt");
        EXPECT_EQ(log[2], "Restored the save data from data.json.bak");
        EXPECT_EQ(read(held).source, Source::File);  // the game now runs on a file it can use
    }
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
    const std::string bad_bak = R"({"gameData": {"coins": "1.5"}})";
    const Case cases[] = {
        {"no backup", std::nullopt, held, false, Source::Current, held},
        {"bad backup", bad_bak, held, false, Source::Current, held},
        {"nothing usable", bad_bak, GameData{}, false, Source::FirstRunValues, first_run_values},
        {"first run", std::nullopt, first_run_values, true, Source::Current, first_run_values},
    };
    const std::string bad = "{\"gameData\": {\"coins\": \"-\"}}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        spit(at("data.json"), bad);
        if (c.bak) spit(at("data.json.bak"), *c.bak);
        SaveFile::ReadResult r = save.read(c.current, first_run_values, c.first_run);
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.data, c.expected);
        EXPECT_EQ(slurp(at("data.json")), write_save_text(c.expected));
        EXPECT_EQ(slurp(at("data.json.corrupt")), bad);
        if (c.bak) {
            EXPECT_EQ(slurp(at("data.json.bak")), *c.bak);  // left for a human to look at
            EXPECT_THAT(log, ::testing::Contains(
                                 "Unable to use data.json.bak, gameData.coins is not a whole "
                                 "number in the signed 32-bit range: \"1.5\""));
        } else {
            EXPECT_FALSE(has("data.json.bak"));
        }
    }
}

TEST_F(SaveFileTest, NewerBadFileReplacesAnOlderCorruptCopy) {
    spit(at("data.json.corrupt"), "old junk");
    spit(at("data.json"), "new junk");
    read(held);
    EXPECT_EQ(slurp(at("data.json.corrupt")), "new junk");
    EXPECT_EQ(slurp(at("data.json")), write_save_text(held));
}

TEST_F(SaveFileTest, LeftoverTempFromACrashedSaveIsIgnoredAndCleared) {
    ASSERT_TRUE(save.save(older));
    const std::string torn = write_save_text(newer).substr(0, 40);
    spit(at("data.json.tmp.Qx81Zp"), torn);
    SaveFile::ReadResult r = read(held);
    EXPECT_EQ(r.source, Source::File);
    EXPECT_EQ(r.data, older);
    EXPECT_THAT(log, ElementsAre("Removed 1 leftover temporary save file(s)"));
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("data.json"));
}

// Kill a process mid-save over and over: data.json is always one whole save, never a mix.
TEST_F(SaveFileTest, KilledMidSaveLeavesOldOrNewNeverTorn) {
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
        ASSERT_GE(child, 0);
        if (child == 0) {
            SaveFile writer(storage);
            for (int n = 0;; ++n)
                writer.save(n % 2 ? big_a : big_b);
        }
        usleep(20000 + round * 7000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string now = slurp(at("data.json"));
        EXPECT_TRUE(now == text_a || now == text_b) << "round " << round;
        const std::string bak = slurp(at("data.json.bak"));
        EXPECT_TRUE(bak == text_a || bak == text_b) << "round " << round;
        EXPECT_EQ(read(held).source, Source::File);
    }
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("data.json", "data.json.bak"));
}

TEST_F(SaveFileTest, WriteFailureIsLoggedAndReturnsFalse) {
    spit(at("blocker"), "");
    gh::Storage blocked(at("blocker"));
    SaveFile file(blocked, [this](std::string_view line) { log.emplace_back(line); });
    EXPECT_FALSE(file.save(older));
    EXPECT_THAT(log, ElementsAre(StartsWith("Unable to write the save data, cannot create")));
}

TEST_F(SaveFileTest, ReadOnlyFolderKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes through 0500";
    ASSERT_TRUE(save.save(older));
    fs::permissions(tmp.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(save.save(newer));
    fs::permissions(tmp.path, fs::perms::owner_all);
    EXPECT_EQ(slurp(at("data.json")), write_save_text(older));
    EXPECT_THAT(log, ElementsAre(StartsWith("Unable to refresh data.json.bak, "),
                                 StartsWith("Unable to write the save data, ")));
}

TEST_F(SaveFileTest, BadFileThatCannotBeKeptAsideIsNotOverwritten) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes through 0500";
    spit(at("data.json"), "junk");
    fs::permissions(tmp.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(save.save(newer));
    fs::permissions(tmp.path, fs::perms::owner_all);
    EXPECT_EQ(slurp(at("data.json")), "junk");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_THAT(log[0], StartsWith("Unable to keep the unusable save data aside, "));
    EXPECT_EQ(log[1], "Not saving: the unusable data.json could not be kept aside");
}

TEST_F(SaveFileTest, UnreadableFileIsMovedAside) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads through 0000";
    ASSERT_TRUE(save.save(older));
    fs::permissions(at("data.json"), fs::perms::none);
    SaveFile::ReadResult r = read(held);
    EXPECT_EQ(r.source, Source::Current);
    EXPECT_THAT(r.problem, HasSubstr("cannot read"));
    EXPECT_EQ(slurp(at("data.json")), write_save_text(held));
    fs::permissions(at("data.json.corrupt"), fs::perms::owner_read);
    EXPECT_EQ(slurp(at("data.json.corrupt")), write_save_text(older));
}

}  // namespace
