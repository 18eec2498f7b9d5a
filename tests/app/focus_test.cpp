// Keyboard focus in the real game, headless: the quit dialog and the HUD driven by keys alone.
#include <gtest/gtest.h>

#include "platform/ui/focus.h"
#include "tests/game/harness.h"

namespace {

std::string focused_name(Game& g) {
    auto* f = g.scene().find_system<gh::FocusSystem>();
    gh::Selectable* s = f ? f->focused() : nullptr;
    return s ? s->object().name() : std::string("(none)");
}

// The highlight stands on the focused control, and only there.
std::string highlighted(Game& g) {
    std::string on;
    for (auto* o : g.scene().find_all(gh::FocusSystem::kHighlightName))
        if (o->active_in_hierarchy() && !o->destroyed())
            on += (on.empty() ? "" : ",") + o->parent()->name();
    return on.empty() ? "(none)" : on;
}

TEST(Focus, KeysAloneMoveThroughTheQuitDialogAndPressItsControls) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.app.driver().key("escape");
    ASSERT_TRUE(g.find("quitPopUp").active_in_hierarchy());
    EXPECT_EQ(focused_name(g), "(none)");  // no focus shows before a focus key
    struct Step {
        const char* key;
        const char* focused;
    };
    const Step steps[] = {
        {"tab", "Close_quitPopUp"},  // starts on the main control: the largest, first of equals
        {"tab", "QuitApp"},
        {"tab", "User_RateUS_Click"},  // round to the first
        {"right", "User_Share_TextURL"},
        {"down", "Close_quitPopUp"},  // the row below; of two as near, the first
        {"right", "QuitApp"},
        {"left", "Close_quitPopUp"},
        {"left", "Close_quitPopUp"},  // nothing further that way: it stays
        {"up", "User_RateUS_Click"},  // the nearest above
    };
    for (const Step& s : steps) {
        g.app.driver().key(s.key);
        EXPECT_EQ(focused_name(g), s.focused) << s.key;
        EXPECT_EQ(highlighted(g), s.focused) << s.key;
    }
    // Return presses the focused control: Stay closes the dialog.
    g.app.driver().key("down");
    ASSERT_EQ(focused_name(g), "Close_quitPopUp");
    g.app.driver().key("return");
    EXPECT_FALSE(g.find("quitPopUp").active_in_hierarchy());
    EXPECT_FALSE(g.find("popUpRoot").active_in_hierarchy());
    EXPECT_EQ(highlighted(g), "(none)");  // its control went with the dialog

    // On the table, the focus walks the HUD; a pointer press hides it.
    g.app.driver().key("tab");
    ASSERT_NE(focused_name(g), "(none)");
    EXPECT_EQ(highlighted(g), focused_name(g));
    g.app.driver().press("640,700");
    g.app.driver().release();
    EXPECT_EQ(focused_name(g), "(none)");
    EXPECT_EQ(highlighted(g), "(none)");
}

TEST(Focus, ReturnOnAFreshDialogPressesItsMainControl) {
    TempDir d;
    Game g(d.path());
    g.run(0.5);
    g.app.driver().key("escape");
    ASSERT_TRUE(g.find("quitPopUp").active_in_hierarchy());
    g.app.driver().key("return");  // Stay, the main control
    EXPECT_FALSE(g.find("quitPopUp").active_in_hierarchy());
    EXPECT_FALSE(g.app.quit_requested());
}

}  // namespace
