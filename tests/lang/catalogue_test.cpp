// Every text the game can show has its entry in every language's catalogue; the language follows
// the system unless the settings choose one, is stored at once and is there after a restart; and
// the numbers in shown texts and the save keep the game's own form under any locale.
//
// A failure of EveryShownTextHasItsEntryInEveryCatalogue lists the missing entries as lines to
// paste into assets/lang/<code>.txt (run `build/tests/lang/test_lang --gtest_filter='*Entry*'`).
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "game/controller/wire.h"
#include "platform/device/toast.h"
#include "platform/render/draw_list.h"
#include "platform/storage/setup_store.h"
#include "platform/ui/texts.h"
#include "scenes/content.h"
#include "tests/game/harness.h"
#include "tests/lang/walk.h"

namespace fs = std::filesystem;
using json = nlohmann::json;
namespace wire = controller_wire;

namespace {

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

gh::Catalogue catalogue(const std::string& code) {
    std::string error;
    const fs::path file = assets_dir() / "lang" / (code + ".txt");
    auto c = gh::parse_catalogue(read_text(file), &error);
    if (!c) ADD_FAILURE() << file << ": " << error;
    return c ? *c : gh::Catalogue{};
}

// The player texts written in the code: the constants the features keep in their wire.h named
// for a toast, a text, a title, a caption, a message or a prefix (the start of a text the game
// completes), but not a key or a log line; and every toast shown with a text written where it
// is shown (one followed by `+` is a prefix).
struct WireTexts {
    std::set<std::string> whole;
    std::set<std::string> prefixes;
};

WireTexts wire_texts() {
    WireTexts out;
    const std::regex constant(
        R"(constexpr\s+const\s+char\s*\*\s*(?:const\s+)?(k\w+)\s*(\[\d*\])?\s*=([^;]*);)");
    const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    const std::regex player(R"(Toast|Text|Title|Caption|Message|Prefix)");
    const std::regex not_player(R"(Key|Log|Suffix|Name)");
    for (const auto& e : fs::recursive_directory_iterator(fs::path(GH_SOURCE_DIR) / "game")) {
        if (e.path().filename() != "wire.h") continue;
        const std::string text = read_text(e.path());
        for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m) {
            const std::string name = (*m)[1];
            if (!std::regex_search(name, player) || std::regex_search(name, not_player)) continue;
            const std::string value = (*m)[3];
            for (std::sregex_iterator l(value.begin(), value.end(), literal); l != end; ++l) {
                std::string s = (*l)[1];
                s = std::regex_replace(s, std::regex(R"(\\(.))"), "$1");
                (name.find("Prefix") != std::string::npos ? out.prefixes : out.whole).insert(s);
            }
        }
    }
    const std::regex toast(R"re(Toast::of\([^)]*\)\s*\.show\(\s*"((?:[^"\\]|\\.)*)"\s*(\+?))re");
    for (const char* folder : {"game", "app", "scenes"})
        for (const auto& e : fs::recursive_directory_iterator(fs::path(GH_SOURCE_DIR) / folder)) {
            if (e.path().extension() != ".cpp") continue;
            const std::string text = read_text(e.path());
            for (std::sregex_iterator m(text.begin(), text.end(), toast), end; m != end; ++m)
                ((*m)[2].length() ? out.prefixes : out.whole).insert((*m)[1]);
        }
    return out;
}

std::set<std::string> label_texts(Game& g) {
    std::set<std::string> out;
    for (const gh::Label* l : g.scene().all<gh::Label>())
        if (!l->text.empty()) out.insert(l->text);
    if (const auto* toast = g.engine().service<gh::Toast>(); toast && !toast->text().empty())
        out.insert(toast->text());
    return out;
}

// Every label's text, hidden ones too, at each step of the walk through the panels, and the
// names of every object.
std::set<std::string> scene_texts() {
    TempDir dir;
    Game g(dir.path(), 3);
    std::set<std::string> out;
    walk_panels(g, [&] {
        const auto now = label_texts(g);
        out.insert(now.begin(), now.end());
    });
    for (const auto& o : g.record().data.objectSpec)
        out.insert(o.objName);
    // The loading scene, as a start with it shows it.
    TempDir loading_dir;
    AppOptions o;
    o.data_dir = loading_dir.path();
    o.loading_scene = true;
    GameApp app(o);
    for (int i = 0; i < 3; ++i, app.frames(1))
        for (const gh::Label* l : app.engine().scene()->all<gh::Label>())
            if (!l->text.empty()) out.insert(l->text);
    return out;
}

// A text's placeholders: numbers by index, and how many word holes.
std::multiset<std::string> holes(const std::string& s) {
    std::multiset<std::string> out;
    const std::regex hole(R"(\{(\d+|w|x)\})");
    for (std::sregex_iterator m(s.begin(), s.end(), hole), end; m != end; ++m)
        out.insert((*m)[0]);
    return out;
}

}  // namespace

TEST(Catalogues, EveryShownTextHasItsEntryInEveryCatalogue) {
    std::set<std::string> texts = scene_texts();
    const WireTexts from_wire = wire_texts();
    ASSERT_FALSE(from_wire.whole.empty());
    ASSERT_TRUE(from_wire.prefixes.count(wire::kLanguageCaptionPrefix));
    texts.insert(from_wire.whole.begin(), from_wire.whole.end());
    for (const auto& lang : gh::Texts::languages())
        texts.insert(wire::kLanguageCaptionPrefix + std::string(lang.name));
    // Texts the walk must have seen, or it walked past the panels without opening them.
    for (const char* seen : {"Settings", "Quit", "Level 2", "Language: English", "Grindhall",
                             "Could not save the screenshot"})
        EXPECT_TRUE(texts.count(seen)) << seen;
    EXPECT_TRUE(from_wire.prefixes.count("Screenshot saved in "));

    for (const auto& lang : gh::Texts::languages()) {
        SCOPED_TRACE(lang.code);
        const gh::Catalogue entries = catalogue(lang.code);
        gh::Texts t;
        t.add(lang.code, entries);
        t.use(lang.code);
        for (const std::string& text : texts)
            t.shown(text);
        std::set<std::string> missing;
        if (auto m = t.missing(); m.count(lang.code)) missing = m.at(lang.code);
        for (const std::string& prefix : from_wire.prefixes)
            if (!entries.count(prefix + "{0}") && !entries.count(prefix + "{w}") &&
                !entries.count(prefix + "{x}"))
                missing.insert(prefix + "{x}");
        std::string lines;
        for (const std::string& key : missing) {
            std::string quoted;
            for (char c : key)
                quoted += c == '"'    ? "\\\""
                          : c == '\n' ? "\\n"
                          : c == '\\' ? "\\\\"
                                      : std::string(1, c);
            lines += "\"" + quoted + "\" = \"\"\n";
        }
        EXPECT_TRUE(missing.empty())
            << "assets/lang/" << lang.code << ".txt lacks " << missing.size() << " entries:\n"
            << lines;
    }
}

TEST(Catalogues, EveryLanguageHasTheSameKeysAndEachEntryKeepsItsPlaceholders) {
    const gh::Catalogue english = catalogue(gh::Texts::kEnglish);
    ASSERT_FALSE(english.empty());
    for (const auto& lang : gh::Texts::languages()) {
        SCOPED_TRACE(lang.code);
        const gh::Catalogue entries = catalogue(lang.code);
        for (const auto& [key, value] : english)
            EXPECT_TRUE(entries.count(key)) << "no entry for \"" << key << "\"";
        for (const auto& [key, value] : entries) {
            EXPECT_TRUE(english.count(key)) << "\"" << key << "\" is not an English text";
            EXPECT_EQ(holes(key), holes(value)) << "\"" << key << "\" = \"" << value << "\"";
        }
    }
}

// Texts the game puts together at run time find their German entry whole.
TEST(Catalogues, TextsPutTogetherAtRunTimeShowInGerman) {
    gh::Texts t;
    t.add("de", catalogue("de"));
    t.use("de");
    const std::pair<const char*, const char*> cases[] = {
        {"Level 3", "Stufe 3"},
        {"Ready in 9:59", "Bereit in 9:59"},
        {"Free again in 0:05", "Wieder frei in 0:05"},
        {"+1 Spin!", "+1 Dreh!"},
    };
    for (const auto& [english, german] : cases) EXPECT_EQ(t.shown(english), german) << english;
    EXPECT_TRUE(t.missing().empty());
}

TEST(Language, FollowsTheSettingStoredAtOnceAndKeptAfterARestart) {
    TempDir dir;
    const std::string caption = "settingPopUp/Language/Language_Text";
    struct Step {
        const char* stored;  // after the click
        const char* label;
        const char* shown_settings;  // what the title shows then
    };
    // The system's language comes first; the test's own environment decides what it is.
    const std::string system = gh::system_language();
    const Step steps[] = {{"en", "Language: English", "Settings"},
                          {"de", "Language: Deutsch", "Einstellungen"},
                          {"", "Language: System", system == "de" ? "Einstellungen" : "Settings"}};
    {
        Game g(dir.path());
        g.run(1.5);
        g.app.driver().click("Open_settingPopUp");
        EXPECT_EQ(g.find(caption).get<gh::Label>()->text, wire::kLanguageSystemCaption);
        EXPECT_FALSE(json::parse(dir.read(gh::SetupStore::kFileName), nullptr, false)
                         .contains(wire::kLanguageKey));
        for (const Step& s : steps) {
            SCOPED_TRACE(s.label);
            g.app.driver().click("settingPopUp/Language");
            const json file = json::parse(dir.read(gh::SetupStore::kFileName), nullptr, false);
            EXPECT_EQ(file.value(wire::kLanguageKey, "?"), s.stored);
            EXPECT_EQ(g.find(caption).get<gh::Label>()->text, s.label);
            // The label keeps its English text; the picture shows it in the language.
            EXPECT_EQ(g.find("settingPopUp_Title").get<gh::Label>()->text, "Settings");
            EXPECT_EQ(gh::shown_text(g.engine(), "Settings"), s.shown_settings);
        }
        g.app.driver().click("settingPopUp/Language");
        g.app.driver().click("settingPopUp/Language");  // German again
    }
    Game g(dir.path());
    g.run(0.5);
    EXPECT_EQ(gh::Texts::of(g.engine()).language(), "de");
    EXPECT_EQ(g.find(caption).get<gh::Label>()->text, "Language: Deutsch");
    // What the window draws for the panel's title, its caption included.
    g.app.driver().click("Open_settingPopUp");
    g.frames(2);
    std::set<std::string> drawn;
    for (const gh::UiDraw& d : gh::build_draw_list(g.scene(), {}).ui)
        if (d.kind == gh::UiDraw::Kind::Text) drawn.insert(d.text);
    EXPECT_TRUE(drawn.count("Einstellungen"));
    EXPECT_TRUE(drawn.count("Sprache: Deutsch"));
    EXPECT_FALSE(drawn.count("Settings"));
}

TEST(Language, AStoredCodeTheGameDoesNotOfferFollowsTheSystem) {
    TempDir dir;
    dir.write(gh::SetupStore::kFileName, "{\"LANGUAGE\": \"xx\"}");
    Game g(dir.path());
    g.run(0.5);
    EXPECT_EQ(g.controller().language_choice(), "");
    EXPECT_EQ(g.find("settingPopUp/Language/Language_Text").get<gh::Label>()->text,
              wire::kLanguageSystemCaption);
    const std::string system = gh::system_language();
    EXPECT_EQ(gh::Texts::of(g.engine()).language(), system == "de" ? "de" : "en");
}

// Numbers in what the player sees and in the save are the game's own ("1.5", "$1.2M"), also
// with the process in a locale that writes a decimal comma.
TEST(Language, NumbersAndTheSaveKeepTheirFormUnderADecimalCommaLocale) {
    auto session = [](const char* locale) {
        struct Restore {
            std::string old = std::setlocale(LC_ALL, nullptr);
            ~Restore() { std::setlocale(LC_ALL, old.c_str()); }
        } restore;
        EXPECT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << locale << " is not installed (tools/install-deps makes it)";
        TempDir dir;
        dir.write(gh::SetupStore::kFileName, "{\"LANGUAGE\": \"de\"}");
        std::pair<std::multiset<std::string>, std::string> out;
        {
            Game g(dir.path());
            g.run(1.5);
            g.record().data.coins = "1234567";
            g.record().data.speed = 0.75f;
            g.stats().refresh();
            g.app.driver().click("Open_storePopUp");
            g.app.driver().click("Tab_Stats");
            g.frames(3);
            for (const gh::UiDraw& d : gh::build_draw_list(g.scene(), {}).ui)
                if (d.kind == gh::UiDraw::Kind::Text) out.first.insert(d.text);
            g.record().save();
        }
        out.second = dir.read("data.json");
        return out;
    };
    const auto plain = session("C");
    const auto comma = session("de_DE.UTF-8");
    EXPECT_EQ(comma.first, plain.first);
    EXPECT_EQ(comma.second, plain.second);
    EXPECT_TRUE(plain.first.count("$1.2M"));
    EXPECT_TRUE(plain.first.count("Stufe 1.5")) << testing::PrintToString(plain.first);
    EXPECT_NE(plain.second.find("\"speed\": 0.75"), std::string::npos) << plain.second;
}
