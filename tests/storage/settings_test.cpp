/*
 * Checks how gh::read_settings lays the members of a JSON settings file over the defaults its
 * caller passes in. Each test writes the file or leaves it out, reads it once per text and looks
 * at both the resulting values and the problems string, which stays empty when there is nothing to
 * report.
 */
#include "platform/storage/settings.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/storage/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The values are matched by position: time_url, store_url, app_id, product_name, company_name.
gh::Settings defaults() {
    return {"http://time.example/now", "https://store.example", "com.example.game", "Game",
            "Maker"};
}

class SettingsTest : public ::testing::Test {
  protected:
    void write(const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // anything reads it.
        std::ofstream(tmp.path / gh::kSettingsFile, std::ios::binary) << text;
    }
    TempDir tmp;
    gh::Storage storage{tmp.path};
    std::string problems;
};

TEST_F(SettingsTest, MissingFileKeepsTheDefaultsSilently) {
    const auto s = gh::read_settings(storage, defaults(), &problems);
    EXPECT_EQ(s.time_url, "http://time.example/now");
    EXPECT_EQ(s.company_name, "Maker");
    EXPECT_THAT(problems, IsEmpty());
}

// A member with an unknown name, here extra, is no problem and is not reported.
TEST_F(SettingsTest, MembersOverrideTheirDefaultsOnly) {
    write(R"({"time_url": "http://127.0.0.1:9/t", "app_id": "org.grindhall", "extra": 1})");
    const auto s = gh::read_settings(storage, defaults(), &problems);
    EXPECT_EQ(s.time_url, "http://127.0.0.1:9/t");
    EXPECT_EQ(s.app_id, "org.grindhall");
    EXPECT_EQ(s.store_url, "https://store.example");
    EXPECT_EQ(s.product_name, "Game");
    EXPECT_THAT(problems, IsEmpty());
}

// Whatever is wrong with the file, the game goes on with the defaults (member by member where
// the file is an object) and says what it ignored; the file itself is left as the player wrote it.
TEST_F(SettingsTest, BadFilesKeepTheDefaultsAndSayWhy) {
    // The last text is valid JSON after 70000 spaces, so its size alone gets it refused.
    const struct {
        std::string text;
        std::string problem;
        std::string store_url;
    } cases[] = {
        {"{not json", "not a JSON object", "https://store.example"},
        {"[1, 2]", "not a JSON object", "https://store.example"},
        {R"({"store_url": 5, "product_name": "P"})", "\"store_url\" is not a text",
         "https://store.example"},
        {std::string(70000, ' ') + "{}", "too large", "https://store.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        write(c.text);
        // Cleared so that a message from the previous case cannot satisfy this one.
        problems.clear();
        const auto s = gh::read_settings(storage, defaults(), &problems);
        EXPECT_EQ(s.store_url, c.store_url);
        EXPECT_EQ(s.time_url, "http://time.example/now");
        EXPECT_THAT(problems, HasSubstr(c.problem));
        EXPECT_EQ(slurp(tmp.path / gh::kSettingsFile), c.text);
    }
}

}  // namespace
