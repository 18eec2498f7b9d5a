#include "platform/storage/file_group.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/storage/prefs.h"
#include "tests/storage/file_size_limit.h"
#include "tests/storage/temp_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class FileGroupTest : public ::testing::Test {
  protected:
    std::string at(const char* name) const { return slurp(tmp.path / name); }

    TempDir tmp;
    gh::Storage storage{tmp.path};
    std::vector<std::string> log, told;
    gh::FileGroup files{[this](std::string_view line) { log.emplace_back(line); }};
    const std::string small_old = "small, old", small_new = "small, new";
    const std::string big_old = std::string(4000, 'o'), big_new = std::string(4000, 'n');
};

// On a disk with room for the small file and not the big one, neither changes: one change of
// both (a hold), or the small one written after the big one failed. When there is room again the
// next write lands both.
TEST_F(FileGroupTest, ANearlyFullDiskLeavesBothOldThenTheNextWriteLandsBoth) {
    files.set_on_failure([this](const std::string& error) { told.push_back(error); });
    ASSERT_TRUE(files.write(storage, "small", small_old));
    ASSERT_TRUE(files.write(storage, "big", big_old));
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "one after the other");
        {
            FileSizeLimit nearly_full(1000);
            std::string error;
            if (held) {
                gh::FileGroup::Hold one_change(files);
                EXPECT_TRUE(files.write(storage, "small", small_new));
                EXPECT_TRUE(files.write(storage, "big", big_new));
                EXPECT_EQ(at("small"), small_old);  // nothing before the hold ends
            } else {
                EXPECT_FALSE(files.write(storage, "big", big_new, &error));
                EXPECT_FALSE(files.write(storage, "small", small_new, &error));
                EXPECT_THAT(error, HasSubstr("File too large"));
            }
            EXPECT_EQ(at("small"), small_old);
            EXPECT_EQ(at("big"), big_old);
            EXPECT_EQ(files.pending(), 2u);
            EXPECT_THAT(list_dir(tmp.path), ElementsAre("big", "small"));  // no temp file left
        }
        EXPECT_TRUE(files.write(storage, "small", small_new));
        EXPECT_EQ(at("small"), small_new);
        EXPECT_EQ(at("big"), big_new);
        EXPECT_EQ(files.pending(), 0u);
        ASSERT_TRUE(files.write(storage, "small", small_old));
        ASSERT_TRUE(files.write(storage, "big", big_old));
    }
    // Only the hold's end had nobody else to answer for it.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told[0], HasSubstr("File too large"));
    EXPECT_THAT(log, ElementsAre(HasSubstr("Unable to save the change, cannot write")));
}

TEST_F(FileGroupTest, HoldsNestAndOnlyTheLastOneWrites) {
    {
        gh::FileGroup::Hold outer(files);
        {
            gh::FileGroup::Hold inner(files);
            files.write(storage, "a", "1");
        }
        EXPECT_FALSE(std::filesystem::exists(tmp.path / "a"));
        files.write(storage, "a", "2");
    }
    EXPECT_EQ(at("a"), "2");
    { gh::FileGroup::Hold nothing_set(files); }
    EXPECT_THAT(log, ::testing::IsEmpty());
}

// A preference that cannot be written is told like a save that cannot.
TEST_F(FileGroupTest, APreferenceThatCannotBeWrittenIsTold) {
    auto group = std::make_shared<gh::FileGroup>();
    group->set_on_failure([this](const std::string& error) { told.push_back(error); });
    gh::Prefs prefs(storage, {}, group);
    {
        FileSizeLimit full(4);
        EXPECT_FALSE(prefs.set_int("CURRENT_DISPLAY_LVL", 3));
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(tmp.path / "prefs.json"));
    EXPECT_TRUE(prefs.set_int("RATE_CLICK", 1));
    EXPECT_EQ(gh::Prefs(storage).get_int("CURRENT_DISPLAY_LVL"), 3);
}

}  // namespace
