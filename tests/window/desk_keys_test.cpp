// Keys the window itself answers, in a real window: F12's screenshot; the player's gamepad
// mapping file.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/game_app.h"
#include "app/window_face.h"
#include "game/daily/daily_reward.h"
#include "platform/device/toast.h"
#include "platform/render/draw_list.h"
#include "platform/ui/focus.h"
#include "tests/game/harness.h"

namespace {

namespace fs = std::filesystem;

// Each caller passes a folder inside its own TempDir, so a run starts without the player's real
// data and leaves none behind.
AppOptions window_options(const fs::path& dir) {
    AppOptions o;
    o.headless = false;
    o.data_dir = dir;
    return o;
}

// A new face is made for each GameApp because the unique_ptr is handed over to the app.
std::unique_ptr<Face> window() {
    WindowFaceOptions w;
    w.interactive = false;
    return make_window_face(w);
}

// Queues the press and the release together; SDL copies each event, so the local one may go out of
// scope. Nothing reacts until the app runs frames, which is why a call to app.frames follows each
// use.
void press_key(SDL_Keycode sym, SDL_Scancode code) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
}

// Works like press_key and needs no pad plugged in: the zeroed event leaves the controller's
// instance id at 0.
void press_pad(SDL_GameControllerButton button) {
    for (Uint32 type : {Uint32(SDL_CONTROLLERBUTTONDOWN), Uint32(SDL_CONTROLLERBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        e.cbutton.button = Uint8(button);
        e.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}

// Looks at the folder itself, not its subfolders, and returns the paths in no particular order. A
// folder that doesn't exist gives an empty list, since the error_code overloads report the failure
// instead of throwing.
std::vector<fs::path> pngs_in(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".png") found.push_back(it->path());
    return found;
}

// A missing file or one shorter than 8 bytes makes the read fail, so the && chain stops before
// file_size, which would throw for a missing file.
bool is_png(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    // The PNG signature begins with a non-text byte, so the letters are compared from index 1.
    return f && std::string(sig + 1, 3) == "PNG" && fs::file_size(p) > 1000;
}

TEST(WindowKeys, F12SavesAPictureInThePicturesFolderAndSaysSo) {
    TempDir d;
    const fs::path pictures = d.path() / "Pictures";
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    {
        GameApp app(window_options(d.path() / "data"), window());
        app.frames(30);
        press_key(SDLK_F12, SDL_SCANCODE_F12);
        app.frames(2);
        press_key(SDLK_F12, SDL_SCANCODE_F12);  // a second in the same second gets its own name
        app.frames(2);
        const auto shots = pngs_in(pictures / "Grindhall");
        // The count has to stop the test here, because shots[0] is read below.
        ASSERT_EQ(shots.size(), 2u);
        for (const auto& p : shots)
            EXPECT_TRUE(is_png(p)) << p;
        // Either picture may come first in the listing, so only the prefix they share is checked.
        EXPECT_TRUE(shots[0].filename().string().starts_with("Grindhall-"));
        auto* toast = app.engine().service<gh::Toast>();
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->text(), "Screenshot saved in " + (pictures / "Grindhall").string());
        // The game never saw the key.
        EXPECT_FALSE(app.engine().log().contains("F12"));
    }
    // No pictures folder named anywhere: the data folder takes them.
    unsetenv("XDG_PICTURES_DIR");
    // Pointing at a folder that was never created keeps the machine's own user-dirs settings from
    // naming a pictures folder.
    setenv("XDG_CONFIG_HOME", (d.path() / "no-config").c_str(), 1);
    {
        GameApp app(window_options(d.path() / "data"), window());
        app.frames(30);
        press_key(SDLK_F12, SDL_SCANCODE_F12);
        app.frames(2);
        // The data folder is the one used above, yet the count is 1: the first two pictures went
        // to the pictures folder.
        EXPECT_EQ(pngs_in(d.path() / "data").size(), 1u);
    }
    // The environment belongs to the whole process, so the setting would otherwise carry into
    // later tests.
    unsetenv("XDG_CONFIG_HOME");
}

TEST(WindowKeys, TheDpadMovesAVisibleFocusAndSouthPressesIt) {
    TempDir d;
    GameApp app(window_options(d.path()), window());
    for (auto* tm : app.engine().scene()->all<DailyReward>())  // no daily popup over it all
        tm->set_enabled(false);
    app.wait(0.5);
    // Looks the focus system up on each call; a scene without one and a system with nothing
    // focused both read as "(none)".
    auto focused = [&] {
        auto* f = app.engine().scene()->find_system<gh::FocusSystem>();
        gh::Selectable* s = f ? f->focused() : nullptr;
        return s ? s->object().name() : std::string("(none)");
    };
    press_key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    app.frames(2);
    gh::SceneObject* quit = app.engine().scene()->find("quitPopUp");
    ASSERT_TRUE(quit && quit->active_in_hierarchy());
    press_pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);  // the first shows the focus on Stay
    app.frames(2);
    EXPECT_EQ(focused(), "Close_quitPopUp");
    press_pad(SDL_CONTROLLER_BUTTON_DPAD_UP);
    app.frames(2);
    EXPECT_EQ(focused(), "User_RateUS_Click");
    // Drawn: the highlight is in the frame's picture, over the focused control.
    gh::DrawSettings ds;
    ds.screen = app.engine().screen_size();
    const gh::DrawList list = gh::build_draw_list(*app.engine().scene(), ds);
    int drawn = 0;
    // The highlight is matched as a child of the focused control by the end of its path, so the
    // control's ancestors don't matter.
    for (const auto& u : list.ui)
        if (u.object.ends_with(std::string("User_RateUS_Click/") + gh::FocusSystem::kHighlightName))
            ++drawn;
    EXPECT_EQ(drawn, 1);
    press_pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    app.frames(2);
    // South presses whatever holds the focus, so going on with the focus elsewhere would press
    // another control.
    ASSERT_EQ(focused(), "Close_quitPopUp");
    press_pad(SDL_CONTROLLER_BUTTON_A);
    app.frames(2);
    EXPECT_FALSE(quit->active_in_hierarchy()) << "south pressed Stay";
}

TEST(WindowKeys, TheGamepadMappingFileIsReadAndAProblemWithItIsSaid) {
    TempDir d;
    // The literals join into two lines, a comment and one mapping, hence the count of 1 expected
    // below. SDL keeps a mapping only if its platform field matches the running system.
    d.write("pads.txt",
            "# my pad\n03000000aaaa0000bbbb000000000000,Made Up Pad,a:b0,b:b1,x:b2,y:b3,"
            "platform:Linux,\n");
    struct Case {
        std::string file;
        std::string line;
    };
    const Case cases[] = {
        {(d.path() / "pads.txt").string(),
         "Read 1 gamepad mapping(s) from " + (d.path() / "pads.txt").string()},
        {(d.path() / "none.txt").string(), "Could not read the gamepad mappings in " +
                                               (d.path() / "none.txt").string() +
                                               ": there is no such file"},
    };
    for (const Case& c : cases) {
        // Has to be set before the app is built: the log is checked with no frame run, so the file
        // must be read during construction.
        setenv("SDL_GAMECONTROLLERCONFIG_FILE", c.file.c_str(), 1);
        GameApp app(window_options(d.path() / "data"), window());
        EXPECT_TRUE(app.engine().log().contains(c.line)) << c.line;
        if (c.file.ends_with("pads.txt")) {
            // Asks SDL itself, which shows that the mapping was taken in and not merely logged.
            // The returned string is the caller's to release with SDL_free.
            char* mapping = SDL_GameControllerMappingForGUID(
                SDL_JoystickGetGUIDFromString("03000000aaaa0000bbbb000000000000"));
            ASSERT_NE(mapping, nullptr);
            EXPECT_NE(std::string(mapping).find("Made Up Pad"), std::string::npos);
            SDL_free(mapping);
        }
        unsetenv("SDL_GAMECONTROLLERCONFIG_FILE");
    }
}

}  // namespace
