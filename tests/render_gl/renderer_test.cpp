// The OpenGL renderer in a hidden window: known lists in, pixels out.
#include "platform/render/gl/renderer.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/mesh/primitives.h"
#include "tests/render_gl/gl_context.h"

namespace {

constexpr int W = 160, H = 120;

class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<HiddenGlWindow>(W, H);
        if (!window->ok()) GTEST_SKIP() << "no OpenGL 3.3 context: " << window->error();
        renderer = std::make_unique<gh::gl::Renderer>();
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
    }
    // A camera 4 units in front of the origin, looking at it (+z forward, left-handed).
    gh::DrawList scene() const {
        gh::DrawList l;
        l.screen = {W, H};
        l.clear = {0, 0, 0.5f, 1};
        l.view.valid = true;
        l.view.position = {0, 0, -4};
        l.view.view = glm::translate(gh::Mat4(1), gh::Vec3(0, 0, 4));
        l.view.projection =
            glm::perspectiveLH_NO(glm::radians(50.0f), float(W) / float(H), 0.3f, 100.0f);
        l.light.direction = glm::normalize(gh::Vec3(0.2f, -0.5f, 1));
        l.light.shadow_center = {0, 0, 0};
        l.light.shadow_radius = 3;
        return l;
    }
    std::vector<uint8_t> frame(const gh::DrawList& l) {
        renderer->draw(l, W, H);
        int w = 0, h = 0;
        auto px = renderer->read_rgba(w, h);
        EXPECT_EQ(w, W);
        EXPECT_EQ(h, H);
        return px;
    }
    static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) {
        return &px[(size_t(y) * W + size_t(x)) * 4];
    }
    std::unique_ptr<HiddenGlWindow> window;
    std::unique_ptr<gh::gl::Renderer> renderer;
};

std::shared_ptr<const gh::Mesh> cube(float half) {
    auto m = std::make_shared<gh::Mesh>();
    m->parts.push_back(gh::make_box(gh::Vec3(half), gh::Mat4(1), gh::Color(1)));
    return m;
}

TEST_F(RendererTest, DrawsLitMeshesInTheirColourOverTheClearColour) {
    gh::DrawList l = scene();
    l.meshes.push_back({cube(0.6f), gh::Mat4(1), {gh::Color(1, 0, 0, 1)}});
    const auto px = frame(l);
    const uint8_t* mid = at(px, W / 2, H / 2);
    EXPECT_GT(mid[0], 60);
    EXPECT_LT(mid[1], mid[0] / 3);
    EXPECT_LT(mid[2], mid[0] / 3);
    const uint8_t* corner = at(px, 2, 2);
    EXPECT_LE(corner[0], 2);
    EXPECT_NEAR(corner[2], 128, 2);
}

TEST_F(RendererTest, UiBoxesAndTextLandWhereTheListSays) {
    gh::DrawList l;
    l.screen = {W, H};
    l.clear = {0, 0, 0, 1};
    gh::UiDraw box;
    box.rect = {{10, 10}, {50, 40}};
    box.color = {0, 1, 0, 1};
    l.ui.push_back(box);
    gh::UiDraw text;
    text.kind = gh::UiDraw::Kind::Text;
    text.rect = {{60, 60}, {150, 110}};
    text.text = "$1.0K";
    text.font_size = 30;
    text.color = {1, 1, 1, 1};
    l.ui.push_back(text);
    const auto px = frame(l);
    EXPECT_GT(at(px, 30, 25)[1], 250);
    EXPECT_LT(at(px, 30, 25)[0], 5);
    EXPECT_LT(at(px, 5, 5)[1], 5) << "nothing outside the box";
    int lit = 0;
    for (int y = 60; y < 110; ++y)
        for (int x = 60; x < 150; ++x)
            lit += at(px, x, y)[0] > 128;
    EXPECT_GT(lit, 60) << "the text's region holds glyphs";
    EXPECT_GT(renderer->text_width("$1.0K", 30), 40);
}

TEST_F(RendererTest, DrawCallsStayFlatAsPiecesGrowAndGoneMeshesLeaveTheCache) {
    auto calls = [&](int pieces, std::vector<std::shared_ptr<const gh::Mesh>>& keep) {
        gh::DrawList l = scene();
        auto shared = cube(0.05f);
        for (int i = 0; i < 10; ++i)  // one mesh drawn many times, as the knives are
            l.meshes.push_back({shared, glm::translate(gh::Mat4(1), gh::Vec3(i * 0.1f, 1, 0)), {}});
        for (int i = 0; i < pieces; ++i) {
            keep.push_back(cube(0.03f));
            l.meshes.push_back(
                {keep.back(),
                 glm::translate(gh::Mat4(1), gh::Vec3(i % 20 * 0.1f - 1, i / 20 * 0.1f - 1, 0)),
                 {gh::Color(0.8f, 0.6f, 0.3f, 1)}});
        }
        frame(l);
        return renderer->stats().draw_calls;
    };
    std::vector<std::shared_ptr<const gh::Mesh>> few, many;
    const int with_20 = calls(20, few);
    const int with_400 = calls(400, many);
    EXPECT_EQ(with_20, with_400);
    EXPECT_GE(renderer->stats().meshes_cached, 400);
    few.clear();
    many.clear();
    frame(scene());
    EXPECT_EQ(renderer->stats().meshes_cached, 0);
}

gh::gl::Quality full_quality() {
    gh::gl::Quality q;
    q.msaa_samples = 4;
    q.shadow_size = 2048;
    q.fine_shading = true;
    q.level = 0;
    return q;
}

TEST_F(RendererTest, QualityStepsDownToAFloor) {
    renderer->set_quality(full_quality());
    struct Step {
        int msaa, shadow;
        bool fine;
        int taps;
        float scale;
        bool operator==(const Step& o) const {
            return msaa == o.msaa && shadow == o.shadow && fine == o.fine && taps == o.taps &&
                   scale == o.scale;
        }
    };
    std::vector<Step> seen;
    std::vector<int> levels;
    while (renderer->lower_quality()) {
        const gh::gl::Quality& q = renderer->quality();
        seen.push_back(
            {q.msaa_samples, q.shadow_size, q.fine_shading, q.shadow_taps, q.render_scale});
        levels.push_back(q.level);
    }
    // The scene's own resolution goes last, once every cheaper look has been given up.
    const std::vector<Step> want = {{2, 2048, true, 4, 1},     {0, 2048, true, 4, 1},
                                    {0, 2048, false, 4, 1},    {0, 1024, false, 4, 1},
                                    {0, 1024, false, 1, 1},    {0, 512, false, 1, 1},
                                    {0, 512, false, 1, 0.75f}, {0, 512, false, 1, 0.5f}};
    EXPECT_TRUE(seen == want);
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    gh::DrawList l = scene();
    l.meshes.push_back({cube(0.6f), gh::Mat4(1), {gh::Color(1, 0, 0, 1)}});
    EXPECT_GT(at(frame(l), W / 2, H / 2)[0], 60) << "still draws at the floor";

    // A CPU rasteriser starts on that same path, at full scale, with its last four steps still
    // to go: one shadow tap first, the step that spares it most.
    renderer->set_quality(gh::gl::initial_quality("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_EQ(renderer->quality().render_scale, 1.0f);
    ASSERT_TRUE(renderer->lower_quality());
    EXPECT_EQ(renderer->quality().shadow_taps, 1);
    EXPECT_EQ(renderer->quality().shadow_size, 1024);
    ASSERT_TRUE(renderer->lower_quality());
    EXPECT_EQ(renderer->quality().shadow_size, 512);
    ASSERT_TRUE(renderer->lower_quality());
    EXPECT_EQ(renderer->quality().render_scale, 0.75f);
    ASSERT_TRUE(renderer->lower_quality());
    EXPECT_EQ(renderer->quality().render_scale, 0.5f);
    EXPECT_FALSE(renderer->lower_quality());

    // Slow frames lower it by itself; frames at 60 fps do not.
    renderer->set_quality(full_quality());
    for (int i = 0; i < 240; ++i)
        renderer->frame_time(1.0 / 60);
    EXPECT_TRUE(renderer->quality() == full_quality());
    EXPECT_FALSE(renderer->stats().auto_lowered);
    for (int i = 0; i < 120; ++i)
        renderer->frame_time(0.04);
    EXPECT_LT(renderer->quality().msaa_samples, 4);
    EXPECT_TRUE(renderer->stats().auto_lowered);

    // Frames in time that keep more than half a core busy are slow only on a CPU rasteriser,
    // whose pixels take that CPU from the game.
    renderer->set_quality(full_quality());
    for (int i = 0; i < 240; ++i)
        renderer->frame_time(1.0 / 60, 0.0125);
    EXPECT_EQ(renderer->quality().level > 0, renderer->stats().software);
    // However long they go on, such frames never cost the scene its resolution.
    for (int i = 0; i < 1200; ++i)
        renderer->frame_time(1.0 / 60, 0.0125);
    EXPECT_EQ(renderer->quality().render_scale, 1.0f);
    renderer->set_quality(full_quality());
    for (int i = 0; i < 240; ++i)
        renderer->frame_time(1.0 / 60, 0.004);
    EXPECT_TRUE(renderer->quality() == full_quality()) << "a quarter of a core is not slow";
}

TEST(RendererQuality, CpuRasterisersStartLowAndGpusAtFull) {
    struct Case {
        const char* gl_renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 SWRAST", true},
        // A GPU driver built on LLVM is still a GPU.
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gl_renderer);
        EXPECT_EQ(gh::gl::is_software_renderer(c.gl_renderer), c.software);
        const gh::gl::Quality q = gh::gl::initial_quality(c.gl_renderer);
        if (c.software) {
            EXPECT_EQ(q.msaa_samples, 0);
            EXPECT_EQ(q.shadow_size, 1024);
            EXPECT_FALSE(q.fine_shading);
            EXPECT_GT(q.level, 0);
        } else {
            EXPECT_TRUE(q == full_quality());
        }
    }
}

TEST_F(RendererTest, StartsAtTheQualityOfItsRendererAndSaysSo) {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(renderer->quality() == gh::gl::initial_quality(name)) << name;
    EXPECT_EQ(renderer->stats().software, gh::gl::is_software_renderer(name));

    // F3's box names the quality: its rows differ with the overlay on.
    gh::DrawList l = scene();
    l.meshes.push_back({cube(0.6f), gh::Mat4(1), {gh::Color(1, 0, 0, 1)}});
    const auto plain = frame(l);
    gh::gl::Overlay o;
    o.shown = true;
    renderer->set_overlay(o);
    const auto shown = frame(l);
    int changed = 0;
    for (int y = H / 2; y < H; ++y)
        for (int x = 0; x < W / 2; ++x)
            changed += std::abs(int(at(plain, x, y)[1]) - int(at(shown, x, y)[1])) > 40;
    EXPECT_GT(changed, 100) << "the statistics box in the lower left";
}

// A cube over a plate with the light straight above: the plate under the cube is in shadow and
// the plate beside it is lit, whatever the quality. Without MSAA the scene is drawn straight
// into the window; with it, through a target of its own that is then resolved.
TEST_F(RendererTest, ShadowsFallAtEveryQuality) {
    gh::DrawList l = scene();
    const gh::Vec3 eye(0, 2.5f, -3.5f);
    l.view.position = eye;
    l.view.view = glm::lookAtLH(eye, gh::Vec3(0, -1, 0), gh::Vec3(0, 1, 0));
    l.light.direction = glm::normalize(gh::Vec3(0.001f, -1, 0.001f));
    l.light.shadow_center = {0, -0.5f, 0};
    l.light.shadow_radius = 2.5f;
    auto plate = std::make_shared<gh::Mesh>();
    plate->parts.push_back(gh::make_box(gh::Vec3(3, 0.05f, 3), gh::Mat4(1), gh::Color(1)));
    l.meshes.push_back({plate,
                        glm::translate(gh::Mat4(1), gh::Vec3(0, -1, 0)),
                        {gh::Color(0.45f, 0.45f, 0.45f, 1)}});
    l.meshes.push_back({cube(0.4f), gh::Mat4(1), {gh::Color(0.2f, 0.4f, 0.9f, 1)}});
    auto pixel_of = [&](gh::Vec3 p) {
        const glm::vec4 c = l.view.projection * l.view.view * glm::vec4(p, 1);
        return glm::ivec2(int((c.x / c.w * 0.5f + 0.5f) * W), int((0.5f - c.y / c.w * 0.5f) * H));
    };
    // Just in front of the cube, on the plate, and well to its side.
    const glm::ivec2 under = pixel_of({0, -0.94f, -0.25f}), beside = pixel_of({1.3f, -0.94f, 0});
    ASSERT_TRUE(under.x > 0 && under.x < W && under.y > 0 && under.y < H);
    ASSERT_TRUE(beside.x > 0 && beside.x < W && beside.y > 0 && beside.y < H);

    struct Case {
        int msaa, shadow;
        bool fine;
        int taps;
    };
    const Case cases[] = {{4, 2048, true, 4},
                          {0, 2048, true, 4},
                          {0, 1024, false, 4},
                          {0, 1024, false, 1},
                          {2, 512, false, 1}};
    std::vector<int> lit_values;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MSAA " << c.msaa << ", shadow " << c.shadow << " x"
                                        << c.taps << (c.fine ? ", per pixel" : ", per vertex"));
        gh::gl::Quality q;
        q.msaa_samples = c.msaa;
        q.shadow_size = c.shadow;
        q.fine_shading = c.fine;
        q.shadow_taps = c.taps;
        renderer->set_quality(q);
        const auto px = frame(l);
        const int in_shadow = at(px, under.x, under.y)[0], lit = at(px, beside.x, beside.y)[0];
        EXPECT_GT(lit, 120);
        EXPECT_LT(in_shadow, lit * 2 / 3);
        lit_values.push_back(lit);
        EXPECT_NEAR(at(px, 2, 2)[2], 128, 2) << "the clear colour around";
    }
    // The two shadings light a flat face alike.
    for (int v : lit_values)
        EXPECT_NEAR(v, lit_values[0], 8);
}

// Still things cast from a map drawn once, moving ones on top each frame: the picture is the one
// a renderer drawing every shadow afresh makes, when things move, stop, or a still one moves.
TEST_F(RendererTest, StillShadowsAreDrawnOnceAndTheMapStaysTrue) {
    gh::DrawList l = scene();
    const gh::Vec3 eye(0, 2.5f, -3.5f);
    l.view.position = eye;
    l.view.view = glm::lookAtLH(eye, gh::Vec3(0, -1, 0), gh::Vec3(0, 1, 0));
    l.light.direction = glm::normalize(gh::Vec3(0.3f, -1, 0.2f));
    l.light.shadow_center = {0, -0.5f, 0};
    l.light.shadow_radius = 2.5f;
    auto plate = std::make_shared<gh::Mesh>();
    plate->parts.push_back(gh::make_box(gh::Vec3(3, 0.05f, 3), gh::Mat4(1), gh::Color(1)));
    l.meshes.push_back({plate,
                        glm::translate(gh::Mat4(1), gh::Vec3(0, -1, 0)),
                        {gh::Color(0.45f, 0.45f, 0.45f, 1)}});
    l.meshes.push_back({cube(0.3f),
                        glm::translate(gh::Mat4(1), gh::Vec3(-0.6f, 0, 0)),
                        {gh::Color(0.2f, 0.4f, 0.9f, 1)}});
    l.meshes.push_back({cube(0.2f), gh::Mat4(1), {gh::Color(0.9f, 0.4f, 0.2f, 1)}});
    gh::gl::Quality q;
    q.msaa_samples = 0;
    q.shadow_size = 1024;
    q.fine_shading = false;
    renderer->set_quality(q);
    auto fresh = [&](const gh::DrawList& list) {
        gh::gl::Renderer other;
        other.set_quality(q);
        other.draw(list, W, H);
        int w = 0, h = 0;
        return other.read_rgba(w, h);
    };
    auto same = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t off = 0;
        for (size_t i = 0; i < a.size(); ++i)
            off += std::abs(int(a[i]) - int(b[i])) > 2;
        return off;
    };
    for (int f = 0; f < 40; ++f) {
        // The small cube keeps moving; the plate and the big cube stand still.
        l.meshes[2].model = glm::translate(gh::Mat4(1), gh::Vec3(0.5f, 0.1f * float(f % 5), 0));
        frame(l);
    }
    EXPECT_EQ(renderer->stats().still_draws, 2);
    const long redraws = renderer->stats().still_shadow_redraws;
    EXPECT_EQ(redraws, 1);
    l.meshes[2].model = glm::translate(gh::Mat4(1), gh::Vec3(0.7f, 0.2f, 0.1f));
    EXPECT_EQ(same(frame(l), fresh(l)), 0u) << "still map plus what moves";
    // A still thing that moves casts afresh at once.
    l.meshes[1].model = glm::translate(gh::Mat4(1), gh::Vec3(-0.2f, 0.3f, 0.4f));
    EXPECT_EQ(same(frame(l), fresh(l)), 0u) << "a still thing moved";
    EXPECT_EQ(renderer->stats().still_draws, 1);
}

// A UI that stays the same is laid over from its layer from its second frame on, with the same
// pixels as drawn quad by quad; a change draws it straight again, then into the layer afresh.
TEST_F(RendererTest, AStillUiComesFromItsLayerWithTheSamePixels) {
    gh::DrawList l = scene();
    l.meshes.push_back({cube(0.6f), gh::Mat4(1), {gh::Color(1, 0, 0, 1)}});
    gh::UiDraw dim;
    dim.name = "dim";
    dim.rect = {{0, 0}, {W, H}};
    dim.color = {0, 0, 0, 0.5f};
    l.ui.push_back(dim);
    gh::UiDraw box;
    box.rect = {{10, 10}, {70, 50}};
    box.color = {0.2f, 0.9f, 0.3f, 0.7f};
    l.ui.push_back(box);
    gh::UiDraw text;
    text.kind = gh::UiDraw::Kind::Text;
    text.rect = {{60, 60}, {150, 110}};
    text.text = "$1.0K";
    text.font_size = 30;
    text.color = {1, 1, 1, 1};
    l.ui.push_back(text);
    const auto differ = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t off = 0;
        for (size_t i = 0; i < a.size(); ++i)
            off += std::abs(int(a[i]) - int(b[i])) > 2;
        return off;
    };
    const auto straight = frame(l);
    EXPECT_FALSE(renderer->stats().ui_from_layer) << "a first frame is drawn straight";
    const auto layered = frame(l);
    EXPECT_TRUE(renderer->stats().ui_from_layer);
    EXPECT_EQ(renderer->stats().ui_layer_redraws, 1);
    EXPECT_EQ(differ(straight, layered), 0u);
    for (int i = 0; i < 5; ++i)
        frame(l);
    EXPECT_EQ(renderer->stats().ui_layer_redraws, 1) << "kept while the UI stays the same";

    l.ui[1].rect = {{20, 30}, {90, 70}};
    const auto moved = frame(l);
    EXPECT_FALSE(renderer->stats().ui_from_layer);
    EXPECT_GT(differ(moved, layered), 0u);
    EXPECT_EQ(differ(frame(l), moved), 0u) << "the layer drawn afresh";
    EXPECT_TRUE(renderer->stats().ui_from_layer);
    EXPECT_EQ(renderer->stats().ui_layer_redraws, 2);

    l.ui.clear();
    const auto bare = frame(l);
    EXPECT_FALSE(renderer->stats().ui_from_layer);
    EXPECT_EQ(differ(frame(l), bare), 0u) << "no UI: nothing laid over";
    EXPECT_GT(at(bare, W / 2, H / 2)[0], at(moved, W / 2, H / 2)[0]) << "the dim has gone";
}

// The scene at 75% and 50% of the window: still the whole scene, close to the full picture once
// stretched, while the UI over it is drawn at full size, pixel for pixel the same; F3 names the
// scale.
TEST_F(RendererTest, ASmallerSceneStaysWholeAndTheUiStaysSharp) {
    gh::DrawList l = scene();
    l.meshes.push_back({cube(0.6f), gh::Mat4(1), {gh::Color(1, 0, 0, 1)}});
    l.meshes.push_back({cube(0.2f),
                        glm::translate(gh::Mat4(1), gh::Vec3(-1.2f, 0.6f, 0)),
                        {gh::Color(0, 1, 0, 1)}});
    gh::UiDraw card;  // an opaque card with text on it: the text's pixels owe nothing to the scene
    card.rect = {{4, 80}, {100, 116}};
    card.color = {0.1f, 0.1f, 0.3f, 1};
    l.ui.push_back(card);
    gh::UiDraw text;
    text.kind = gh::UiDraw::Kind::Text;
    text.rect = {{8, 82}, {96, 114}};
    text.text = "Claim 1.5K";
    text.font_size = 16;
    text.color = {1, 1, 1, 1};
    l.ui.push_back(text);
    gh::gl::Quality q;
    q.msaa_samples = 0;
    q.shadow_size = 1024;
    q.fine_shading = false;
    q.shadow_taps = 1;
    renderer->set_quality(q);
    const auto full = frame(l);
    const auto in_card = [](int x, int y) { return x >= 4 && x < 100 && y >= 80 && y < 116; };
    for (const float scale : {0.75f, 0.5f}) {
        SCOPED_TRACE(scale);
        q.render_scale = scale;
        renderer->set_quality(q);
        const auto px = frame(l);
        EXPECT_EQ(renderer->stats().quality.render_scale, scale);
        int text_off = 0, lit_text = 0;
        double scene_diff = 0;
        int scene_px = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t *a = at(full, x, y), *b = at(px, x, y);
                if (in_card(x, y)) {
                    for (int k = 0; k < 3; ++k)
                        text_off += std::abs(int(a[k]) - int(b[k])) > 1;
                    lit_text += a[0] > 200;
                } else {
                    for (int k = 0; k < 3; ++k)
                        scene_diff += std::abs(int(a[k]) - int(b[k]));
                    ++scene_px;
                }
            }
        EXPECT_GT(lit_text, 30) << "the card holds its text";
        EXPECT_EQ(text_off, 0) << "the UI is drawn at full size";
        // Only the edges soften: the mean difference is a few levels.
        EXPECT_LT(scene_diff / (3.0 * scene_px), 6.0);
        // Both cubes are there, in their colours.
        EXPECT_GT(at(px, W / 2, H / 2)[0], 60);
        EXPECT_LT(at(px, W / 2, H / 2)[1], at(px, W / 2, H / 2)[0] / 3);
        int green = 0;
        for (int y = 0; y < H / 2; ++y)
            for (int x = 0; x < W / 3; ++x)
                green += at(px, x, y)[1] > 80 && at(px, x, y)[0] < 40;
        EXPECT_GT(green, 20) << "the small cube is drawn too";
    }
}

// F3's box names the scene's scale: its rows differ between the full and the smaller scene,
// drawn over a plain clear colour, which looks the same at any scale. The box needs a window tall
// enough for all its rows.
TEST(RendererOverlay, NamesTheScenesScale) {
    constexpr int w = 480, h = 400;
    HiddenGlWindow window(w, h);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL 3.3 context: " << window.error();
    gh::gl::Renderer renderer;
    gh::DrawList l;
    l.screen = {w, h};
    l.clear = {0.2f, 0.2f, 0.3f, 1};
    gh::gl::Overlay o;
    o.shown = true;
    renderer.set_overlay(o);
    const auto picture = [&](float scale) {
        gh::gl::Quality q = renderer.quality();
        q.render_scale = scale;
        renderer.set_quality(q);
        renderer.draw(l, w, h);
        renderer.draw(l, w, h);
        int rw = 0, rh = 0;
        return renderer.read_rgba(rw, rh);
    };
    const auto full = picture(1), half = picture(0.5f), again = picture(1);
    const auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        for (size_t i = 0; i + 3 < a.size(); i += 4)
            n += std::abs(int(a[i + 1]) - int(b[i + 1])) > 40;
        return n;
    };
    EXPECT_GT(differing(full, half), 20) << "the scale's row reads differently";
    EXPECT_EQ(differing(full, again), 0) << "and the same again at full scale";
}

// A dialog's full-screen dim is folded into the scene and the UI under it: the same picture as
// the dim blended over them, without the extra blend of every pixel.
TEST_F(RendererTest, AFullScreenDimIsFoldedIntoWhatItCovers) {
    gh::DrawList l = scene();
    l.meshes.push_back({cube(0.6f), gh::Mat4(1), {gh::Color(1, 0, 0, 1)}});
    gh::UiDraw under;  // a HUD box the dialog's backdrop covers
    under.rect = {{4, 4}, {40, 30}};
    under.color = {0, 1, 0, 1};
    l.ui.push_back(under);
    const auto plain = frame(l);
    gh::UiDraw dim;
    dim.name = "dim";
    dim.rect = {{0, 0}, {W, H}};
    dim.color = {0, 0, 0, 0.5f};
    l.ui.push_back(dim);
    gh::UiDraw over;  // the dialog, over the dim
    over.rect = {{110, 4}, {150, 30}};
    over.color = {0, 1, 0, 1};
    l.ui.push_back(over);
    for (int f = 0; f < 3; ++f) {  // drawn straight, then into the layer, then from it
        SCOPED_TRACE(f);
        const auto px = frame(l);
        EXPECT_TRUE(renderer->stats().dim_folded);
        EXPECT_NEAR(at(px, 2, H - 2)[2], at(plain, 2, H - 2)[2] / 2, 2) << "the clear colour";
        EXPECT_NEAR(at(px, W / 2, H / 2)[0], at(plain, W / 2, H / 2)[0] / 2, 2) << "the scene";
        EXPECT_NEAR(at(px, 20, 15)[1], 128, 2) << "the UI under the dim";
        EXPECT_GT(at(px, 130, 15)[1], 250) << "the dialog over it";
    }
    // A dim that covers part of the screen is a box like any other.
    l.ui[1].rect = {{0, 0}, {W / 2, H}};
    frame(l);
    EXPECT_FALSE(renderer->stats().dim_folded);
}

}  // namespace
