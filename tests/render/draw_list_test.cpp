// The draw list of the real main scene, built headless.
#include "platform/render/draw_list.h"

#include <gtest/gtest.h>

#include <optional>

#include "game/dragging/slot.h"
#include "platform/physics/physics.h"

#include "platform/device/toast.h"
#include "platform/render/camera.h"
#include "platform/render/render.h"
#include "platform/ui/ui_system.h"
#include "tests/game/harness.h"

namespace {

using gh::UiDraw;

// Reads the scene as it stands and advances no frame, so a test has to step the game before a
// change can show. The size passed here goes only to the draw settings; the engine keeps its own
// screen size, which tests change separately with set_screen_size.
gh::DrawList draw(Game& g, gh::Vec2 screen = {1280, 720}, float ui_scale = 0) {
    gh::DrawSettings s;
    s.screen = screen;
    s.ui_scale = ui_scale;
    return gh::build_draw_list(g.scene(), s);
}

// Matches the end of an object's path on a whole segment: "storePopUp" finds ".../storePopUp" but
// not "Open_storePopUp", because the character before the match is '_' and not '/'. The first
// match wins. The result points into l.ui, so the list must outlive it, and two results from one
// list can be compared by address to learn which is drawn first.
const UiDraw* ui_of(const gh::DrawList& l, const std::string& path_end, UiDraw::Kind kind) {
    for (auto& d : l.ui)
        if (d.kind == kind && d.object.size() >= path_end.size() &&
            d.object.compare(d.object.size() - path_end.size(), path_end.size(), path_end) == 0 &&
            (d.object.size() == path_end.size() ||
             d.object[d.object.size() - path_end.size() - 1] == '/'))
            return &d;
    return nullptr;
}

// Objects may share one mesh, so the world matrix tells them apart. The matrix is compared
// exactly, which works only while the object has not moved since the list was built. An object
// without a renderer gives null, the same answer as one that is not drawn.
const gh::MeshDraw* mesh_of(const gh::DrawList& l, gh::SceneObject& o) {
    auto* r = o.get<gh::MeshRenderer>();
    for (auto& d : l.meshes)
        if (r && d.mesh == r->mesh && d.model == o.world_matrix()) return &d;
    return nullptr;
}

class DrawListTest : public ::testing::Test {
  protected:
    // Must stay declared before the game: members are built in order and destroyed in reverse, so
    // the folder exists before the game gets its path and outlives the game.
    TempDir dir;
    Game game{dir.path()};
    void SetUp() override { game.run(0.5); }  // the first object is on its slot
};

TEST_F(DrawListTest, MainSceneShowsTableMachineObjectAndHud) {
    const gh::DrawList l = draw(game);
    ASSERT_TRUE(l.view.valid);
    const gh::MeshDraw* table = mesh_of(l, game.find("Table"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->colors.at(0),
              game.find("Table").get<gh::MeshRenderer>()->shared_materials()[0]->color);
    // Stops the test here if the slot is empty, since the next line dereferences the held object.
    ASSERT_TRUE(game.slots().slots[0]->get<Slot>()->held);
    EXPECT_NE(mesh_of(l, *game.slots().slots[0]->get<Slot>()->held), nullptr);
    EXPECT_NE(mesh_of(l, game.find("MachineBody")), nullptr);
    // Hidden machines, templates and closed panels are not drawn.
    EXPECT_EQ(mesh_of(l, *game.scene().find("MachineModel_1")->find_child("Rim")), nullptr);
    EXPECT_EQ(ui_of(l, "storePopUp", UiDraw::Kind::Image), nullptr);
    for (auto& m : l.meshes)
        EXPECT_TRUE(m.mesh && !m.mesh->parts.empty());

    const UiDraw* coins = ui_of(l, "coinsShowUI", UiDraw::Kind::Text);
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(coins->text, game.find("coinsShowUI").get<gh::Label>()->text);
    // Draw order: a box before the text on it.
    const UiDraw* bar = ui_of(l, "CoinBox", UiDraw::Kind::Image);
    ASSERT_NE(bar, nullptr);
    // Both pointers lie in l.ui, so the lower address is the entry drawn earlier.
    EXPECT_LT(bar, coins);
}

TEST_F(DrawListTest, MachineInUseBringsItsBodyAndBladeColours) {
    Machine& machine = game.machine();
    // Index 1 is read below, so two body colours are the least this test can work with.
    ASSERT_GE(machine.body_colors.size(), 2u);
    // Only the record is changed; the models and colours follow when the game next refreshes
    // itself from it.
    game.record().data.currentShredMachine = 1;
    game.run(1.0);  // the coin refresh shows the machine in use
    const gh::DrawList l = draw(game);
    const gh::MeshDraw* body = mesh_of(l, game.find("MachineBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->colors.at(0), machine.body_colors[1]);
    EXPECT_EQ(body->colors.at(2), machine.body_colors[1]);
    // Each blade set has its own Knife_0_0, so the search starts from the set and not from the
    // scene.
    gh::SceneObject* knife = game.scene().find("BladeSet_1")->find_descendant("Knife_0_0");
    ASSERT_NE(knife, nullptr);
    const gh::MeshDraw* k = mesh_of(l, *knife);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->colors.at(0), machine.blade_colors[1]);
    // The set of machine 0 has to disappear when machine 1 takes over, or both would be drawn in
    // the same picture.
    EXPECT_EQ(mesh_of(l, *game.scene().find("BladeSet_0")->find_descendant("Knife_0_0")), nullptr);
}

TEST_F(DrawListTest, LooksFollowTheControls) {
    // Grayed while a crush runs (the shop locks), pressed while held.
    auto& shop = *game.controller().shop_button;
    // The temporary list lives until the end of the full expression, so reading through the
    // returned pointer is valid here. Keeping the pointer for a later statement needs a named
    // list, as done below.
    EXPECT_EQ(ui_of(draw(game), "Open_storePopUp", UiDraw::Kind::Image)->look, gh::UiLook::Normal);
    game.drag("Slot_0");
    game.run(1.5);
    const gh::DrawList during = draw(game);
    const UiDraw* img = ui_of(during, "Open_storePopUp", UiDraw::Kind::Image);
    EXPECT_EQ(img->look, gh::UiLook::Disabled);
    EXPECT_EQ(ui_of(during, "Open_storePopUp_Text", UiDraw::Kind::Text)->look,
              gh::UiLook::Disabled);
    // The list carries the tinted colour while the component keeps its own, so the two must differ
    // when the button is disabled.
    EXPECT_NE(img->color, shop.get<gh::Image>()->color);

    // No matching release is pushed, so the button is still held when the list is built.
    game.engine().input().push({gh::InputEvent::Type::PointerDown,
                                gh::screen_rect_of(game.find("BT_Tap_To_Speed_Inc")).center(),
                                {}});
    // The pushed event is only queued; a frame has to run before the button reacts to it.
    game.frames(1);
    EXPECT_EQ(ui_of(draw(game), "BT_Tap_To_Speed_Inc", UiDraw::Kind::Image)->look,
              gh::UiLook::Pressed);
}

TEST_F(DrawListTest, OpenPanelsDrawOverEveryHudLabel) {
    game.app.driver().click("Open_storePopUp");
    game.frames(1);
    const gh::DrawList l = draw(game);
    const UiDraw* panel = ui_of(l, "storePopUp", UiDraw::Kind::Image);
    ASSERT_NE(panel, nullptr);
    for (const char* hud : {"coinsShowUI", "homeKeyShow", "LVL_TXT"}) {
        const UiDraw* text = ui_of(l, hud, UiDraw::Kind::Text);
        ASSERT_NE(text, nullptr) << hud;
        // A lower address in the same list means drawn earlier, hence underneath the panel.
        EXPECT_LT(text, panel) << hud << " is drawn over the open shop";
    }
}

// A panel over the game dims the whole screen just before its own face, so the HUD and the table
// sit back behind it; a closed panel dims nothing.
TEST_F(DrawListTest, APanelOverTheGameDimsTheScreenBehindIt) {
    // Gathers the entries whose path ends in "#backdrop", in draw order. The pointers belong to
    // the list passed in, so a caller that reads through them must keep that list alive.
    auto backdrops = [](const gh::DrawList& l) {
        std::vector<const UiDraw*> out;
        for (const UiDraw& d : l.ui)
            if (d.object.ends_with("#backdrop")) out.push_back(&d);
        return out;
    };
    EXPECT_TRUE(backdrops(draw(game)).empty());
    for (const char* name : {"storePopUp", "Spinner", "keysPopUp", "settingPopUp"}) {
        SCOPED_TRACE(name);
        game.app.driver().click(std::string("Open_") + name);
        game.frames(1);
        const gh::DrawList l = draw(game);
        const auto dims = backdrops(l);
        ASSERT_EQ(dims.size(), 1u);
        const UiDraw* panel = ui_of(l, name, UiDraw::Kind::Image);
        ASSERT_NE(panel, nullptr);
        // The entries are contiguous in l.ui, so adding one to the backdrop's address gives the
        // very next thing drawn. Anything slipped between the two would escape the dimming.
        EXPECT_EQ(dims[0] + 1, panel) << "right before the panel's face";
        EXPECT_EQ(dims[0]->rect.min, gh::Vec2(0));
        EXPECT_EQ(dims[0]->rect.max, l.screen);
        EXPECT_GT(dims[0]->color.a, 0.2f);
        // Closed again before the next name, since the check for exactly one backdrop would fail
        // with two panels open.
        game.app.driver().click(std::string("Close_") + name);
        game.frames(1);
    }
}

TEST(LookTint, PressedDarkensDisabledDrainsColour) {
    const gh::Color c(0.2f, 0.8f, 0.4f, 1);
    EXPECT_EQ(gh::look_tint(c, gh::UiLook::Normal), c);
    const gh::Color p = gh::look_tint(c, gh::UiLook::Pressed);
    EXPECT_LT(p.g, c.g);
    EXPECT_EQ(p.a, c.a);
    const gh::Color d = gh::look_tint(c, gh::UiLook::Disabled);
    // The gap between green and red starts at 0.8 - 0.2 = 0.6, so the disabled colour must keep
    // less than 0.3 of it.
    EXPECT_LT(std::abs(d.g - d.r), std::abs(c.g - c.r) * 0.5f);
}

TEST_F(DrawListTest, UiScalesWithThePictureAndTheWindow) {
    const UiDraw* a = nullptr;
    // Kept in a named variable because the pointer taken from it is read until the end of the
    // test.
    const gh::DrawList base = draw(game);
    a = ui_of(base, "coinsShowUI", UiDraw::Kind::Text);
    // A high-DPI drawable: twice the pixels for the same screen units.
    const gh::DrawList hi = draw(game, {2560, 1440}, 2);
    const UiDraw* b = ui_of(hi, "coinsShowUI", UiDraw::Kind::Text);
    EXPECT_NEAR(b->rect.min.x, a->rect.min.x * 2, 1e-3);
    EXPECT_NEAR(b->rect.max.y, a->rect.max.y * 2, 1e-3);
    EXPECT_NEAR(b->font_size, a->font_size * 2, 1e-3);
    // A smaller window shrinks the layout; anchors keep the HUD in its corner.
    game.engine().set_screen_size({640, 360});
    // Engine and draw settings now both say 640 by 360, half the base in each direction, so the
    // font must come out at half its size.
    const gh::DrawList small = draw(game, {640, 360});
    const UiDraw* c = ui_of(small, "coinsShowUI", UiDraw::Kind::Text);
    EXPECT_NEAR(c->font_size, a->font_size / 2, 1e-3);
    const UiDraw* tap = ui_of(small, "BT_Tap_To_Speed_Inc", UiDraw::Kind::Image);
    // The button's far corner must pass x = 544 and y = 306, which holds only if it stays anchored
    // to the bottom right while the layout shrinks.
    EXPECT_GT(tap->rect.max.x, 640 * 0.85f);
    EXPECT_GT(tap->rect.max.y, 360 * 0.85f);
}

TEST_F(DrawListTest, CameraFramesTableAndMachineOnWideAndTallScreens) {
    std::vector<gh::Vec3> corners;
    for (const char* name : {"Table", "WallBack"}) {
        gh::SceneObject& o = game.find(name);
        // The collider's size is used directly as a world size around the object's position; no
        // rotation or scale is applied.
        const gh::Vec3 half = o.get<gh::BoxCollider>()->size() * 0.5f;
        // The three low bits of k choose the sign on each axis, so 0 to 7 covers the eight
        // corners. For k = 5 the corner is +x, -y, +z.
        for (int k = 0; k < 8; ++k)
            corners.push_back(o.position() + gh::Vec3(k & 1 ? half.x : -half.x,
                                                      k & 2 ? half.y : -half.y,
                                                      k & 4 ? half.z : -half.z));
    }
    for (gh::Vec2 screen :
         {gh::Vec2(1280, 720), gh::Vec2(720, 1280), gh::Vec2(2560, 1080), gh::Vec2(1024, 768)}) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        // The camera maps points with the engine's screen size and the list is built with the size
        // it is given, so both need the same value for the comparison below to mean anything.
        game.engine().set_screen_size(screen);
        const gh::DrawList l = draw(game, screen);
        const gh::Mat4 vp = l.view.projection * l.view.view;
        gh::Camera* cam = gh::main_camera(game.scene());
        for (auto& p : corners) {
            const gh::Vec4 clip = vp * gh::Vec4(p, 1);
            // Dividing by w turns clip space into the -1 to 1 range; a corner outside it would be
            // off the picture.
            const gh::Vec2 ndc = gh::Vec2(clip) / clip.w;
            EXPECT_LE(std::abs(ndc.x), 1.0f);
            EXPECT_LE(std::abs(ndc.y), 1.0f);
            // Dragging maps pixels through the camera: it must agree with the picture.
            const gh::Vec3 s = cam->world_to_screen(p);
            EXPECT_NEAR(s.x, (ndc.x * 0.5f + 0.5f) * screen.x, 0.5f);
            // Screen y grows downwards while ndc y grows upwards, hence the minus: ndc.y = 1 gives
            // 0, the top edge, and ndc.y = -1 gives the full height. Half a pixel of difference is
            // allowed.
            EXPECT_NEAR(s.y, (0.5f - ndc.y * 0.5f) * screen.y, 0.5f);
        }
    }
}

// Runs a drop for three seconds; with `drawing`, builds the draw list every frame and counts
// the particles. Returns the game's dump.
std::string drop_run(bool drawing, size_t* dust = nullptr, size_t* coins = nullptr) {
    // With drawing on, both counters must be given, because they are written without a null check.
    // They are added to and not reset, so the caller starts them at zero.
    TempDir dir;
    Game g(dir.path(), 7);
    g.run(0.5);
    g.drag("Slot_0");
    // 180 frames make three seconds at 60 frames a second.
    for (int f = 0; f < 180; ++f) {
        g.frames(1);
        if (!drawing) continue;
        const gh::DrawList l = draw(g);
        for (auto& p : l.particles) {
            *dust += p.kind == gh::ParticleKind::Dust;
            *coins += p.kind == gh::ParticleKind::Coin;
            EXPECT_GT(p.color.a, 0);
        }
        if (f == 179) {
            // Particles are a function of the frame: the same list twice.
            const auto again = draw(g).particles;
            EXPECT_EQ(again.size(), l.particles.size());
            // Bounded by both sizes, because the size check above reports a mismatch but does not
            // stop the run.
            for (size_t i = 0; i < again.size() && i < l.particles.size(); ++i)
                EXPECT_EQ(again[i].position, l.particles[i].position);
        }
    }
    // The state comes back as text, so two runs can be compared with a single string equality.
    return g.app.driver().dump().dump();
}

TEST(DrawListParticles, DropShowsDustAndFlyingCoinsWithoutTouchingTheGame) {
    size_t dust = 0, coins = 0;
    const std::string drawn = drop_run(true, &dust, &coins);
    EXPECT_GT(dust, 0u);
    EXPECT_GT(coins, 0u);
    // Same seed without drawing: drawing never changes what the game does.
    EXPECT_EQ(drawn, drop_run(false));
}

TEST_F(DrawListTest, PayoutLabelRisesAndFades) {
    game.drag("Slot_0");
    game.run(2.05);  // the payout's label shows 2 s after the drop
    // Finds the payout label by its leading '+', testing for empty text before reading the first
    // character. It returns a copy because the list it searches is gone once the lambda returns.
    auto label = [&]() -> std::optional<UiDraw> {
        for (auto& d : draw(game).ui)
            if (d.kind == UiDraw::Kind::Text && !d.text.empty() && d.text[0] == '+') return d;
        return std::nullopt;
    };
    const auto first = label();
    ASSERT_TRUE(first);
    game.run(0.9);
    const auto later = label();
    ASSERT_TRUE(later);
    EXPECT_LT(later->rect.min.y, first->rect.min.y) << "rises";
    EXPECT_LT(later->color.a, first->color.a * 0.6f) << "fades";
    // About 3.95 s after the drop, nearly two seconds after the label appeared.
    game.run(1.0);
    EXPECT_FALSE(label()) << "gone at the end of its life";
}

TEST_F(DrawListTest, ToastShowsOnTopWhileItLasts) {
    gh::Toast::of(game.engine()).show("Please Check Your Internet Connection!");
    game.frames(20);
    const gh::DrawList l = draw(game);
    // Requires something besides the toast, so that being last in the list really means being on
    // top of something.
    ASSERT_GE(l.ui.size(), 2u);
    EXPECT_EQ(l.ui.back().text, "Please Check Your Internet Connection!");
    EXPECT_GT(l.ui.back().color.a, 0.9f);
    game.run(2.5);
    for (auto& d : draw(game).ui)
        EXPECT_NE(d.text, "Please Check Your Internet Connection!");
}

TEST_F(DrawListTest, CaptionsOfPictureIconsSitUnderThePicture) {
    const gh::DrawList l = draw(game);
    const UiDraw* shop = ui_of(l, "Open_storePopUp_Text", UiDraw::Kind::Text);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->align, gh::TextAlign::Bottom);
    const UiDraw* tap = ui_of(l, "BT_Tap_To_Speed_Inc_Text", UiDraw::Kind::Text);
    ASSERT_NE(tap, nullptr);
    // The shop's caption sits at the bottom to leave its picture visible, while a button without a
    // picture has nothing to keep clear.
    EXPECT_EQ(tap->align, gh::TextAlign::Center) << "a plain badge keeps its caption across it";
}

}  // namespace
