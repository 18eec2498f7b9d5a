/*
 * Tests gh::Storage, the file layer that reads, replaces, copies and removes plain-named files in
 * one folder, and the helpers that choose default folders and turn floats into short decimals. The
 * storage tests work in a temporary folder and often list it afterwards, so that a stray temporary
 * file shows up. The folder tests change environment variables through EnvVar, which puts the old
 * value back at the end of its scope, so one case does not leak into the next.
 */
#include "platform/storage/storage.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/storage/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Sets or unsets an environment variable for one scope.
class EnvVar {
  public:
    // A null value means unset, which differs from an empty string. The old value is copied
    // because the setenv below may invalidate what getenv returned, while the name is kept as a
    // bare pointer and must outlive the object.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvVar() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// An unset, an empty and a relative XDG_DATA_HOME all lead to the same place under HOME.
TEST(DefaultDataDir, FollowsXdgRules) {
    struct Case {
        const char* xdg;
        const char* expected;
    };
    const Case cases[] = {
        {"/xdg/data", "/xdg/data/grindhall"},
        {nullptr, "/home/player/.local/share/grindhall"},
        {"", "/home/player/.local/share/grindhall"},
        {"relative/data", "/home/player/.local/share/grindhall"},  // XDG says: ignore relative
    };
    EnvVar home("HOME", "/home/player");
    for (const Case& c : cases) {
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(gh::default_data_dir(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(Storage, WriteCreatesTheFolderAndReplacesContentWithoutLeavingTemps) {
    TempDir tmp;
    // Neither a nor b exists yet, so the first write has to create both levels.
    gh::Storage storage(tmp.path / "a" / "b");
    std::string err;
    ASSERT_TRUE(storage.write_atomic("data.json", "first", &err)) << err;
    ASSERT_TRUE(storage.write_atomic("data.json", "second, longer", &err)) << err;
    // Shorter than the text before it, so a write that did not truncate or replace the file would
    // leave a tail behind.
    ASSERT_TRUE(storage.write_atomic("data.json", "3", &err)) << err;
    EXPECT_EQ(storage.read("data.json"), "3");
    EXPECT_THAT(list_dir(storage.dir()), ElementsAre("data.json"));
    // A file made with mkstemp starts out readable by its owner alone, so a write that goes
    // through such a temporary has to widen the mode.
    EXPECT_EQ(fs::status(storage.path_of("data.json")).permissions() & fs::perms::others_read,
              fs::perms::others_read);
}

TEST(Storage, ReadOfAMissingFileSaysSo) {
    TempDir tmp;
    gh::Storage storage(tmp.path);
    std::string err;
    EXPECT_FALSE(storage.exists("none.json"));
    EXPECT_EQ(storage.read("none.json", &err), std::nullopt);
    EXPECT_THAT(err, HasSubstr("does not exist"));
}

// An empty file reads as an empty string, while a missing one gives nullopt; callers can tell the
// two apart.
TEST(Storage, EmptyTextIsAFileToo) {
    TempDir tmp;
    gh::Storage storage(tmp.path);
    ASSERT_TRUE(storage.write_atomic("empty", ""));
    EXPECT_TRUE(storage.exists("empty"));
    EXPECT_EQ(storage.read("empty"), "");
}

TEST(Storage, WriteIntoAReadOnlyFolderFailsAndKeepsTheOldFile) {
    TempDir tmp;
    gh::Storage storage(tmp.path);
    ASSERT_TRUE(storage.write_atomic("data.json", "old"));
    // Root ignores permission bits, so the write has to be tried without that privilege for the
    // read-only folder to matter. The callback returns the error text, or a marker that fails the
    // checks below if the write went through.
    const std::string err = unprivileged(tmp.path, [&] {
        fs::permissions(tmp.path, fs::perms::owner_read | fs::perms::owner_exec);
        std::string e;
        const bool wrote = storage.write_atomic("data.json", "new", &e);
        // Write access has to come back before the test ends, or the temporary folder could not be
        // emptied.
        fs::permissions(tmp.path, fs::perms::owner_all);
        return wrote ? std::string("(written)") : e;
    });
    EXPECT_THAT(err, HasSubstr("data.json"));
    // Leaves out the first letter, so both Permission and permission match.
    EXPECT_THAT(err, HasSubstr("ermission"));
    EXPECT_EQ(storage.read("data.json"), "old");
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("data.json"));
}

TEST(Storage, SizeOfAFile) {
    TempDir tmp;
    gh::Storage storage(tmp.path);
    ASSERT_TRUE(storage.write_atomic("a", "12345"));
    EXPECT_EQ(storage.file_size("a"), 5u);
    EXPECT_EQ(storage.file_size("missing"), std::nullopt);
    // A folder exists but has no file size, so it gives nullopt like a missing name.
    fs::create_directory(tmp.path / "folder");
    EXPECT_EQ(storage.file_size("folder"), std::nullopt);
}

TEST(Storage, FolderThatCannotBeMadeIsReported) {
    TempDir tmp;
    spit(tmp.path / "blocker", "a file where the folder should go");
    gh::Storage storage(tmp.path / "blocker" / "grindhall");
    std::string err;
    EXPECT_FALSE(storage.ensure_dir(&err));
    EXPECT_THAT(err, HasSubstr("cannot create the data folder"));
    // Without this the message from ensure_dir would satisfy the next check as well.
    err.clear();
    EXPECT_FALSE(storage.write_atomic("data.json", "x", &err));
    EXPECT_THAT(err, HasSubstr("cannot create the data folder"));
}

TEST(Storage, NamesMustBePlainFileNames) {
    TempDir tmp;
    // The store sits one level down, so a write that followed ../escape would land in tmp.path,
    // where the last check looks for it.
    gh::Storage storage(tmp.path / "inner");
    for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
        std::string err;
        EXPECT_FALSE(storage.write_atomic(name, "x", &err)) << name;
        EXPECT_THAT(err, HasSubstr("not a plain file name")) << name;
    }
    EXPECT_FALSE(fs::exists(tmp.path / "escape"));
}

TEST(Storage, CopyRenameRemove) {
    TempDir tmp;
    gh::Storage storage(tmp.path);
    ASSERT_TRUE(storage.write_atomic("a", "alpha"));
    ASSERT_TRUE(storage.write_atomic("b", "beta"));

    ASSERT_TRUE(storage.copy("a", "b"));  // replaces
    EXPECT_EQ(storage.read("a"), "alpha");
    EXPECT_EQ(storage.read("b"), "alpha");

    ASSERT_TRUE(storage.rename("a", "c"));
    EXPECT_FALSE(storage.exists("a"));
    EXPECT_EQ(storage.read("c"), "alpha");

    std::string err;
    EXPECT_FALSE(storage.copy("missing", "d", &err));
    EXPECT_THAT(err, HasSubstr("does not exist"));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(storage.exists("d"));
    EXPECT_FALSE(storage.rename("missing", "d", &err));

    EXPECT_TRUE(storage.remove("c"));
    EXPECT_TRUE(storage.remove("c"));  // already gone is fine
    EXPECT_THAT(list_dir(tmp.path), ElementsAre("b"));
}

// A leftover is the exact name, then .tmp. and six characters. The file for prefs.json belongs to
// another name, and notours has seven characters, so both stay and the count is 2.
TEST(Storage, LeftoverTempsOfOneNameAreRemoved) {
    TempDir tmp;
    gh::Storage storage(tmp.path);
    spit(tmp.path / "data.json", "good");
    spit(tmp.path / "data.json.tmp.Ab12Cd", "torn");
    spit(tmp.path / "data.json.tmp.Zz99Yy", "torn");
    spit(tmp.path / "prefs.json.tmp.Ab12Cd", "someone else's");
    spit(tmp.path / "data.json.tmp.notours", "wrong shape");
    EXPECT_EQ(storage.remove_leftover_temps("data.json"), 2);
    EXPECT_THAT(list_dir(tmp.path),
                ElementsAre("data.json", "data.json.tmp.notours", "prefs.json.tmp.Ab12Cd"));
}

TEST(FloatAsDecimal, KeepsTheShortestDecimal) {
    EXPECT_EQ(gh::float_as_decimal(0.1f), 0.1);
    EXPECT_EQ(gh::float_as_decimal(1.0f), 1.0);
    EXPECT_EQ(gh::float_as_decimal(-2.75f), -2.75);
    EXPECT_EQ(static_cast<float>(gh::float_as_decimal(3.14159274f)), 3.14159274f);
    // The short decimal of the largest float, 3.4028235e38, lies slightly above that float, so a
    // plain comparison with the maximum would wrongly refuse it.
    EXPECT_TRUE(gh::fits_float(gh::float_as_decimal(std::numeric_limits<float>::max())));
    EXPECT_FALSE(gh::fits_float(1e39));
}

}  // namespace

namespace {

TEST(DefaultFolders, EachFollowsItsOwnXdgVariable) {
    // A pointer to member lets one loop check all four folders, each row pairing a variable with
    // the folder it controls.
    struct Case {
        const char* variable;
        fs::path gh::Folders::*folder;
        const char* fallback;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", &gh::Folders::config, "/home/player/.config/grindhall"},
        {"XDG_DATA_HOME", &gh::Folders::data, "/home/player/.local/share/grindhall"},
        {"XDG_STATE_HOME", &gh::Folders::state, "/home/player/.local/state/grindhall"},
        {"XDG_CACHE_HOME", &gh::Folders::cache, "/home/player/.cache/grindhall"},
    };
    EnvVar home("HOME", "/home/player");
    for (const Case& c : cases) {
        // The cast gives the null pointer a type; without it the list could not be deduced as
        // const char*.
        for (const char* value : {(const char*)nullptr, "", "relative/base"}) {
            EnvVar var(c.variable, value);
            EXPECT_EQ(gh::default_folders().*c.folder, fs::path(c.fallback))
                << c.variable << "=" << (value ? value : "(unset)");
        }
        EnvVar var(c.variable, "/base");
        const gh::Folders f = gh::default_folders();
        EXPECT_EQ(f.*c.folder, fs::path("/base/grindhall")) << c.variable;
        // The others do not follow it.
        int following = 0;
        // Each match adds 1, so a total of 1 means that the variable moved its own folder and no
        // other.
        for (auto member :
             {&gh::Folders::config, &gh::Folders::data, &gh::Folders::state, &gh::Folders::cache})
            following += f.*member == fs::path("/base/grindhall");
        EXPECT_EQ(following, 1) << c.variable;
    }
    EXPECT_FALSE(gh::default_folders().one_folder());
    EXPECT_TRUE(gh::Folders::in_one("/d").one_folder());
}

}  // namespace

namespace {

TEST(PicturesDir, FromTheEnvironmentThenUserDirsElseTheFallback) {
    TempDir tmp;
    EnvVar home("HOME", "/home/player");
    // Points the lookup of user-dirs.dirs at the temporary folder, so the real file of whoever
    // runs the tests has no influence.
    EnvVar config("XDG_CONFIG_HOME", tmp.path.c_str());
    struct Case {
        const char* env;
        const char* user_dirs;  // null: no file
        const char* expected;
    };
    // The environment wins over the file, and a relative path in either is passed over. A folder
    // that was found gets Grindhall appended, while the fallback comes back exactly as given.
    const Case cases[] = {
        {"/pics", "XDG_PICTURES_DIR=\"/elsewhere\"\n", "/pics/Grindhall"},
        {nullptr, "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "/home/player/Bilder/Grindhall"},
        {nullptr, "XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots/Grindhall"},
        {"relative", "XDG_PICTURES_DIR=\"relative/too\"\n", "/fallback"},
        {nullptr, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/fallback"},
        {nullptr, nullptr, "/fallback"},
    };
    for (const Case& c : cases) {
        EnvVar env("XDG_PICTURES_DIR", c.env);
        // Clears the file of the previous case; removing one that is not there is no error.
        fs::remove(tmp.path / "user-dirs.dirs");
        if (c.user_dirs) spit(tmp.path / "user-dirs.dirs", c.user_dirs);
        EXPECT_EQ(gh::pictures_dir("/fallback"), fs::path(c.expected))
            << (c.user_dirs ? c.user_dirs : "(no file)");
    }
}

}  // namespace
