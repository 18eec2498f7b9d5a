// The OpenGL renderer in a hidden window: known lists in, pixels out.
#include "platform/render/gl/renderer.h"

#include <gtest/gtest.h>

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

TEST_F(RendererTest, QualityStepsDownToAFloor) {
    renderer->set_quality({4, 2048, 0});
    std::vector<std::pair<int, int>> seen;
    while (renderer->lower_quality())
        seen.push_back({renderer->quality().msaa_samples, renderer->quality().shadow_size});
    const std::vector<std::pair<int, int>> want = {{2, 2048}, {0, 2048}, {0, 1024}, {0, 512}};
    EXPECT_EQ(seen, want);
    gh::DrawList l = scene();
    l.meshes.push_back({cube(0.6f), gh::Mat4(1), {gh::Color(1, 0, 0, 1)}});
    EXPECT_GT(at(frame(l), W / 2, H / 2)[0], 60) << "still draws at the floor";

    // Slow frames lower it by itself.
    renderer->set_quality({4, 2048, 0});
    for (int i = 0; i < 120; ++i)
        renderer->frame_time(0.04);
    EXPECT_LT(renderer->quality().msaa_samples, 4);
    EXPECT_TRUE(renderer->stats().auto_lowered);
}

}  // namespace
