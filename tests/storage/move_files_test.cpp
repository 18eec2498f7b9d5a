// Files and keys that older versions kept in the data folder, moved to where they belong now.
#include "platform/storage/move_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/storage/prefs.h"
#include "platform/storage/setup_store.h"
#include "tests/storage/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each row sets up what the two folders hold, runs move_file twice, and compares the outcome, both
// folder listings and the surviving text.
TEST(MoveFile, EveryStartingPointEndsWithTheTextKept) {
    struct Case {
        const char* name;
        const char* old_text;  // in the old folder, or null
        const char* new_text;  // in the new folder, or null
        gh::MoveOutcome outcome;
        std::vector<std::string> old_after, new_after;
        const char* new_text_after;
    };
    const Case cases[] = {
        {"only in the old folder", "A", nullptr, gh::MoveOutcome::Moved, {}, {"f.json"}, "A"},
        // A move that stopped after its copy: finished now.
        {"copied but not removed", "A", "A", gh::MoveOutcome::AlreadyThere, {}, {"f.json"}, "A"},
        {"the player's own in the new folder",
         "A",
         "B",
         gh::MoveOutcome::KeptAside,
         {"f.json.unused"},
         {"f.json"},
         "B"},
        {"already moved", nullptr, "B", gh::MoveOutcome::NothingToMove, {}, {"f.json"}, "B"},
        {"never there", nullptr, nullptr, gh::MoveOutcome::NothingToMove, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        // A fresh folder for each row, so files left by one case cannot show up in the listings of
        // the next.
        TempDir tmp;
        fs::create_directories(tmp.path / "old");
        fs::create_directories(tmp.path / "new");
        if (c.old_text) spit(tmp.path / "old" / "f.json", c.old_text);
        if (c.new_text) spit(tmp.path / "new" / "f.json", c.new_text);
        gh::Storage from(tmp.path / "old"), to(tmp.path / "new");
        std::vector<std::string> lines;
        EXPECT_EQ(
            gh::move_file(from, to, "f.json", [&](std::string_view l) { lines.emplace_back(l); }),
            c.outcome)
            << c.name;
        // Compares the complete listing, so a leftover temporary file or a second copy fails the
        // test as well.
        EXPECT_EQ(list_dir(tmp.path / "old"), c.old_after) << c.name;
        EXPECT_EQ(list_dir(tmp.path / "new"), c.new_after) << c.name;
        if (c.new_text_after) {
            EXPECT_EQ(slurp(tmp.path / "new" / "f.json"), c.new_text_after) << c.name;
        }
        // Both texts must survive a conflict: "B" stays in use under its own name, and the old "A"
        // is still readable under the new one.
        if (c.outcome == gh::MoveOutcome::KeptAside) {
            EXPECT_EQ(slurp(tmp.path / "old" / "f.json.unused"), "A");
        }
        // A second run has nothing left to do and says nothing.
        lines.clear();
        // This holds for the conflict case too: its old file now has another name, so a second run
        // finds no f.json to move and does not raise the conflict again.
        EXPECT_EQ(
            gh::move_file(from, to, "f.json", [&](std::string_view l) { lines.emplace_back(l); }),
            gh::MoveOutcome::NothingToMove)
            << c.name;
        EXPECT_THAT(lines, IsEmpty()) << c.name;
    }
}

TEST(MoveFile, ANewFolderThatCannotBeMadeLeavesTheFileWhereItWas) {
    TempDir tmp;
    fs::create_directories(tmp.path / "old");
    spit(tmp.path / "old" / "f.json", "A");
    // A plain file takes the place of the parent folder, so creating a folder below it must fail,
    // whichever user runs the test.
    spit(tmp.path / "blocked", "a file where the folder should be");
    gh::Storage from(tmp.path / "old"), to(tmp.path / "blocked" / "grindhall");
    std::string said;
    EXPECT_EQ(gh::move_file(from, to, "f.json", [&](std::string_view l) { said += l; }),
              gh::MoveOutcome::Failed);
    EXPECT_EQ(slurp(tmp.path / "old" / "f.json"), "A");
    // The message is matched in two parts because the paths between them contain the temporary
    // folder, which is not known beforehand.
    EXPECT_THAT(said, HasSubstr("Could not move f.json to "));
    EXPECT_THAT(said, HasSubstr("; it stays in "));
}

TEST(MoveFile, OneFolderForAllMovesNothing) {
    TempDir tmp;
    spit(tmp.path / "f.json", "A");
    // Two spellings of the same folder. Comparing the paths as plain text would miss that, and the
    // file could be taken for a finished copy of itself and removed.
    gh::Storage a(tmp.path), b(tmp.path / ".");
    EXPECT_EQ(gh::move_file(a, b, "f.json", {}), gh::MoveOutcome::NothingToMove);
    EXPECT_EQ(slurp(tmp.path / "f.json"), "A");
}

TEST(MoveSetupKeys, TheWindowSizeLeavesThePreferencesAndNothingElseDoes) {
    TempDir tmp;
    fs::create_directories(tmp.path / "data");
    spit(tmp.path / "data" / "prefs.json",
         R"({"UPG_INCOME": 1.5, "WINDOW_HEIGHT": 700, "WINDOW_WIDTH": 1100, "_timer": "x"})");
    gh::Storage data(tmp.path / "data"), config(tmp.path / "config");
    {
        // The inner scope ends both stores before the files are read again, so the later checks
        // see what was written and not what was held in memory.
        gh::Prefs prefs(data);
        gh::SetupStore setup(config);
        EXPECT_TRUE(gh::move_setup_keys(prefs, setup, gh::setup_keys_once_in_prefs()));
        EXPECT_EQ(setup.get_int("WINDOW_WIDTH"), 1100);
        EXPECT_EQ(setup.get_int("WINDOW_HEIGHT"), 700);
        EXPECT_FALSE(prefs.has("WINDOW_WIDTH"));
    }
    // On disk, after a restart: each value in exactly one file.
    gh::Prefs prefs(data);
    gh::SetupStore setup(config);
    // UPG_INCOME and _timer are not setup keys, so they must stay behind with their values
    // unchanged.
    EXPECT_EQ(prefs.all(), nlohmann::json::parse(R"({"UPG_INCOME": 1.5, "_timer": "x"})"));
    EXPECT_EQ(setup.all(),
              nlohmann::json::parse(R"({"WINDOW_HEIGHT": 700, "WINDOW_WIDTH": 1100})"));
    // A repeated move with nothing left to do counts as success, and the exact text below shows
    // that the preferences file keeps its layout.
    EXPECT_TRUE(gh::move_setup_keys(prefs, setup, gh::setup_keys_once_in_prefs()));
    EXPECT_EQ(slurp(tmp.path / "data" / "prefs.json"),
              "{\n    \"UPG_INCOME\": 1.5,\n    \"_timer\": \"x\"\n}\n");
}

TEST(MoveSetupKeys, AFailureAtAnyStepKeepsEveryValue) {
    TempDir tmp;
    fs::create_directories(tmp.path / "data");
    spit(tmp.path / "data" / "prefs.json", R"({"WINDOW_HEIGHT": 700, "WINDOW_WIDTH": 1100})");
    spit(tmp.path / "blocked", "");
    gh::Storage data(tmp.path / "data");
    {
        // The setup cannot be written: the keys stay in the preferences, and this run still
        // has them in its setup.
        gh::Storage config(tmp.path / "blocked" / "grindhall");
        gh::Prefs prefs(data);
        std::string said;
        gh::SetupStore setup(config, [&](std::string_view l) { said += l; });
        // The setup has to be written before the keys leave the preferences. In the opposite
        // order, this failure would lose the window size from both files.
        EXPECT_FALSE(gh::move_setup_keys(prefs, setup, gh::setup_keys_once_in_prefs()));
        EXPECT_EQ(setup.get_int("WINDOW_WIDTH"), 1100);
        EXPECT_EQ(prefs.get_int("WINDOW_WIDTH"), 1100);
        EXPECT_THAT(said, HasSubstr("Could not save the window and sound setup: "));
    }
    // Read straight from disk: the failed move must not have rewritten the preferences without the
    // keys.
    EXPECT_THAT(slurp(tmp.path / "data" / "prefs.json"), HasSubstr("1100"));
    // Stopped after the setup was written but before the preferences were: both hold the value.
    // The setup's value wins (it may have changed since) and the preferences let theirs go.
    gh::Storage config(tmp.path / "config");
    fs::create_directories(tmp.path / "config");
    // Only the width is in both files, 1300 here against 1100 in the preferences. The height
    // exists in the preferences alone, so one call covers both the conflict and the plain move.
    spit(tmp.path / "config" / "setup.json", R"({"WINDOW_WIDTH": 1300})");
    gh::Prefs prefs(data);
    gh::SetupStore setup(config);
    EXPECT_TRUE(gh::move_setup_keys(prefs, setup, gh::setup_keys_once_in_prefs()));
    EXPECT_EQ(setup.get_int("WINDOW_WIDTH"), 1300);
    EXPECT_EQ(setup.get_int("WINDOW_HEIGHT"), 700);
    // The width must go although its value was not taken over, or the next start would meet the
    // same conflict again.
    EXPECT_THAT(prefs.all(), IsEmpty());
}

TEST(SetupStore, ABrokenFileIsKeptAsideAndTheSetupStartsEmpty) {
    TempDir tmp;
    // The array is never closed, so the text cannot be parsed as JSON.
    spit(tmp.path / "setup.json", "[1, 2");
    gh::Storage config(tmp.path);
    std::string said;
    gh::SetupStore setup(config, [&](std::string_view l) { said += l; });
    EXPECT_THAT(setup.all(), IsEmpty());
    // The broken file is renamed, not copied: it is the only entry, and no new setup.json exists
    // until a value is set.
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("setup.json.corrupt"));
    EXPECT_EQ(slurp(tmp.path / "setup.json.corrupt"), "[1, 2");
    EXPECT_THAT(said, HasSubstr("kept it as setup.json.corrupt and started from the defaults."));
    EXPECT_TRUE(setup.set_float("MASTER_VOLUME", 0.1f));
    // A second store reads the value back from disk. The exact comparison needs the float to
    // survive being written as text and parsed again.
    EXPECT_EQ(gh::SetupStore(config).get_float("MASTER_VOLUME"), 0.1f);
}

}  // namespace
