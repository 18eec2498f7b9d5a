// Every panel and dialog of the main scene as a player sees it: the real program in a window
// under Xvfb brings each one up through its real controls or the game event that opens it, and
// its screenshots are read where the same scene, run headless through the same script, puts the
// panel, its title and its close control.
//
// GH_PANEL_SHOTS=DIR keeps the screenshots in DIR (tools/panel_shots.sh).
#include <gtest/gtest.h>
#include <sys/wait.h>

#define STB_IMAGE_IMPLEMENTATION
#include <array>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/script.h"
#include "game/spinner/spinner.h"
#include "tests/game/harness.h"
#include "tests/window/picture.h"
#include "tests/window/program.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One panel or dialog: how a player brings it up, what it is drawn on, its title and the control
// that closes it.
struct PanelCase {
    const char* shot;
    std::string open;                   // script lines
    const char* root;                   // the panel or dialog
    std::vector<const char*> backdrop;  // what it covers the screen with; the root when empty
    const char* title;
    const char* close;
    bool closed_here;  // the row clicks `close` after its shot; otherwise a later row closes it
};

// Brought up one after another in a single run, in this order: the shop with its dialogs, the
// other panels, then three crushes to the level target. A prepared record holds coins enough for
// the first machine but not the second, and one spin.
const std::vector<PanelCase>& in_order() {
    static const std::vector<PanelCase> rows = {
        {"shop_objects",
         "click Open_storePopUp",
         "storePopUp",
         {},
         "storePopUp_Title",
         "Close_storePopUp",
         false},
        {"buy_object",
         "click Clay Brick/onBuy",
         "buyItemPop",
         {},
         "buyItemPop_Text",
         "Close_buyItemPop",
         true},
        {"new_object",
         "click Clay Brick/onBuy\nclick ConfirmPurchase",
         "newObjectUnlockPopUP",
         {},  // opaque all through, the picture's middle too
         "NewObjectHeading",
         "Close_newObjectUnlockPopUP",
         true},
        {"shop_machines",
         "click Tab_Machines",
         "storePopUp",
         {},
         "storePopUp_Title",
         "Close_storePopUp",
         false},
        {"buy_machine",
         "click BT_Machine_NXT\nclick MachineEntry_1/onBuy",
         "buyShrederPopUp",
         {},
         "buyShrederPopUp_Text",
         "Close_buyShrederPopUp",
         true},
        {"not_enough_coins",
         "click BT_Machine_NXT\nclick MachineEntry_2/onBuy",
         "noEnoughCoins",
         {},
         "NoCoinsText",
         "Close_noEnoughCoins",
         true},
        {"shop_stats",
         "click Tab_Stats",
         "storePopUp",
         {},
         "storePopUp_Title",
         "Close_storePopUp",
         true},
        {"spinner", "click Open_Spinner", "Spinner", {}, "Spinner_Title", "Close_Spinner", true},
        {"gifts",
         "click Open_keysPopUp",
         "keysPopUp",
         {},
         "keysPopUp_Title",
         "Close_keysPopUp",
         true},
        {"settings",
         "click Open_settingPopUp",
         "settingPopUp",
         {},
         "settingPopUp_Title",
         "Close_settingPopUp",
         true},
        {"quit", "key escape", "quitPopUp", {}, "quitPopUp_Title", "Close_quitPopUp", true},
        {"daily_reward",
         "click Open_dailyRewardPopUp",
         "dailyRewardPopUp",
         {},
         "dailyRewardPopUp_Title",
         "Close_dailyRewardPopUp",
         true},
        {"level_up",
         "click BT_UPG_Add_Object\nclick BT_UPG_Add_Object\nclick BT_UPG_Add_Object\n"
         "press Slot_0\nmove DropZone\nrelease\nwait 9\n"
         "press Slot_1\nmove DropZone\nrelease\nwait 9\n"
         "press Slot_2\nmove DropZone\nrelease\nwait 9",
         "LVL_UP_Dialog_Obj",
         {"LevelUpCard"},
         "LevelUpTitle",
         "BT_LVL_UP",
         true},
    };
    return rows;
}

// The spinner's prize dialogs, one run each: which prize a turn gives depends on how many draws
// the run made before it, and only a turn in the first second of a run (before the knives' first
// new slice) is the same in a window as headless.
struct Prize {
    PanelCase row;
    std::vector<Spinner::Prize> gifts;  // the sectors that open it
};

const std::vector<Prize>& prizes() {
    using G = Spinner::Prize;
    const std::string turn = "click Open_Spinner\nclick TurnButton\nwait 5.5";
    static const std::vector<Prize> rows = {
        {{"coin_prize",
          turn,
          "spinCoinWinPopUp",
          {},
          "spinCoinWinPopUp_Heading",
          "Close_spinCoinWinPopUp",
          true},
         {G::Coins500, G::Coins1000}},
        {{"key_won", turn, "winKeyPopUp", {}, "winKeyPopUp_Heading", "Close_winKeyPopUp", true},
         {G::Key}},
        {{"speed_prize", turn, "speedPopUp", {}, "speedPopUp_Heading", "Close_speedPopUp", true},
         {G::Speed}},
        {{"power_prize",
          turn,
          "energeyPopUp",
          {},
          "energeyPopUp_Heading",
          "Close_energeyPopUp",
          true},
         {G::Power}},
    };
    return rows;
}

std::string script_for(const std::vector<const PanelCase*>& rows, const fs::path& out,
                       bool plain_table) {
    std::string s =
        plain_table ? "wait 0.5\nscreenshot " + (out / "table.png").string() + "\n" : "";
    for (const PanelCase* r : rows) {
        // Past a dialog's entrance (a short grow and fade) before the picture is taken.
        s += r->open + "\nwait 0.3\nframes 3\nscreenshot " +
             (out / (std::string(r->shot) + ".png")).string() + "\n";
        if (r->closed_here) s += "click " + std::string(r->close) + "\n";
        s += "frames 2\ndump " + (out / (std::string(r->shot) + ".json")).string() + "\n";
    }
    return s;
}

// Where the headless scene puts things at the moment of a shot.
struct Placed {
    std::vector<gh::Rect> backdrop;
    gh::Rect title, close;
    std::vector<gh::Rect> own;                             // the panel's other drawn parts
    std::vector<std::pair<std::string, gh::Rect>> others;  // everything drawn outside it
    gh::Rect outline() const { return bound(backdrop, backdrop.front()); }
    gh::Rect drawn_outline() const { return bound(own, outline()); }
    static gh::Rect bound(const std::vector<gh::Rect>& rects, gh::Rect u) {
        for (const gh::Rect& r : rects) {
            u.min = gh::Vec2(std::min(u.min.x, r.min.x), std::min(u.min.y, r.min.y));
            u.max = gh::Vec2(std::max(u.max.x, r.max.x), std::max(u.max.y, r.max.y));
        }
        return u;
    }
};

bool under(const gh::SceneObject* o, const gh::SceneObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

// Shown UI that puts pixels on the screen: pictures that are not see-through, and text.
std::vector<gh::SceneObject*> drawn(gh::Scene& s) {
    std::vector<gh::SceneObject*> out;
    auto keep = [&](gh::Component& c, const gh::Graphic& g, bool has_content) {
        gh::SceneObject& o = c.object();
        if (c.enabled() && o.active_in_hierarchy() && gh::canvas_of(o) && g.color.a > 0.05f &&
            has_content)
            out.push_back(&o);
    };
    for (auto* i : s.all<gh::Image>())
        keep(*i, *i, !i->sprite.empty());
    for (auto* i : s.all<gh::RawImage>())
        keep(*i, *i, !i->texture.empty());
    for (auto* l : s.all<gh::Label>())
        keep(*l, *l, !l->text.empty());
    return out;
}

Placed place(Game& g, const PanelCase& row) {
    Placed p;
    gh::SceneObject& root = g.find(row.root);
    EXPECT_TRUE(root.active_in_hierarchy()) << row.root << " is not up headless";
    std::vector<gh::SceneObject*> backdrop;
    if (row.backdrop.empty())
        backdrop.push_back(&root);
    else
        for (const char* b : row.backdrop)
            backdrop.push_back(&g.find(b));
    for (gh::SceneObject* b : backdrop)
        p.backdrop.push_back(gh::screen_rect_of(*b));
    p.title = gh::screen_rect_of(g.find(row.title));
    p.close = gh::screen_rect_of(g.find(row.close));
    for (gh::SceneObject* o : drawn(g.scene())) {
        if (std::find(backdrop.begin(), backdrop.end(), o) != backdrop.end()) continue;
        if (under(o, &root))
            p.own.push_back(gh::screen_rect_of(*o));
        else if (!under(&root, o))  // the dialog layer's dimming and the canvas are beneath it
            p.others.emplace_back(o->path(), gh::screen_rect_of(*o));
    }
    return p;
}

// Runs `script` headless on a copy of `data`, noting where things are at each shot.
std::map<std::string, Placed> placed_by(const std::string& script, const fs::path& data,
                                        uint64_t seed, const std::vector<const PanelCase*>& rows) {
    TempDir copy;
    fs::copy(data, copy.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Game g(copy.path(), seed);
    std::map<std::string, Placed> out;
    std::ostringstream sink;
    for (const ScriptCommand& c : parse_script(script)) {
        if (c.kind == ScriptCommand::Kind::Screenshot) {
            const std::string stem = fs::path(c.arg).stem().string();
            for (const PanelCase* r : rows)
                if (stem == r->shot) out.emplace(stem, place(g, *r));
        } else if (c.kind != ScriptCommand::Kind::Dump) {
            g.app.driver().run_script({c}, sink);
        }
    }
    return out;
}

// The first seed whose turn in a run's first frames stops on one of `gifts`.
uint64_t seed_for(const fs::path& data, const std::vector<Spinner::Prize>& gifts) {
    for (uint64_t seed = 1; seed < 400; ++seed) {
        TempDir copy;
        fs::copy(data, copy.path(), fs::copy_options::recursive);
        Game g(copy.path(), seed);
        g.app.driver().click("Open_Spinner");
        g.app.driver().click("TurnButton");
        for (int i = 0; i < 5 * 60 && g.app.driver().feature<Spinner>()->turning; ++i)
            g.frames(1);
        g.frames(1);
        const auto got = g.app.driver().feature<Spinner>()->prize;
        if (std::find(gifts.begin(), gifts.end(), got) != gifts.end()) return seed;
    }
    ADD_FAILURE() << "no seed in the first 400 turns the wheel to that prize";
    return 1;
}

// A data folder whose record is the first run's, with coins and a spin, and whose first daily
// reward is claimed, so the reward stays shut until asked for.
void prepare(const fs::path& dir) {
    std::ofstream(dir / "claim.txt") << "wait 0.5\nclick BT_Claim_Daily\nframes 5\n";
    const Outcome o = run("--headless --data-dir " + (dir / "data").string() + " --script " +
                          (dir / "claim.txt").string());
    ASSERT_EQ(o.code, 0) << o.out;
    json file = json::parse(std::ifstream(dir / "data" / "data.json"));
    file["gameData"]["coins"] = "30000";
    file["gameData"]["spinnerCount"] = 1;
    std::ofstream(dir / "data" / "data.json") << file.dump(4);
}

// What a person would see of one panel in its shot.
void judge(const PanelCase& row, const Picture& shot, const Picture& table, const Placed& at,
           const json& after) {
    SCOPED_TRACE(row.shot);
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.w, 1280);
    ASSERT_EQ(shot.h, 720);

    // The backdrop less its rounded corners, less what the panel draws on it.
    Mask inner(shot.w, shot.h), own(shot.w, shot.h);
    for (const gh::Rect& r : at.backdrop) {
        const Box b = box_of(shot, r, -2);
        inner.set(b, true);
        constexpr int kCorner = 20;
        for (int cx : {b.x0, b.x1 - kCorner})
            for (int cy : {b.y0, b.y1 - kCorner})
                inner.set(meet(b, Box{cx, cy, cx + kCorner, cy + kCorner}), false);
    }
    for (const gh::Rect& r : at.own)
        own.set(box_of(shot, r, 3), true);
    const long covered = inner.count();
    ASSERT_GT(covered, 1000);
    // The panel's own colour: the commonest where it draws nothing but its backdrop.
    Mask plain(shot.w, shot.h);
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x)
            plain.on[size_t(y) * size_t(shot.w) + size_t(x)] = inner(x, y) && !own(x, y);
    ASSERT_GT(plain.count(), 500) << "no plain backdrop to read the panel's colour from";
    const Rgb face = commonest(shot, plain);
    // The backdrop is mostly that one colour, and the panel in all changes much of the table.
    long n_plain = 0, of_face = 0, moved = 0;
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x) {
            if (plain(x, y)) {
                ++n_plain;
                of_face += distance(shot.at(x, y), face) <= 24;
            }
            if (inner(x, y)) moved += distance(shot.at(x, y), table.at(x, y)) > 24;
        }
    EXPECT_GT(float(of_face) / float(n_plain), 0.8f) << "the backdrop is not one colour";
    EXPECT_GT(float(moved) / float(covered), 0.3f) << "the panel's place looks like the table";

    // Nothing from outside the panel shows through where the panel has only its backdrop.
    for (const auto& [name, rect] : at.others) {
        const Box b = box_of(shot, rect);
        long n = 0, off = 0;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                if (inner(x, y) && !own(x, y)) {
                    ++n;
                    off += distance(shot.at(x, y), face) > 40;
                }
        EXPECT_LE(off, std::max(20L, n / 50))
            << name << " draws over the panel (" << off << " of " << n << " pixels)";
    }

    // The title's text inside the panel.
    const gh::Rect out = at.outline();
    EXPECT_TRUE(at.drawn_outline().contains(at.title.center())) << "the title is outside the panel";
    EXPECT_GT(edges(shot, box_of(shot, at.title)), 30) << "no title text";

    // A control with a face of its own and a caption or icon, inside the panel, that closes it.
    EXPECT_TRUE(out.contains(at.close.center())) << "the close control is outside the panel";
    const Box cb = box_of(shot, at.close, -6);
    long cn = 0, cface = 0;
    for (int y = cb.y0; y < cb.y1; ++y)
        for (int x = cb.x0; x < cb.x1; ++x, ++cn)
            cface += distance(shot.at(x, y), face) > 40;
    EXPECT_GT(float(cface) / float(std::max(1L, cn)), 0.4f) << "nothing drawn at " << row.close;
    EXPECT_GT(edges(shot, box_of(shot, at.close)), 8) << "no caption or icon on " << row.close;
    if (row.closed_here) {
        const auto& shown = after["shown"];
        EXPECT_EQ(std::find(shown.begin(), shown.end(), row.root), shown.end())
            << row.close << " left " << row.root << " up";
    }
}

fs::path shots_folder(const TempDir& fallback) {
    if (const char* d = std::getenv("GH_PANEL_SHOTS"); d && *d) {
        fs::create_directories(d);
        return fs::absolute(d);
    }
    return fallback.path();
}

}  // namespace

TEST(PanelsInTheWindow, EveryPanelAndDialogCoversTheTableWithItsTitleAndCloseControl) {
    setenv("GRINDHALL_OFFLINE", "1", 1);  // the same answers to the ads in both runs
    TempDir tmp, data;
    const fs::path out = shots_folder(tmp);
    prepare(data.path());
    ASSERT_FALSE(HasFatalFailure());
    const fs::path prepared = data.path() / "data";

    struct Run {
        std::vector<const PanelCase*> rows;
        uint64_t seed;
        bool table;
    };
    std::vector<Run> runs;
    runs.push_back({{}, 1, true});
    for (const PanelCase& r : in_order())
        runs.front().rows.push_back(&r);
    for (const Prize& p : prizes())
        runs.push_back({{&p.row}, seed_for(prepared, p.gifts), false});

    // The window runs side by side, each on a copy of the prepared folder; the headless twin of
    // each meanwhile.
    std::vector<std::future<Outcome>> windows;
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (size_t i = 0; i < runs.size(); ++i) {
        dirs.push_back(std::make_unique<TempDir>());
        const fs::path dir = dirs.back()->path();
        fs::copy(prepared, dir / "data", fs::copy_options::recursive);
        std::ofstream(dir / "script.txt") << script_for(runs[i].rows, out, runs[i].table);
        windows.push_back(std::async(std::launch::async, [dir, seed = runs[i].seed] {
            // Recorded, so the run starts in the main scene as the headless twin does.
            return run("--seed " + std::to_string(seed) + " --data-dir " + (dir / "data").string() +
                       " --record " + (dir / "run.replay").string() + " --script " +
                       (dir / "script.txt").string());
        }));
    }
    std::map<std::string, Placed> at;
    for (const Run& r : runs)
        at.merge(placed_by(script_for(r.rows, out, r.table), prepared, r.seed, r.rows));
    for (auto& w : windows) {
        const Outcome o = w.get();
        ASSERT_EQ(o.code, 0) << o.out;
    }

    const Picture table(out / "table.png");
    ASSERT_TRUE(table.ok());
    for (const Run& r : runs)
        for (const PanelCase* row : r.rows) {
            ASSERT_TRUE(at.count(row->shot)) << row->shot;
            std::ifstream f(out / (std::string(row->shot) + ".json"));
            ASSERT_TRUE(f) << "no dump after " << row->shot;
            judge(*row, Picture(out / (std::string(row->shot) + ".png")), table, at.at(row->shot),
                  json::parse(f));
        }
}
