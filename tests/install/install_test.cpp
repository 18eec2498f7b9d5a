// `cmake --install` into a staging folder, the files it gives, their validators, the Debian
// package and lintian, and the installed program playing with only the installed assets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed afterwards.
struct Scratch {
    // Not to be copied: each copy's destructor would remove the same folder.
    fs::path path;
    Scratch() {
        std::random_device rd;
        // A random number in the name keeps test processes that run side by side out of each
        // other's folders.
        path = fs::temp_directory_path() / ("grindhall-install-" + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        // The overload with an error code does not throw for a file it cannot remove; an exception
        // leaving a destructor would end the whole test program.
        fs::remove_all(path, ec);
    }
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so callers check
// the size before they index into it.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The build's installation, staged under `stage` for the prefix /usr.
void stage_install(const fs::path& stage) {
    // DESTDIR goes in front of the prefix, so files meant for /usr land in stage/usr and the
    // system's own /usr is not touched.
    const Outcome o = run_process({CMAKE_BIN, "--install", BUILD_DIR, "--prefix", "/usr"},
                                  {{"DESTDIR=" + stage.string()}, {}});
    // A failed ASSERT leaves only this function, not the test that called it. That is why the
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(o.code, 0) << o.out;
}

// A std::string, so that the file names below can be joined to it with +.
const std::string kApp = APP_ID;

}  // namespace

TEST(Install, StagesTheProgramAssetsDesktopEntryIconsMetainfoAndManPage) {
    Scratch s;
    ASSERT_NO_FATAL_FAILURE(stage_install(s.path));
    const fs::path usr = s.path / "usr";
    std::vector<std::string> files = {
        std::string(INSTALL_BINDIR) + "/grindhall",
        "share/grindhall/content.json",
        "share/grindhall/sounds/click.wav",
        "share/applications/" + kApp + ".desktop",
        "share/metainfo/" + kApp + ".metainfo.xml",
        "share/man/man6/grindhall.6.gz",
        "share/doc/grindhall/copyright",
        "share/doc/grindhall/changelog.gz",
    };
    // Each size gives one path, such as share/icons/hicolor/16x16/apps/ and the application's id
    // with .png.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                        "/apps/" + kApp + ".png");
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(fs::is_regular_file(usr / f));
    }
    // The program can run; the fonts come from the system, not from a copy of ours.
    EXPECT_NE(fs::status(usr / INSTALL_BINDIR / "grindhall").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_FALSE(fs::exists(usr / "share/grindhall/fonts"));
    // Each icon is a PNG of its size (the width and height of its header).
    for (int size : {16, 512}) {
        // The smallest and the largest of the sizes listed above are opened.
        const std::string png = read(usr / ("share/icons/hicolor/" + std::to_string(size) + "x" +
                                            std::to_string(size) + "/apps/" + kApp + ".png"));
        // The signature takes 8 bytes, the first chunk's length and type 8 more, then come width
        // at 16 and height at 20, so the reads below need 24 bytes.
        ASSERT_GT(png.size(), 24u);
        // From the second byte on, as the signature's first byte is not a letter.
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // PNG stores numbers with the high byte first: 0, 0, 2, 0 is 2 << 8 = 512. The cast to
        // uint8_t comes first because char may be signed, and a byte of 128 or more would then
        // spread its sign over the higher bits.
        auto be32 = [&](size_t at) {
            return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                   (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
        };
        EXPECT_EQ(be32(16), uint32_t(size));
        EXPECT_EQ(be32(20), uint32_t(size));
    }

    const Outcome desktop =
        run_process({"desktop-file-validate", (usr / "share/applications" / (kApp + ".desktop"))});
    EXPECT_EQ(desktop.code, 0) << desktop.out;
    // Warnings can be printed with an exit code of 0, so the output has to be empty too.
    EXPECT_EQ(desktop.out, "");
    // --no-net keeps the result from depending on a network connection.
    const Outcome meta = run_process({"appstreamcli", "validate", "--no-net",
                                      (usr / "share/metainfo" / (kApp + ".metainfo.xml"))});
    EXPECT_EQ(meta.code, 0) << meta.out;
}

TEST(Install, TheManPageDescribesEveryOptionOfTheHelp) {
    Scratch s;
    ASSERT_NO_FATAL_FAILURE(stage_install(s.path));
    const Outcome man =
        run_process({"gzip", "-dc", (s.path / "usr/share/man/man6/grindhall.6.gz").string()});
    ASSERT_EQ(man.code, 0) << man.out;
    std::string text;
    // Turns "\-\-help" into "--help": at each "\-" the backslash is skipped and the minus is
    // added. At the last character compare sees just one, which cannot match, so i stays in range.
    for (size_t i = 0; i < man.out.size(); ++i) {
        if (man.out.compare(i, 2, "\\-") == 0) ++i;  // roff's minus
        text += man.out[i];
    }
    EXPECT_NE(text.find(".TH GRINDHALL 6"), std::string::npos);
    const Outcome help = run_process({GRINDHALL_BIN, "--help"});
    ASSERT_EQ(help.code, 0) << help.out;
    std::set<std::string> options;
    std::istringstream words(help.out);
    for (std::string w; words >> w;) {
        // Keeps the words that start like an option. One such as "-h,--help" is split at the comma
        // into two names, and the set drops repeats.
        if (w.rfind("--", 0) != 0 && w.rfind("-h,", 0) != 0) continue;
        std::istringstream names(w);
        for (std::string n; std::getline(names, n, ',');)
            if (n.rfind("-", 0) == 0) options.insert(n);
    }
    // Without a lower bound, a help text that gave no options would let the loop below pass
    // without checking anything.
    EXPECT_GE(options.size(), 14u) << help.out;
    for (const std::string& o : options)
        EXPECT_NE(text.find(o), std::string::npos) << o << " is not in the man page";
}

TEST(Install, TheInstalledProgramPlaysWithOnlyItsInstalledAssets) {
    Scratch s;
    ASSERT_NO_FATAL_FAILURE(stage_install(s.path / "stage"));
    // Moved away from the build folder, the program has only the installed tree to read.
    const fs::path root = s.path / "elsewhere";
    fs::copy(s.path / "stage", root, fs::copy_options::recursive);
    // With the stage gone, a path into it that was fixed at install time would lead nowhere.
    fs::remove_all(s.path / "stage");
    const std::string program = (root / "usr" / INSTALL_BINDIR / "grindhall").string();
    // A folder of assets named in the caller's environment would defeat the test, and the run has
    // to do without a display.
    const ProcessEnv env{{}, {"GRINDHALL_ASSETS", "DISPLAY", "WAYLAND_DISPLAY"}};
    const fs::path data = s.path / "data";
    const Outcome play =
        run_process({program, "--headless", "--data-dir", data.string(), "--frames", "120"}, env);
    EXPECT_EQ(play.code, 0) << play.out;
    EXPECT_TRUE(fs::exists(data / "data.json")) << play.out;

    // And it is that tree it reads: a broken content file there stops it, by that file's name.
    const fs::path content = root / "usr/share/grindhall/content.json";
    // The stream is a temporary, closed at the end of this statement, so the broken text is on
    // disk before the program starts.
    std::ofstream(content, std::ios::binary | std::ios::trunc) << "{ broken";
    // A data folder of its own, so nothing saved by the first run plays a part.
    const Outcome broken = run_process(
        {program, "--headless", "--data-dir", (s.path / "data2").string(), "--frames", "1"}, env);
    EXPECT_EQ(broken.code, 1) << broken.out;
    EXPECT_NE(broken.out.find(content.string()), std::string::npos) << broken.out;
}

TEST(Install, CPackMakesADebianPackageThatLintianPasses) {
    Scratch s;
    // -B puts the package into the scratch folder instead of the build folder. stage_install is
    // not needed, as CPack runs the install rules itself.
    const Outcome pack =
        run_process({CPACK_BIN, "-G", "DEB", "--config",
                     std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B", s.path.string()});
    ASSERT_EQ(pack.code, 0) << pack.out;
    fs::path deb;
    // Looks at the top level of the folder only; deb stays empty if no package is there, and the
    // next check stops the test.
    for (const auto& e : fs::directory_iterator(s.path))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << pack.out;

    const Outcome depends = run_process({"dpkg-deb", "--field", deb.string(), "Depends"});
    ASSERT_EQ(depends.code, 0) << depends.out;
    // The fonts, and the libraries dpkg-shlibdeps found the program linked against.
    for (const char* dep : {"fonts-dejavu-core", "libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libc6"})
        EXPECT_NE(depends.out.find(dep), std::string::npos) << dep << " in " << depends.out;
    const Outcome section = run_process({"dpkg-deb", "--field", deb.string(), "Section"});
    // Asked for a single field, dpkg-deb prints its value without the name.
    EXPECT_EQ(section.out, "games\n");

    // Only errors make lintian fail here; warnings pass. The search for "E: " below checks the
    // printed tags as well as the exit code.
    const Outcome lint = run_process({"lintian", "--fail-on", "error", deb.string()});
    EXPECT_EQ(lint.code, 0) << lint.out;
    EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
}
