// The renderer keeps the last frame's scene (and, on a CPU rasteriser, the window's picture) and
// draws again only where something changed. In a real window: after each change the kept picture
// must equal what a fresh renderer draws of the same frame, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/mesh/primitives.h"
#include "platform/render/draw_list.h"
#include "platform/render/gl/renderer.h"
#include "tests/render_gl/gl_context.h"

#include <SDL.h>

namespace {

using gh::Color;
using gh::DrawList;
using gh::Mat4;
using gh::Vec3;

constexpr int kW = 640, kH = 360;

std::shared_ptr<const gh::Mesh> box_mesh(Vec3 half, Color c) {
    auto m = std::make_shared<gh::Mesh>();
    m->parts.push_back(gh::make_box(half, Mat4(1), c));
    return m;
}

void look_from(DrawList& l, Vec3 eye) {
    // The engine's camera space: left-handed, looking along +z.
    l.view.valid = true;
    l.view.position = eye;
    l.view.view = glm::lookAtLH(eye, Vec3(0, 0, 0), Vec3(0, 1, 0));
    l.view.projection = glm::perspectiveLH_NO(glm::radians(50.0f), float(kW) / kH, 0.3f, 100.0f);
}

// A table with things on it and above it, their shadows on it, a dialog's dim and its panel.
struct World {
    std::shared_ptr<const gh::Mesh> floor = box_mesh(Vec3(6, 0.1f, 6), Color(0.6f, 0.5f, 0.4f, 1));
    std::shared_ptr<const gh::Mesh> cube = box_mesh(Vec3(0.4f), Color(1));
    std::shared_ptr<const gh::Mesh> slab = box_mesh(Vec3(1.2f, 0.05f, 0.6f), Color(1));
    DrawList list;

    World() {
        list.screen = gh::Vec2(kW, kH);
        look_from(list, Vec3(0, 6, -8));
        list.light.direction = glm::normalize(Vec3(0.4f, -1, 0.3f));
        list.light.shadow_radius = 7;
        add(floor, glm::translate(Mat4(1), Vec3(0, -0.1f, 0)), Color(1));
        for (int i = 0; i < 4; ++i)
            add(cube, glm::translate(Mat4(1), Vec3(-2.4f + 1.6f * float(i), 0.4f, 0.5f)),
                Color(0.3f + 0.2f * float(i), 0.5f, 0.8f, 1));
        // High above the table: its shadow falls far from where it is drawn.
        add(slab, glm::translate(Mat4(1), Vec3(-1, 3, 1.5f)), Color(0.9f, 0.3f, 0.3f, 1));
        gh::UiDraw dim;
        dim.name = "dim";
        dim.rect = {gh::Vec2(0), gh::Vec2(kW, kH)};
        dim.color = Color(0, 0, 0, 0.5f);
        list.ui.push_back(dim);
        gh::UiDraw panel;
        panel.name = "panel";
        panel.rect = {gh::Vec2(16, 16), gh::Vec2(160, 90)};  // clear of the things and shadows
        panel.color = Color(0.9f, 0.85f, 0.7f, 1);
        list.ui.push_back(panel);
    }
    void add(std::shared_ptr<const gh::Mesh> m, const Mat4& model, Color c) {
        list.meshes.push_back({std::move(m), model, {c}});
    }
    Mat4& model(size_t i) { return list.meshes[i].model; }
};

std::vector<uint8_t> picture(gh::gl::Renderer& r, const DrawList& l, int w, int h) {
    r.draw(l, w, h);
    int rw = 0, rh = 0;
    return r.read_rgba(rw, rh);
}

// How many pixels of two pictures differ by more than the rounding of two ways to the same
// colour (a step or two in a channel, at a few pixels, between two renderers' passes alike).
size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size()) / 4;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        int most = 0;
        for (size_t k = 0; k < 3; ++k)
            most = std::max(most, std::abs(int(a[i + k]) - int(b[i + k])));
        n += most > 2;
    }
    return n;
}

// A second hidden window with a context of its own, beside the test's first: each renderer
// keeps its own window's picture.
class SecondWindow {
  public:
    SecondWindow() {
        window_ = SDL_CreateWindow("grindhall-test-2", 0, 0, kW, kH,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
    }
    ~SecondWindow() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
    }
    bool ok() const { return context_ != nullptr; }
    void use() { SDL_GL_MakeCurrent(window_, context_); }
    void swap() { SDL_GL_SwapWindow(window_); }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

struct Change {
    const char* what;
    std::function<void(World&, int step)> apply;  // step 1, 2, 3: the change goes on
    bool kept;  // the frame after it comes from the kept scene (else drawn whole)
    int w = kW, h = kH;
};

TEST(KeptScene, EveryChangeShowsAsAFreshRendererDrawsIt) {
    HiddenGlWindow window(kW, kH);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL 3.3 context: " << window.error();
    SDL_Window* first = SDL_GL_GetCurrentWindow();
    SDL_GLContext first_context = SDL_GL_GetCurrentContext();
    const auto use_first = [&] { SDL_GL_MakeCurrent(first, first_context); };
    SecondWindow second;
    ASSERT_TRUE(second.ok()) << SDL_GetError();

    const std::vector<Change> changes = {
        {"a still cube moved by code",
         [](World& w, int s) { w.model(2) = glm::translate(w.model(2), Vec3(0.3f * s, 0, 0.2f)); },
         true},
        {"a cube gone", [](World& w, int) { w.list.meshes.erase(w.list.meshes.begin() + 3); },
         true},
        {"a cube come",
         [](World& w, int s) {
             w.add(w.cube, glm::translate(Mat4(1), Vec3(0.5f * float(s), 0.4f, -1.5f)), Color(1));
         },
         true},
        {"a cube's colour",
         [](World& w, int s) { w.list.meshes[1].colors = {Color(0.2f * float(s), 1, 0.2f, 1)}; },
         true},
        {"the slab high up moved: its shadow moves far away",
         [](World& w, int s) {
             w.model(5) = glm::rotate(w.model(5), 0.2f * float(s), Vec3(0, 1, 0));
         },
         true},
        {"a cube turning in place",
         [](World& w, int s) {
             w.model(4) = glm::rotate(w.model(4), 0.3f * float(s), Vec3(1, 0, 0));
         },
         true},
        {"sparks flying",
         [](World& w, int s) {
             for (int i = 0; i < 5; ++i) {
                 gh::ParticleDraw p;
                 p.position = Vec3(-1 + 0.4f * float(i), 1 + 0.2f * float(s), 0);
                 p.size = 0.3f;
                 p.color = Color(1, 0.8f, 0.2f, 0.8f);
                 p.kind = gh::ParticleKind::Spark;
                 w.list.particles.push_back(p);
             }
         },
         true},
        {"the camera shakes",
         [](World& w, int s) { look_from(w.list, Vec3(0.05f * float(s), 6, -8)); }, false},
        {"the dialog's dim fades",
         [](World& w, int s) { w.list.ui[0].color.a = 0.5f - 0.1f * float(s); }, false},
        {"the light turns",
         [](World& w, int s) {
             w.list.light.direction = glm::normalize(Vec3(0.4f + 0.1f * float(s), -1, 0.3f));
         },
         false},
        {"the panel moves over a still scene",
         [](World& w, int s) {
             w.list.ui[1].rect.min.x += 10.0f * float(s);
             w.list.ui[1].rect.max.x += 10.0f * float(s);
         },
         true},
        {"the window is made smaller", [](World&, int) {}, false, kW - 80, kH - 40},
    };

    // Where the renderer starts here, then with MSAA and lit per pixel (the scene resolved
    // into the window), and with the scene drawn at half size and stretched.
    std::vector<gh::gl::Quality> qualities;
    {
        use_first();
        gh::gl::Renderer probe;
        qualities.push_back(probe.quality());
    }
    gh::gl::Quality msaa;
    msaa.msaa_samples = 4;
    msaa.shadow_size = 2048;
    qualities.push_back(msaa);
    gh::gl::Quality half = qualities[0];
    half.render_scale = 0.5f;
    qualities.push_back(half);

    for (const gh::gl::Quality& q : qualities)
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE("msaa " + std::to_string(q.msaa_samples) + " scale " +
                         std::to_string(q.render_scale));
            World world;
            // The same frames, one renderer keeping its scene, one drawing each whole, each in a
            // window of its own.
            use_first();
            auto kept = std::make_unique<gh::gl::Renderer>();
            kept->set_quality(q);
            second.use();
            auto whole = std::make_unique<gh::gl::Renderer>();
            whole->set_keep_scene(false);
            whole->set_quality(q);
            int w = kW, h = kH;  // the window's size until the change
            const auto both = [&](std::vector<uint8_t>* got, std::vector<uint8_t>* want) {
                // Screen sizes follow the window: the list says what the picture is drawn for.
                world.list.screen = gh::Vec2(float(w), float(h));
                if (want) {
                    second.use();
                    *want = picture(*whole, world.list, w, h);
                    second.swap();
                }
                use_first();
                *got = picture(*kept, world.list, w, h);
                SDL_GL_SwapWindow(first);
            };
            std::vector<uint8_t> got, want;
            // Long enough for the still things to settle and the window to be trusted.
            for (int i = 0; i < 40; ++i)
                both(&got, nullptr);
            for (int step = 1; step <= 3; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                c.apply(world, step);
                w = c.w;
                h = c.h;
                both(&got, &want);
                if (step == 1) {
                    EXPECT_EQ(kept->stats().scene_areas >= 0, c.kept);
                }
                EXPECT_EQ(differing(got, want), 0u);
                // And the frame after, when nothing changed any more.
                both(&got, &want);
                EXPECT_EQ(differing(got, want), 0u);
            }
            use_first();
            kept.reset();
            second.use();
            whole.reset();
        }
    use_first();
}

// A scene where nothing changes is not drawn again, and on this CPU rasteriser the window keeps
// its picture: the frames cost the areas that change, not the whole window.
TEST(KeptScene, AStillSceneIsKeptInTheWindow) {
    HiddenGlWindow window(kW, kH);
    if (!window.ok()) GTEST_SKIP() << "no OpenGL 3.3 context: " << window.error();
    World world;
    gh::gl::Renderer r;
    r.set_auto_quality(false);
    for (int i = 0; i < 10; ++i) {
        r.draw(world.list, kW, kH);
        SDL_GL_SwapWindow(SDL_GL_GetCurrentWindow());
    }
    EXPECT_EQ(r.stats().scene_areas, 0);
    if (r.stats().software) {
        EXPECT_TRUE(r.stats().window_kept);
    }
    world.model(2) = glm::translate(world.model(2), Vec3(0.1f, 0, 0));
    r.draw(world.list, kW, kH);
    EXPECT_GE(r.stats().scene_areas, 1);
    EXPECT_LT(r.stats().scene_redrawn, 0.5);
}

}  // namespace
