// The German texts in the window: every text run of every panel and dialog fits its control at
// its own size, measured with the font the window draws with (the renderer shrinks a run that
// does not fit, so an overlong text would show small rather than spill), and the real program
// draws the panels in German when the system asks for it.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/render/draw_list.h"
#include "platform/render/fonts.h"
#include "platform/render/gl/font.h"
#include "platform/storage/setup_store.h"
#include "platform/ui/texts.h"
#include "tests/game/harness.h"
#include "tests/lang/walk.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"

namespace {

// Text runs of the drawn picture whose measured width is over their rect's, by object, at any
// step of the walk; `seen` counts the runs measured.
std::map<std::string, std::string> overlong(const std::string& language, size_t& seen) {
    gh::gl::Font font;
    EXPECT_TRUE(font.load(gh::dejavu_font_dir().string())) << gh::kMissingFontsMessage;
    TempDir dir;
    dir.write(gh::SetupStore::kFileName, "{\"LANGUAGE\": \"" + language + "\"}");
    Game g(dir.path(), 3);
    std::map<std::string, std::string> out;
    seen = 0;
    walk_panels(g, [&] {
        // The walk turns the language button through every choice: only its own is judged.
        if (gh::Texts::of(g.engine()).language() != language) return;
        for (const gh::UiDraw& d : gh::build_draw_list(g.scene(), {}).ui) {
            if (d.kind != gh::UiDraw::Kind::Text || d.text.empty()) continue;
            ++seen;
            const int px = std::max(4, int(std::lround(d.font_size)));
            const float width = font.width(d.text, px, d.bold), room = d.rect.size().x;
            const long lines = 1 + std::count(d.text.begin(), d.text.end(), '\n');
            const float height = float(lines) * font.line_height(px, d.bold);
            std::ostringstream why;
            if (width > room + 0.5f)
                why << "\"" << d.text << "\" is " << width << " px wide in " << room << " px";
            else if (height > d.rect.size().y + 0.5f)
                why << "\"" << d.text << "\" is " << height << " px high in " << d.rect.size().y
                    << " px";
            if (!why.str().empty()) out[d.object] = why.str();
        }
    });
    return out;
}

std::string listed(const std::map<std::string, std::string>& m) {
    std::string s;
    for (const auto& [object, why] : m)
        s += "  " + object + ": " + why + "\n";
    return s;
}

}  // namespace

TEST(GermanTexts, FitTheirControlsInEveryPanelAndDialog) {
    size_t english_runs = 0, german_runs = 0;
    const auto english = overlong("en", english_runs);
    const auto german = overlong("de", german_runs);
    EXPECT_GT(english_runs, 500u) << "the walk drew too little to judge";
    EXPECT_GT(german_runs, 500u) << "the walk drew too little to judge";
    EXPECT_TRUE(english.empty()) << "English texts too wide:\n" << listed(english);
    EXPECT_TRUE(german.empty()) << "German texts too wide:\n" << listed(german);
}

// The real program in a window, its language from the environment: the settings panel's title
// and language button are drawn differently in German, the panel's close control the same.
TEST(GermanTexts, TheWindowDrawsThePanelsInTheSystemsLanguage) {
    std::map<std::string, Picture> shots;
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        TempDir d;
        const auto shot = d.path() / "settings.png";
        d.write("s.txt",
                "wait 0.6\nclick Close_dailyRewardPopUp\nclick Open_settingPopUp\nwait 0.5\n"
                "screenshot " +
                    shot.string() + "\n");
        const Outcome r = run("LANGUAGE=" + std::string(language) + " LC_ALL= --data-dir " +
                              d.path().string() + " --script " + (d.path() / "s.txt").string());
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out.find("No " + std::string(language) + " text"), std::string::npos) << r.out;
        shots.emplace(language, Picture(shot));
        ASSERT_TRUE(shots.at(language).ok());
    }
    const Picture &en = shots.at("en"), &de = shots.at("de");
    ASSERT_EQ(en.w, de.w);
    ASSERT_EQ(en.h, de.h);
    // Where the headless scene puts them in a window of the same size.
    TempDir d;
    Game g(d.path());
    g.run(0.6);
    g.app.driver().click("Open_settingPopUp");
    g.frames(2);
    auto at = [&](const std::string& name) { return box_of(en, gh::screen_rect_of(g.find(name))); };
    for (const char* text : {"settingPopUp_Title", "settingPopUp/Language"}) {
        EXPECT_GT(changed(en, de, at(text)), 0.02f) << text << " looks the same in German";
        EXPECT_GT(edges(de, at(text)), 20) << "no text on " << text << " in German";
    }
    EXPECT_LT(changed(en, de, at("Close_settingPopUp")), 0.01f);
}
