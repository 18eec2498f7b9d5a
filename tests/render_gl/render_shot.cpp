// Renders the real main scene to a PNG through the OpenGL renderer, for looking at the picture:
//   render_shot OUT.png [W H] [--drop SECONDS] [--frames N] [--f3]
// Run under a display (xvfb-run -a -s "-screen 0 1280x720x24" render_shot out.png).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "app/game_app.h"
#include "platform/render/draw_list.h"
#include "platform/render/gl/renderer.h"
#include "tests/render_gl/gl_context.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: render_shot OUT.png [W H] [--drop SECONDS] [--frames N] [--f3]\n");
        return 2;
    }
    int w = 1280, h = 720;
    double drop = -1;
    long frames = 60;
    bool f3 = false;
    int pos = 0;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--drop") && i + 1 < argc)
            drop = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--f3"))
            f3 = true;
        else if (pos == 0 && ++pos)
            w = std::atoi(argv[i]);
        else
            h = std::atoi(argv[i]);
    }
    HiddenGlWindow win(w, h);
    if (!win.ok()) {
        std::fprintf(stderr, "render_shot: %s\n", win.error().c_str());
        return 1;
    }
    const auto dir = std::filesystem::temp_directory_path() / "grindhall-render-shot";
    std::filesystem::remove_all(dir);
    AppOptions o;
    o.data_dir = dir;
    GameApp app(o);
    app.engine().set_screen_size({float(w), float(h)});
    app.frames(frames);
    if (drop >= 0) {
        app.driver().press("Slot_0");
        app.driver().move("DropZone");
        app.driver().release();
        app.wait(drop);
    }
    gh::gl::Renderer r;
    gh::DrawSettings s;
    s.screen = {float(w), float(h)};
    gh::gl::Overlay ov;
    ov.shown = f3;
    ov.fps = 60;
    ov.frame_ms = 16.7;
    r.set_overlay(ov);
    const gh::DrawList list = gh::build_draw_list(*app.engine().scene(), s);
    r.draw(list, w, h);
    r.draw(list, w, h);  // the second frame has every glyph and icon in the atlas already
    int rw = 0, rh = 0;
    auto px = r.read_rgba(rw, rh);
    if (!stbi_write_png(argv[1], rw, rh, 4, px.data(), rw * 4)) return 1;
    std::printf("%s: %dx%d, %zu meshes, %zu particles, %zu ui, %d draw calls, %ld triangles\n",
                argv[1], rw, rh, list.meshes.size(), list.particles.size(), list.ui.size(),
                r.stats().draw_calls, r.stats().triangles);
    return 0;
}
