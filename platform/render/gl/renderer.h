#pragma once
// Draws a DrawList with OpenGL 3.3 core. Needs a current context (loaded through libepoxy)
// for its whole life, from construction to destruction; only the window face links it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/draw_list.h"

namespace gh::gl {

// What the picture costs. Lower levels trade looks for speed.
struct Quality {
    int msaa_samples = 4;    // 0, 2 or 4
    int shadow_size = 2048;  // shadow map side in texels; 0 turns shadows off
    // Lit per pixel with four filtered shadow taps; off: lit at the vertices with one tap.
    bool fine_shading = true;
    // Shadow taps a pixel: 4 soften an edge over three texels; 1 (itself filtered over 2x2)
    // costs a quarter as much on a CPU rasteriser, where the taps are most of the scene pass.
    int shadow_taps = 4;
    // The 3D scene's share of the window's pixels along each side: below 1 it is drawn into a
    // smaller target and stretched over the window with linear filtering; the UI stays sharp,
    // drawn at full size on top. Only the last steps down reach it.
    float render_scale = 1;
    int level = 0;  // 0 full, higher is cheaper (see Renderer::lower_quality)

    bool operator==(const Quality& o) const {
        return msaa_samples == o.msaa_samples && shadow_size == o.shadow_size &&
               fine_shading == o.fine_shading && shadow_taps == o.shadow_taps &&
               render_scale == o.render_scale && level == o.level;
    }
};

// True for the GL_RENDERER strings of Mesa's CPU rasterisers (llvmpipe, softpipe, swrast).
bool is_software_renderer(const std::string& gl_renderer);
// Where a renderer starts: full quality on a GPU; on a CPU rasteriser the cheapest picture
// that still looks finished (no MSAA, lit at the vertices, a 1024 map), since every pixel there
// costs CPU time the game needs too.
Quality initial_quality(const std::string& gl_renderer);

struct Stats {
    int draw_calls = 0;  // GL draw calls of the last frame, all passes
    long triangles = 0;  // triangles submitted by the last frame, all passes
    int meshes_cached = 0;
    int still_draws = 0;            // draws whose shadows came from the still map last frame
    long still_shadow_redraws = 0;  // times the still map was drawn, since the start
    bool ui_from_layer = false;     // the last frame's UI was laid over from the UI layer
    long ui_layer_redraws = 0;      // times the UI layer was drawn, since the start
    bool dim_folded = false;        // the last frame's full-screen dim was drawn into the scene
    // The last frame's scene came from the kept one, drawn again in this many areas (-1: drawn
    // whole), which held this share of its pixels.
    int scene_areas = -1;
    double scene_redrawn = 1;
    bool window_kept = false;  // and only those areas went to the window, which kept the rest
    Quality quality;
    bool auto_lowered = false;  // the renderer lowered the quality itself because frames ran slow
    bool software = false;      // drawing on a CPU rasteriser: started at a lower quality
};

// Numbers for the F3 overlay, gathered by the window face.
struct Overlay {
    bool shown = false;
    double fps = 0;
    double frame_ms = 0;
    int pieces = 0;
    int bodies = 0;
};

class Renderer {
  public:
    // Throws std::runtime_error when the context lacks what we need (GL 3.3 core).
    // `font_dir` holds DejaVuSans.ttf and DejaVuSans-Bold.ttf; empty takes the system's
    // (dejavu_font_dir()). Without them the picture is drawn without its text.
    explicit Renderer(std::string font_dir = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void draw(const DrawList& list, int drawable_w, int drawable_h);
    // The last frame's pixels, RGBA, top row first (ready for a PNG).
    std::vector<uint8_t> read_rgba(int& w, int& h);

    const Stats& stats() const { return stats_; }
    const Quality& quality() const { return quality_; }
    void set_quality(const Quality& q);
    // One step cheaper (MSAA 4 -> 2 -> 0, fine shading off, shadow map 2048 -> 1024, one shadow
    // tap, a 512 map, then the scene at 75% and at 50% of the window); false at the floor.
    bool lower_quality();
    // Lets the renderer lower its own quality when the frames it is told about run slow.
    void set_auto_quality(bool on) { auto_quality_ = on; }
    // The measured length of the last frame, for auto quality, and the CPU time the whole
    // program spent in it (negative: not known). On a CPU rasteriser a frame that keeps more
    // than half a core busy is slow too, though it came in time: its pixels cost the CPU the
    // game and everything else on the machine need.
    void frame_time(double seconds, double cpu_seconds = -1);

    // Off: every frame's scene is drawn whole, never from the kept one (to compare against).
    void set_keep_scene(bool on) { keep_scene_ = on; }

    void set_overlay(const Overlay& o) { overlay_ = o; }
    // Text width in pixels at a font size, as the renderer lays it out.
    float text_width(const std::string& text, float font_px, bool bold = false);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Stats stats_;
    Quality quality_;
    Overlay overlay_;
    bool auto_quality_ = true;
    bool keep_scene_ = true;
    double slow_time_ = 0;
    int slow_frames_ = 0;
    int timed_frames_ = 0;
};

}  // namespace gh::gl
