#include "platform/render/gl/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/fonts.h"
#include "platform/render/gl/font.h"
#include "platform/render/gl/shaders.h"
#include "platform/render/icons.h"

namespace gh::gl {

namespace {

// ---- small GL helpers ---------------------------------------------------------------------------

GLuint compile(GLenum type, const std::string& src) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw std::runtime_error(std::string("shader does not compile: ") + log);
    }
    return s;
}

struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> locs;
    void build(const std::string& vs, const std::string& fs, const std::string& defines = {}) {
        if (id) glDeleteProgram(id);
        locs.clear();
        const std::string head = "#version 330 core\n" + defines;
        GLuint v = compile(GL_VERTEX_SHADER, head + vs), f = compile(GL_FRAGMENT_SHADER, head + fs);
        id = glCreateProgram();
        glAttachShader(id, v);
        glAttachShader(id, f);
        glLinkProgram(id);
        glDeleteShader(v);
        glDeleteShader(f);
        GLint ok = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048];
            glGetProgramInfoLog(id, sizeof log, nullptr, log);
            throw std::runtime_error(std::string("shaders do not link: ") + log);
        }
    }
    GLint at(const char* name) {
        auto it = locs.find(name);
        if (it != locs.end()) return it->second;
        return locs[name] = glGetUniformLocation(id, name);
    }
    ~Program() {
        if (id) glDeleteProgram(id);
    }
};

// ---- the mesh cache -----------------------------------------------------------------------------

struct GpuVertex {
    float p[3];
    float n[3];
    uint8_t c[4];
    uint32_t slot_part;
};

// Every cached mesh lives in one vertex and one index buffer, so all meshes drawn once this frame
// (the slice pieces) go out in a single multi-draw call whatever their number.
struct MeshEntry {
    std::weak_ptr<const Mesh> mesh;
    int slot = 0;
    GLint first_vertex = 0;
    GLsizei vertex_count = 0;
    size_t first_index = 0;
    GLsizei index_count = 0;
    long frame = -1;  // last frame it was drawn in
    int uses = 0;     // draws this frame
    Mat4 last_model{0};
    int still = 0;       // frames in a row it was drawn alone at the same place
    Vec3 lo{0}, hi{-1};  // the mesh's own bounds; lo > hi: no vertices
};

// A box in world space, and the pixels of the scene's target a part of the picture covers.
struct Box {
    Vec3 lo{0}, hi{-1};
    bool empty() const { return lo.x > hi.x; }
};
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1), GL's rows (bottom up)
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long area() const { return empty() ? 0 : long(x1 - x0) * long(y1 - y0); }
    bool meets(const PixelRect& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    PixelRect joined(const PixelRect& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    PixelRect cut(const PixelRect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// `b` carried by an affine transform: the box around the carried box.
Box carried(const Mat4& m, const Box& b) {
    if (b.empty()) return b;
    const Vec3 c = (b.lo + b.hi) * 0.5f, e = (b.hi - b.lo) * 0.5f;
    const Vec3 mc = Vec3(m * glm::vec4(c, 1));
    Vec3 me(0);
    for (int r = 0; r < 3; ++r)
        me[r] = std::abs(m[0][r]) * e.x + std::abs(m[1][r]) * e.y + std::abs(m[2][r]) * e.z;
    return {mc - me, mc + me};
}

uint64_t mix_hash(uint64_t k, const void* data, size_t bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t v;
        std::memcpy(&v, b + i, 8);
        k = (k ^ v) * 0x9E3779B97F4A7C15ull;
        k ^= k >> 31;
    }
    for (; i < bytes; ++i)
        k = (k ^ b[i]) * 0x100000001B3ull;
    return k;
}

constexpr int kTexelsPerDraw = 12;
// A mesh drawn this many frames in a row at the same place casts from the still shadow map,
// which is drawn again only when what is in it changes.
constexpr int kStillFrames = 30;

// ---- the UI atlas -------------------------------------------------------------------------------

// Icons and glyphs share one texture, packed in shelves; it starts over when full.
struct Atlas {
    static constexpr int kSize = 2048;
    GLuint tex = 0;
    int shelf_x = 0, shelf_y = 0, shelf_h = 0;
    bool full = false;
    unsigned long version = 0;  // changes whenever what the texture holds may have
    struct Region {
        float u0, v0, u1, v1;
        int w, h;
    };
    std::unordered_map<std::string, Region> regions;

    void create() {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // One white texel at the origin for plain quads.
        const uint8_t white[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 255, 255, 255, 255, 255, 255};
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, white);
        reset();
    }
    void reset() {
        ++version;
        regions.clear();
        shelf_x = 4;
        shelf_y = 0;
        shelf_h = 4;
        full = false;
    }
    const Region* add(const std::string& key, int w, int h, const uint8_t* rgba) {
        const int pad = 2;
        if (shelf_x + w + pad > kSize) {
            shelf_y += shelf_h + pad;
            shelf_x = 0;
            shelf_h = 0;
        }
        if (shelf_y + h + pad > kSize || w + pad > kSize) {
            full = true;
            return nullptr;
        }
        ++version;
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (w > 0 && h > 0)
            glTexSubImage2D(GL_TEXTURE_2D, 0, shelf_x, shelf_y, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                            rgba);
        Region r{float(shelf_x) / kSize,
                 float(shelf_y) / kSize,
                 float(shelf_x + w) / kSize,
                 float(shelf_y + h) / kSize,
                 w,
                 h};
        shelf_x += w + pad;
        shelf_h = std::max(shelf_h, h);
        return &(regions[key] = r);
    }
    const Region* find(const std::string& key) const {
        auto it = regions.find(key);
        return it == regions.end() ? nullptr : &it->second;
    }
    ~Atlas() {
        if (tex) glDeleteTextures(1, &tex);
    }
};

struct UiVertex {
    float x, y, u, v;
    uint8_t c[4];
    float box[4];
};

void pack_color(uint8_t out[4], const Color& c) {
    // Premultiplied, as the atlas is.
    const float a = std::clamp(c.a, 0.0f, 1.0f);
    for (int k = 0; k < 3; ++k)
        out[k] = uint8_t(std::clamp(c[k], 0.0f, 1.0f) * a * 255 + 0.5f);
    out[3] = uint8_t(a * 255 + 0.5f);
}

// The last plain full-screen dim of the UI, if it has one: a dialog's backdrop over the table.
// Its blend is folded into what it covers (the scene's shaders and the UI under it), so no pixel
// is blended a second time for it.
int folded_dim(const DrawList& list, int w, int h) {
    for (size_t i = list.ui.size(); i-- > 0;) {
        const UiDraw& d = list.ui[i];
        if (d.kind != UiDraw::Kind::Image || d.name != "dim" || d.picture ||
            d.fill != ImageFill::None || std::abs(d.rotation) > 1e-3f)
            continue;
        if (d.rect.min.x > 0 || d.rect.min.y > 0 || d.rect.max.x < float(w) ||
            d.rect.max.y < float(h))
            continue;
        return d.color.a > 0 ? int(i) : -1;
    }
    return -1;
}

// An RGBA texture to draw into, of the window's size or the scene's, left bound.
GLuint colour_target(int w, int h, GLint filter) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return tex;
}

}  // namespace

struct Renderer::Impl {
    int w = 0, h = 0;
    long frame = 0;

    Program mesh, depth, particle, ui, layer;

    // Mesh cache.
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLint vertex_cap = 0;
    size_t index_cap = 0;
    GLint vertex_used = 0;
    size_t index_used = 0;
    std::unordered_map<const Mesh*, MeshEntry> entries;
    std::vector<int> free_slots;
    int next_slot = 0;
    GLuint draw_buf = 0, draw_tex = 0;
    std::vector<glm::vec4> draw_data;

    // Targets. Without MSAA the scene goes straight into the window's frame buffer when that has
    // a depth buffer of its own: no second target and no copy of every pixel each frame.
    GLuint scene_fbo = 0, scene_color = 0, scene_depth = 0;
    int scene_w = 0, scene_h = 0, scene_samples = -1;
    int target_w = 0, target_h = 0;  // the window the target was made for
    GLuint scene_tex = 0;  // the colour of a scene drawn smaller, stretched over the window
    bool direct = false;
    GLint window_depth_bits = 0;
    int mesh_fine = -1;  // the shading the mesh program was built with
    int mesh_taps = -1;  // and its shadow taps
    GLuint shadow_fbo = 0, shadow_tex = 0;
    int shadow_size = 0;
    // The shadows of still things, copied into the map each frame before moving things draw.
    GLuint still_fbo = 0, still_tex = 0;
    uint64_t still_key = 0;  // what the still map holds; 0: nothing yet

    // Particles and UI.
    GLuint quad_vbo = 0, particle_vao = 0, particle_vbo = 0;
    GLuint ui_vao = 0, ui_vbo = 0;
    std::vector<UiVertex> ui_verts;
    // The UI layer: the UI drawn into a texture of its own once it has stayed the same for a
    // frame, then laid over each frame from there, over only the tiles it covers. On a CPU
    // rasteriser this turns every shaded, blended UI pixel into one copied texel.
    GLuint ui_fbo = 0, ui_tex = 0;
    int ui_w = 0, ui_h = 0;
    uint64_t ui_last_key = 0;        // the UI of the last frame
    uint64_t ui_layer_key = 0;       // the UI the layer holds; 0: nothing
    std::vector<UiVertex> ui_cover;  // quads over the covered tiles, textured from the layer
    Atlas atlas;
    Font font;

    // This frame's batches.
    struct Batch {
        MeshEntry* entry;
        int base;  // first instance's draw index (instanced), or -1 for the multi-draw
        int count;
    };
    std::vector<GLsizei> multi_counts;
    std::vector<const void*> multi_offsets;
    std::vector<Batch> instanced;
    long multi_triangles = 0;
    // The same single draws split into still and moving ones, for the shadow pass.
    std::vector<GLsizei> still_counts, moving_counts;
    std::vector<const void*> still_offsets, moving_offsets;
    long still_triangles = 0, moving_triangles = 0;
    uint64_t still_set = 0;       // a hash of the still draws this frame
    std::vector<uint32_t> order;  // draws nearest first
    std::vector<float> depth_of;
    std::vector<MeshEntry*> draw_entry;  // each draw's cached mesh
    std::vector<Box> draw_box;           // and its bounds in the world

    // The kept scene: the scene's target holds the last frame's picture, and while the view,
    // the light and the looks stay the same only the areas where something changed are drawn
    // again (what moved, came or went, where it was and is, and where its shadow can fall).
    // Every other pixel would come out of a whole redraw the same.
    static constexpr int kMaxAreas = 4;
    bool kept_valid = false;                // the target holds the last frame's scene
    uint64_t kept_key = 0;                  // the view and looks of the last frame
    std::vector<uint64_t> sigs, last_sigs;  // what each draw shows, this frame and the last
    std::vector<Box> last_boxes;
    // The last frame's meshes: one gone since may have left its address to a new one.
    std::vector<std::weak_ptr<const Mesh>> last_meshes;
    uint64_t particles_sig = 0, last_particles_sig = 0;
    PixelRect particles_rect, last_particles_rect;
    std::vector<PixelRect> draw_rect;  // each draw's pixels this frame
    std::vector<PixelRect> dirty;      // the areas drawn again this frame
    std::vector<GLsizei> area_counts;
    std::vector<const void*> area_offsets;
    // Whether the window's back buffer still holds the last frame when the next begins, as a
    // CPU rasteriser's does (it copies the buffer out and keeps it): a few pixels read before
    // the swap are read again after it. Until they have matched twice, and after they once did
    // not, every frame goes to the window whole.
    static constexpr int kProbe = 8;
    uint8_t probe_px[kProbe * 4] = {};
    int probe_x = -1, probe_y = 0;
    int window_matches = 0;
    bool window_broken = false;
    uint64_t window_ui_key = 0;  // the UI the window holds

    Stats* stats = nullptr;

    void init() {
        const std::string data = shaders::kDrawData;
        depth.build(data + shaders::kDepthVS, shaders::kDepthFS);
        particle.build(shaders::kParticleVS, shaders::kParticleFS);
        ui.build(shaders::kUiVS, shaders::kUiFS);
        layer.build(shaders::kUiVS, shaders::kLayerFS);

        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        glGenBuffers(1, &draw_buf);
        glGenTextures(1, &draw_tex);
        grow_arena(1 << 16, 1 << 18);

        // Particles: a unit quad, instanced.
        glGenVertexArrays(1, &particle_vao);
        glBindVertexArray(particle_vao);
        const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glGenBuffers(1, &quad_vbo);
        glBindBuffer(GL_ARRAY_BUFFER, quad_vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glGenBuffers(1, &particle_vbo);
        glBindBuffer(GL_ARRAY_BUFFER, particle_vbo);
        const GLsizei ps = sizeof(float) * 10;
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, ps, nullptr);
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(16));
        glVertexAttribDivisor(2, 1);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, ps, reinterpret_cast<void*>(32));
        glVertexAttribDivisor(3, 1);

        glGenVertexArrays(1, &ui_vao);
        glBindVertexArray(ui_vao);
        glGenBuffers(1, &ui_vbo);
        glBindBuffer(GL_ARRAY_BUFFER, ui_vbo);
        const GLsizei us = sizeof(UiVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, us, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, us, reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, us, reinterpret_cast<void*>(16));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, us, reinterpret_cast<void*>(20));
        glBindVertexArray(0);

        atlas.create();

        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        while (glGetError() != GL_NO_ERROR) {
        }
        glGetFramebufferAttachmentParameteriv(
            GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &window_depth_bits);
        if (glGetError() != GL_NO_ERROR) window_depth_bits = 0;
    }

    void ensure_mesh_program(bool fine, int taps) {
        if (mesh_fine == int(fine) && mesh_taps == taps) return;
        mesh.build(std::string(shaders::kDrawData) + shaders::kMeshVS, shaders::kMeshFS,
                   std::string(fine ? "#define FINE_SHADING 1\n" : "#define FINE_SHADING 0\n") +
                       (taps == 1 ? "#define SHADOW_TAPS 1\n" : "#define SHADOW_TAPS 4\n"));
        mesh_fine = int(fine);
        mesh_taps = taps;
    }

    ~Impl() {
        const GLuint bufs[] = {vbo, ibo, draw_buf, quad_vbo, particle_vbo, ui_vbo};
        glDeleteBuffers(6, bufs);
        const GLuint vaos[] = {vao, particle_vao, ui_vao};
        glDeleteVertexArrays(3, vaos);
        glDeleteTextures(1, &draw_tex);
        free_targets();
        free_shadow();
        free_ui_layer();
    }

    // ---- mesh cache ----

    void setup_vao() {
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        const GLsizei s = sizeof(GpuVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, s, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<void*>(24));
        glEnableVertexAttribArray(3);
        glVertexAttribIPointer(3, 1, GL_UNSIGNED_INT, s, reinterpret_cast<void*>(28));
        glBindVertexArray(0);
    }

    // New, larger buffers holding only the meshes still alive.
    void grow_arena(GLint vcap, size_t icap) {
        vertex_cap = vcap;
        index_cap = icap;
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vcap) * GLsizeiptr(sizeof(GpuVertex)), nullptr,
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindVertexArray(vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(icap * 4), nullptr, GL_STATIC_DRAW);
        glBindVertexArray(0);
        setup_vao();
        vertex_used = 0;
        index_used = 0;
        for (auto it = entries.begin(); it != entries.end();) {
            auto m = it->second.mesh.lock();
            if (!m) {
                release_slot(it->second.slot);
                it = entries.erase(it);
                continue;
            }
            write_mesh(it->second, *m);
            ++it;
        }
    }

    void write_mesh(MeshEntry& e, const Mesh& m) {
        std::vector<GpuVertex> verts;
        std::vector<uint32_t> idx;
        for (size_t p = 0; p < m.parts.size(); ++p) {
            const auto& part = m.parts[p];
            const uint32_t base = uint32_t(vertex_used) + uint32_t(verts.size());
            const uint32_t sp = (uint32_t(e.slot) << 2) | uint32_t(std::min<size_t>(p, 3));
            for (const auto& v : part.vertices) {
                GpuVertex g;
                for (int k = 0; k < 3; ++k) {
                    g.p[k] = v.position[k];
                    g.n[k] = v.normal[k];
                }
                for (int k = 0; k < 4; ++k)
                    g.c[k] = uint8_t(std::clamp(v.color[k], 0.0f, 1.0f) * 255 + 0.5f);
                g.slot_part = sp;
                verts.push_back(g);
            }
            for (uint32_t i : part.indices)
                if (i < part.vertices.size()) idx.push_back(base + i);
        }
        e.lo = Vec3(0);
        e.hi = Vec3(-1);
        for (size_t i = 0; i < verts.size(); ++i) {
            const Vec3 p(verts[i].p[0], verts[i].p[1], verts[i].p[2]);
            e.lo = i ? glm::min(e.lo, p) : p;
            e.hi = i ? glm::max(e.hi, p) : p;
        }
        e.first_vertex = vertex_used;
        e.vertex_count = GLsizei(verts.size());
        e.first_index = index_used;
        e.index_count = GLsizei(idx.size());
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferSubData(GL_ARRAY_BUFFER, GLintptr(vertex_used) * GLintptr(sizeof(GpuVertex)),
                        GLsizeiptr(verts.size() * sizeof(GpuVertex)), verts.data());
        glBindVertexArray(vao);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(index_used * 4),
                        GLsizeiptr(idx.size() * 4), idx.data());
        glBindVertexArray(0);
        vertex_used += GLint(verts.size());
        index_used += idx.size();
    }

    MeshEntry* entry_for(const std::shared_ptr<const Mesh>& m) {
        auto it = entries.find(m.get());
        if (it != entries.end()) {
            if (it->second.mesh.lock() == m) return &it->second;
            // The address of a mesh that is gone, now taken by a new one.
            release_slot(it->second.slot);
            entries.erase(it);
        }
        size_t nv = 0, ni = 0;
        for (auto& p : m->parts) {
            nv += p.vertices.size();
            ni += p.indices.size();
        }
        if (size_t(vertex_used) + nv > size_t(vertex_cap) || index_used + ni > index_cap) {
            sweep();
            size_t live_v = nv, live_i = ni;
            for (auto& [k, e] : entries) {
                live_v += size_t(e.vertex_count);
                live_i += size_t(e.index_count);
            }
            GLint vcap = vertex_cap;
            size_t icap = index_cap;
            while (size_t(vcap) < live_v * 2)
                vcap *= 2;
            while (icap < live_i * 2)
                icap *= 2;
            grow_arena(vcap, icap);
        }
        MeshEntry e;
        e.mesh = m;
        if (!free_slots.empty()) {
            std::pop_heap(free_slots.begin(), free_slots.end(), std::greater<>());
            e.slot = free_slots.back();
            free_slots.pop_back();
        } else {
            e.slot = next_slot++;
        }
        write_mesh(e, *m);
        return &(entries[m.get()] = e);
    }

    // Freed slots are reused lowest first, so the per-draw buffer stays short.
    void release_slot(int slot) {
        free_slots.push_back(slot);
        std::push_heap(free_slots.begin(), free_slots.end(), std::greater<>());
    }

    // Drops the meshes that are gone (the slicer replaced them).
    void sweep() {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->second.mesh.expired()) {
                release_slot(it->second.slot);
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    static void write_draw(glm::vec4* out, const MeshDraw& d) {
        const Mat4& m = d.model;
        for (int r = 0; r < 3; ++r)
            out[r] = glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]);
        const glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m)));
        for (int r = 0; r < 3; ++r)
            out[3 + r] = glm::vec4(n[0][r], n[1][r], n[2][r], 0);
        for (int k = 0; k < 4; ++k)
            out[6 + k] = d.colors.empty()
                             ? Color(1)
                             : d.colors[std::min<size_t>(size_t(k), d.colors.size() - 1)];
    }

    void prepare_meshes(const DrawList& list) {
        ++frame;
        sweep();
        // Count the draws of each mesh; shared meshes go instanced.
        std::vector<MeshEntry*>& of_draw = draw_entry;
        of_draw.resize(list.meshes.size());
        draw_box.resize(list.meshes.size());
        for (size_t i = 0; i < list.meshes.size(); ++i) {
            MeshEntry* e = entry_for(list.meshes[i].mesh);
            if (e->frame != frame) {
                e->frame = frame;
                e->uses = 0;
            }
            ++e->uses;
            of_draw[i] = e;
        }
        // Bounds once every mesh is in place: a growing arena rewrites the entries.
        for (size_t i = 0; i < list.meshes.size(); ++i)
            draw_box[i] = carried(list.meshes[i].model, {of_draw[i]->lo, of_draw[i]->hi});
        int instanced_total = 0;
        std::unordered_map<MeshEntry*, int> bases;
        instanced.clear();
        for (size_t i = 0; i < list.meshes.size(); ++i) {
            MeshEntry* e = of_draw[i];
            if (e->uses > 1 && !bases.count(e)) {
                bases[e] = instanced_total;
                instanced.push_back({e, instanced_total, 0});
                instanced_total += e->uses;
            }
        }
        const int slots = next_slot;
        draw_data.assign(size_t(slots + instanced_total) * kTexelsPerDraw, glm::vec4(0));
        multi_counts.clear();
        multi_offsets.clear();
        multi_triangles = 0;
        still_counts.clear();
        still_offsets.clear();
        moving_counts.clear();
        moving_offsets.clear();
        still_triangles = moving_triangles = 0;
        still_set = 0;
        // Nearest first: on a CPU rasteriser every pixel a nearer mesh has already covered is
        // a pixel the depth test spares the shading of.
        order.resize(list.meshes.size());
        depth_of.resize(list.meshes.size());
        for (size_t i = 0; i < list.meshes.size(); ++i) {
            order[i] = uint32_t(i);
            depth_of[i] = (list.view.view * list.meshes[i].model[3]).z;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return depth_of[a] < depth_of[b]; });
        std::unordered_map<MeshEntry*, int> filled;
        for (const uint32_t i : order) {
            MeshEntry* e = of_draw[i];
            if (e->uses == 1) {
                const Mat4& model = list.meshes[i].model;
                e->still = model == e->last_model ? std::min(e->still + 1, kStillFrames) : 0;
                e->last_model = model;
                write_draw(&draw_data[size_t(e->slot) * kTexelsPerDraw], list.meshes[i]);
                if (e->index_count > 0) {
                    const void* at = reinterpret_cast<const void*>(e->first_index * 4);
                    multi_counts.push_back(e->index_count);
                    multi_offsets.push_back(at);
                    multi_triangles += e->index_count / 3;
                    if (e->still >= kStillFrames) {
                        still_counts.push_back(e->index_count);
                        still_offsets.push_back(at);
                        still_triangles += e->index_count / 3;
                        // Order-free, so the same set hashes the same whatever the draw order.
                        uint64_t k = (uint64_t(e->first_index) << 32) ^ uint64_t(e->index_count) ^
                                     (uint64_t(e->slot) << 20);
                        k *= 0x9E3779B97F4A7C15ull;
                        still_set += k ^ (k >> 29);
                    } else {
                        moving_counts.push_back(e->index_count);
                        moving_offsets.push_back(at);
                        moving_triangles += e->index_count / 3;
                    }
                }
            } else {
                e->still = 0;
                const int k = bases[e] + filled[e]++;
                write_draw(&draw_data[size_t(slots + k) * kTexelsPerDraw], list.meshes[i]);
            }
        }
        for (auto& b : instanced) {
            b.base += slots;
            b.count = b.entry->uses;
        }
        glBindBuffer(GL_TEXTURE_BUFFER, draw_buf);
        glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(std::max<size_t>(draw_data.size(), 1) * 16),
                     draw_data.empty() ? nullptr : draw_data.data(), GL_STREAM_DRAW);
        glBindTexture(GL_TEXTURE_BUFFER, draw_tex);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, draw_buf);
        stats->meshes_cached = int(entries.size());
    }

    // One multi-draw of single draws (`prog` bound, the vertex array and draw data in place).
    void submit_multi(Program& prog, const std::vector<GLsizei>& counts,
                      const std::vector<const void*>& offsets, long triangles) {
        if (counts.empty()) return;
        glUniform1i(prog.at("u_instanced"), 0);
        glMultiDrawElements(GL_TRIANGLES, counts.data(), GL_UNSIGNED_INT, offsets.data(),
                            GLsizei(counts.size()));
        ++stats->draw_calls;
        stats->triangles += triangles;
    }
    void bind_draws(Program& prog) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_BUFFER, draw_tex);
        glUniform1i(prog.at("u_draws"), 1);
        glBindVertexArray(vao);
    }
    void submit_instanced(Program& prog) {
        glUniform1i(prog.at("u_instanced"), 1);
        for (auto& b : instanced) {
            if (b.entry->index_count <= 0) continue;
            glUniform1i(prog.at("u_base"), b.base);
            glDrawElementsInstanced(GL_TRIANGLES, b.entry->index_count, GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(b.entry->first_index * 4),
                                    b.count);
            ++stats->draw_calls;
            stats->triangles += long(b.entry->index_count / 3) * b.count;
        }
    }

    // The shadow map: the still things' shadows, drawn again only when the still set, the light
    // or the map changes, copied in; then what moves (or is shared between draws) on top. The
    // map holds what one pass over every draw would.
    void shadow_pass(const Mat4& light_vp) {
        const auto setup = [&] {
            glViewport(0, 0, shadow_size, shadow_size);
            glDisable(GL_CULL_FACE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 3.0f);
            glUseProgram(depth.id);
            glUniformMatrix4fv(depth.at("u_view_proj"), 1, GL_FALSE, &light_vp[0][0]);
            bind_draws(depth);
        };
        uint64_t key = still_set ^ (uint64_t(shadow_size) << 48) ^ 1;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                uint32_t bits;
                std::memcpy(&bits, &light_vp[c][r], 4);
                key = (key ^ bits) * 0x100000001B3ull;
            }
        const bool use_still = still_fbo && !still_counts.empty();
        if (use_still && key != still_key) {
            glBindFramebuffer(GL_FRAMEBUFFER, still_fbo);
            glClear(GL_DEPTH_BUFFER_BIT);
            setup();
            submit_multi(depth, still_counts, still_offsets, still_triangles);
            still_key = key;
            ++stats->still_shadow_redraws;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        if (use_still) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, still_fbo);
            glBlitFramebuffer(0, 0, shadow_size, shadow_size, 0, 0, shadow_size, shadow_size,
                              GL_DEPTH_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
            setup();
            submit_multi(depth, moving_counts, moving_offsets, moving_triangles);
        } else {
            glClear(GL_DEPTH_BUFFER_BIT);
            setup();
            submit_multi(depth, multi_counts, multi_offsets, multi_triangles);
        }
        submit_instanced(depth);
        glBindVertexArray(0);
        glDisable(GL_POLYGON_OFFSET_FILL);
        stats->still_draws = use_still ? int(still_counts.size()) : 0;
    }

    // Every mesh of the list, with `prog` bound: one multi-draw, then one call per shared mesh.
    void submit_meshes(Program& prog) {
        bind_draws(prog);
        submit_multi(prog, multi_counts, multi_offsets, multi_triangles);
        submit_instanced(prog);
        glBindVertexArray(0);
    }

    // ---- targets ----

    void free_targets() {
        if (scene_fbo) glDeleteFramebuffers(1, &scene_fbo);
        if (scene_color) glDeleteRenderbuffers(1, &scene_color);
        if (scene_depth) glDeleteRenderbuffers(1, &scene_depth);
        if (scene_tex) glDeleteTextures(1, &scene_tex);
        scene_fbo = scene_color = scene_depth = scene_tex = 0;
        kept_valid = false;
    }

    // The scene's target: `sw` x `sh` pixels; smaller than the window, it is stretched over it.
    void ensure_targets(int samples, int sw, int sh) {
        if (scene_w == sw && scene_h == sh && scene_samples == samples && target_w == w &&
            target_h == h)
            return;
        free_targets();
        scene_w = sw;
        scene_h = sh;
        target_w = w;
        target_h = h;
        scene_samples = samples;
        // 24 bits as our own target has: fewer would let the far table and floor fight.
        direct = samples == 0 && window_depth_bits >= 24 && sw == w && sh == h;
        // The target is made even then: a scene that changes in a few places only is kept in
        // it and drawn again there alone.
        glGenFramebuffers(1, &scene_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
        if (sw != w || sh != h) {
            scene_tex = colour_target(sw, sh, GL_LINEAR);  // stretched over the window
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, scene_tex,
                                   0);
        } else {
            glGenRenderbuffers(1, &scene_color);
            glBindRenderbuffer(GL_RENDERBUFFER, scene_color);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, sw, sh);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      scene_color);
        }
        glGenRenderbuffers(1, &scene_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, scene_depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, sw, sh);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  scene_depth);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (ok) return;
        if (!direct) throw std::runtime_error("the frame buffer for the scene cannot be made");
        free_targets();  // the window takes the scene straight, every frame whole
    }

    // ---- the kept scene ----

    // The pixels of an sw x sh target that a box covers, with a margin for rounding. A box
    // reaching behind the eye is cut at the eye's plane: the box's corners in front and the
    // points where its edges cross it bound what of it can be seen.
    static PixelRect pixels_of(const Mat4& m, const Box& b, int sw, int sh) {
        if (b.empty()) return {};
        constexpr float kEye = 1e-4f;
        glm::vec4 c[8];
        for (int k = 0; k < 8; ++k)
            c[k] = m * glm::vec4(k & 1 ? b.hi.x : b.lo.x, k & 2 ? b.hi.y : b.lo.y,
                                 k & 4 ? b.hi.z : b.lo.z, 1);
        float x0 = 2, y0 = 2, x1 = -2, y1 = -2;
        const auto take = [&](const glm::vec4& p) {
            const float x = std::clamp(p.x / p.w, -2.0f, 2.0f),
                        y = std::clamp(p.y / p.w, -2.0f, 2.0f);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        };
        for (int k = 0; k < 8; ++k) {
            if (c[k].w > kEye) take(c[k]);
            // The three edges from this corner to corners with one more bit set.
            for (int bit = 1; bit < 8; bit <<= 1) {
                if (k & bit) continue;
                const glm::vec4 &p = c[k], &q = c[k | bit];
                if ((p.w > kEye) == (q.w > kEye)) continue;
                const float t = (kEye - p.w) / (q.w - p.w);
                glm::vec4 at = p + (q - p) * t;
                at.w = kEye;
                take(at);
            }
        }
        if (x1 < x0) return {};
        const PixelRect r{int(std::floor((x0 * 0.5f + 0.5f) * float(sw))) - 2,
                          int(std::floor((y0 * 0.5f + 0.5f) * float(sh))) - 2,
                          int(std::ceil((x1 * 0.5f + 0.5f) * float(sw))) + 2,
                          int(std::ceil((y1 * 0.5f + 0.5f) * float(sh))) + 2};
        return r.cut({0, 0, sw, sh});
    }

    static uint64_t draw_sig(const MeshDraw& d) {
        const Mesh* m = d.mesh.get();
        uint64_t k = mix_hash(0xcbf29ce484222325ull, &m, sizeof m);
        k = mix_hash(k, &d.model[0][0], sizeof(Mat4));
        return mix_hash(k, d.colors.data(), d.colors.size() * sizeof(Color));
    }

    // What every pixel of the scene depends on besides the draws: a change of any of it draws
    // the whole scene again.
    uint64_t view_key(const DrawList& list, const Mat4& vp, const Mat4& light_vp,
                      const glm::vec4& dim, int sw, int sh, int samples) const {
        uint64_t k = 0xcbf29ce484222325ull;
        k = mix_hash(k, &vp[0][0], sizeof(Mat4));
        k = mix_hash(k, &light_vp[0][0], sizeof(Mat4));
        const KeyLight& L = list.light;
        k = mix_hash(k, &L.direction[0], sizeof(Vec3));
        k = mix_hash(k, &L.color[0], sizeof(Color));
        k = mix_hash(k, &L.ambient_sky[0], sizeof(Color));
        k = mix_hash(k, &L.ambient_ground[0], sizeof(Color));
        k = mix_hash(k, &list.view.position[0], sizeof(Vec3));
        k = mix_hash(k, &dim[0], sizeof dim);
        k = mix_hash(k, &list.clear[0], sizeof(Color));
        const int looks[] = {sw,        sh,          samples,           w, h, mesh_fine,
                             mesh_taps, shadow_size, shadow_fbo ? 1 : 0};
        k = mix_hash(k, looks, sizeof looks);
        return k | 1;
    }

    // Each draw's signature and pixels, and the particles', for this frame.
    void scan(const DrawList& list, const Mat4& vp, int sw, int sh) {
        const size_t n = list.meshes.size();
        sigs.resize(n);
        draw_rect.resize(n);
        for (size_t i = 0; i < n; ++i) {
            sigs[i] = draw_sig(list.meshes[i]);
            draw_rect[i] = pixels_of(vp, draw_box[i], sw, sh);
        }
        uint64_t k = 0x84222325cbf29ce4ull ^ list.particles.size();
        particles_rect = {};
        for (const ParticleDraw& p : list.particles) {
            const float f[] = {p.position.x, p.position.y, p.position.z, p.size, p.color.r,
                               p.color.g,    p.color.b,    p.color.a,    p.spin, float(p.kind)};
            k = mix_hash(k, f, sizeof f);
            // A sprite faces the camera: a box of its diagonal holds it at any turn.
            const Vec3 r(std::abs(p.size) * 0.75f);
            particles_rect =
                particles_rect.joined(pixels_of(vp, {p.position - r, p.position + r}, sw, sh));
        }
        particles_sig = k;
    }

    // This frame's draws become the last frame's.
    void remember(const DrawList& list) {
        last_sigs.swap(sigs);
        last_boxes = draw_box;
        last_meshes.clear();
        for (const MeshDraw& d : list.meshes)
            last_meshes.push_back(d.mesh);
        last_particles_sig = particles_sig;
        last_particles_rect = particles_rect;
    }

    void add_dirty(PixelRect r) {
        if (r.empty()) return;
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t i = 0; i < dirty.size(); ++i)
                if (dirty[i].meets(r)) {
                    r = r.joined(dirty[i]);
                    dirty[i] = dirty.back();
                    dirty.pop_back();
                    grew = true;
                    break;
                }
        }
        dirty.push_back(r);
        if (dirty.size() <= size_t(kMaxAreas)) return;
        // Too many: the two whose joining adds the fewest pixels become one.
        size_t a = 0, b = 1;
        long best = -1;
        for (size_t i = 0; i < dirty.size(); ++i)
            for (size_t j = i + 1; j < dirty.size(); ++j) {
                const long more =
                    dirty[i].joined(dirty[j]).area() - dirty[i].area() - dirty[j].area();
                if (best < 0 || more < best) {
                    best = more;
                    a = i;
                    b = j;
                }
            }
        const PixelRect joined = dirty[a].joined(dirty[b]);
        dirty.erase(dirty.begin() + long(b));
        dirty.erase(dirty.begin() + long(a));
        add_dirty(joined);
    }

    // The areas of the scene that differ from the last frame's, in `dirty`, and their share of
    // the target's pixels.
    double find_dirty(const Mat4& vp, Vec3 light_dir, float light_radius, int sw, int sh,
                      bool shadows) {
        dirty.clear();
        const size_t n = sigs.size();
        // The draws of this frame and of the last without a twin in the other.
        std::unordered_map<uint64_t, int> twins;
        std::vector<Box> changed;
        std::vector<char> gone(last_sigs.size(), 0);
        for (size_t j = 0; j < last_sigs.size(); ++j) {
            gone[j] = last_meshes[j].expired();
            if (gone[j])
                changed.push_back(last_boxes[j]);
            else
                ++twins[last_sigs[j]];
        }
        std::vector<char> changed_now(n, 0);
        for (size_t i = 0; i < n; ++i) {
            auto it = twins.find(sigs[i]);
            if (it != twins.end() && it->second > 0) {
                --it->second;
            } else {
                changed.push_back(draw_box[i]);
                changed_now[i] = 1;
            }
        }
        twins.clear();
        for (uint64_t s : sigs)
            ++twins[s];
        for (size_t j = 0; j < last_sigs.size(); ++j) {
            if (gone[j]) continue;
            auto it = twins.find(last_sigs[j]);
            if (it != twins.end() && it->second > 0)
                --it->second;
            else
                changed.push_back(last_boxes[j]);
        }
        // The shadow taps reach about two texels around a caster's edge; three to be sure.
        const float pad = shadow_size > 0 ? 6.0f * light_radius / float(shadow_size) : 0;
        const double all = double(sw) * double(sh);
        const auto too_much = [&] {
            long sum = 0;
            for (const PixelRect& r : dirty)
                sum += r.area();
            return double(sum) > 0.55 * all;
        };
        for (const Box& changed_box : changed) {
            add_dirty(pixels_of(vp, changed_box, sw, sh));
            if (!shadows || changed_box.empty()) continue;
            // Where its shadow can fall: the part of each other thing's bounds that the box,
            // carried along the light, passes through.
            const Box c{changed_box.lo - Vec3(pad), changed_box.hi + Vec3(pad)};
            for (size_t i = 0; i < n; ++i) {
                const Box& r = draw_box[i];
                if (changed_now[i] || r.empty()) continue;
                float t0 = 0, t1 = 1e30f;
                for (int k = 0; k < 3 && t0 <= t1; ++k) {
                    const float lo = r.lo[k] - c.hi[k], hi = r.hi[k] - c.lo[k];
                    if (std::abs(light_dir[k]) < 1e-6f) {
                        if (lo > 0 || hi < 0) t1 = -1;
                        continue;
                    }
                    float a = lo / light_dir[k], b = hi / light_dir[k];
                    if (a > b) std::swap(a, b);
                    t0 = std::max(t0, a);
                    t1 = std::min(t1, b);
                }
                if (t0 > t1) continue;
                Box f;
                for (int k = 0; k < 3; ++k) {
                    const float s0 = light_dir[k] * t0, s1 = light_dir[k] * t1;
                    f.lo[k] = std::max(r.lo[k], c.lo[k] + std::min(s0, s1));
                    f.hi[k] = std::min(r.hi[k], c.hi[k] + std::max(s0, s1));
                }
                add_dirty(pixels_of(vp, f, sw, sh).cut(draw_rect[i]));
            }
            if (too_much()) return 1;
        }
        if (particles_sig != last_particles_sig) {
            add_dirty(particles_rect);
            add_dirty(last_particles_rect);
        }
        long sum = 0;
        for (const PixelRect& r : dirty)
            sum += r.area();
        return double(sum) / all;
    }

    bool window_kept() const { return !window_broken && window_matches >= 2; }

    void read_probe(uint8_t* out) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(probe_x, probe_y, kProbe, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
    }
    // Where the last frame changed, if it did: a buffer of an older frame differs there.
    void probe_window(const PixelRect* changed) {
        if (window_broken || w < kProbe) return;
        const PixelRect r = changed ? *changed : PixelRect{0, 0, w, h};
        probe_x = std::clamp((r.x0 + r.x1) / 2 - kProbe / 2, 0, w - kProbe);
        probe_y = std::clamp((r.y0 + r.y1) / 2, 0, h - 1);
        read_probe(probe_px);
    }
    void check_window() {
        if (window_broken || probe_x < 0) return;
        uint8_t now[kProbe * 4];
        if (probe_x + kProbe > w || probe_y >= h) {
            probe_x = -1;  // the window changed size: probed again at the frame's end
            return;
        }
        read_probe(now);
        if (std::memcmp(now, probe_px, sizeof now) == 0)
            ++window_matches;
        else
            window_broken = true;
    }

    // The single draws that reach into `r`, nearest first, for one area's multi-draw.
    long area_draws(const PixelRect& r) {
        area_counts.clear();
        area_offsets.clear();
        long triangles = 0;
        for (const uint32_t i : order) {
            const MeshEntry* e = draw_entry[i];
            if (e->uses != 1 || e->index_count <= 0 || !draw_rect[i].meets(r)) continue;
            area_counts.push_back(e->index_count);
            area_offsets.push_back(reinterpret_cast<const void*>(e->first_index * 4));
            triangles += e->index_count / 3;
        }
        return triangles;
    }

    void free_shadow() {
        if (shadow_fbo) glDeleteFramebuffers(1, &shadow_fbo);
        if (shadow_tex) glDeleteTextures(1, &shadow_tex);
        if (still_fbo) glDeleteFramebuffers(1, &still_fbo);
        if (still_tex) glDeleteTextures(1, &still_tex);
        shadow_fbo = shadow_tex = still_fbo = still_tex = 0;
        shadow_size = 0;
        still_key = 0;
    }

    void ensure_shadow(int size) {
        if (size == shadow_size && shadow_fbo) return;
        free_shadow();
        if (size <= 0) return;
        shadow_size = size;
        glGenTextures(1, &shadow_tex);
        glBindTexture(GL_TEXTURE_2D, shadow_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Past the map's edge the border is the far plane: nothing there is in shadow.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        const float far[4] = {1, 1, 1, 1};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, far);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadow_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            free_shadow();
        } else {
            // The still map: plain depth of the same size and format, so it copies straight in.
            glGenTextures(1, &still_tex);
            glBindTexture(GL_TEXTURE_2D, still_tex);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_INT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glGenFramebuffers(1, &still_fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, still_fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, still_tex,
                                   0);
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                glDeleteFramebuffers(1, &still_fbo);
                glDeleteTextures(1, &still_tex);
                still_fbo = still_tex = 0;  // every shadow drawn each frame
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // ---- UI ----

    const Atlas::Region* icon(const std::string& name, float px_h) {
        // Painted at the size it is shown (rounded up), so small icons stay crisp.
        const int size = std::clamp(int(std::ceil(px_h / 8)) * 8, 8, 512);
        const std::string key = "icon:" + name + ":" + std::to_string(size);
        if (auto* r = atlas.find(key)) return r;
        IconImage img = make_icon(name, size);
        if (img.w == 0) return nullptr;
        return atlas.add(key, img.w, img.h, img.rgba.data());
    }

    // A picture made at run time, uploaded once while the atlas keeps it.
    const Atlas::Region* picture(const UiDraw& d) {
        const std::string key =
            "pic:" + d.name + ":" + std::to_string(reinterpret_cast<uintptr_t>(d.picture.get()));
        if (auto* r = atlas.find(key)) return r;
        if (d.picture->w <= 0 || d.picture->h <= 0) return nullptr;
        return atlas.add(key, d.picture->w, d.picture->h, d.picture->rgba.data());
    }

    // Glyph metrics by (face, size, codepoint); rasterised once, while the atlas keeps them.
    std::unordered_map<uint64_t, GlyphBitmap> glyph_metrics;

    const Atlas::Region* glyph(uint32_t cp, int px, bool bold, GlyphBitmap* metrics) {
        const uint64_t id = (uint64_t(bold) << 52) | (uint64_t(px) << 32) | cp;
        const std::string key = "g:" + std::to_string(id);
        auto mit = glyph_metrics.find(id);
        if (mit != glyph_metrics.end()) {
            *metrics = mit->second;
            if (auto* r = atlas.find(key)) return r;
        }
        GlyphBitmap g = font.glyph(cp, px, bold);
        *metrics = g;
        GlyphBitmap m = g;
        m.alpha.clear();
        glyph_metrics[id] = m;
        if (auto* r = atlas.find(key)) return r;
        std::vector<uint8_t> rgba(g.alpha.size() * 4);
        for (size_t i = 0; i < g.alpha.size(); ++i)
            for (int k = 0; k < 4; ++k)
                rgba[i * 4 + size_t(k)] = g.alpha[i];
        return atlas.add(key, g.w, g.h, rgba.data());
    }

    void quad(Vec2 a, Vec2 b, Vec2 uv0, Vec2 uv1, const Color& c, glm::vec4 box = glm::vec4(0)) {
        UiVertex v[4];
        const Vec2 p[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
        const Vec2 t[4] = {uv0, {uv1.x, uv0.y}, uv1, {uv0.x, uv1.y}};
        for (int i = 0; i < 4; ++i) {
            v[i].x = p[i].x;
            v[i].y = p[i].y;
            v[i].u = t[i].x;
            v[i].v = t[i].y;
            pack_color(v[i].c, c);
            for (int k = 0; k < 4; ++k)
                v[i].box[k] = box[k];
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            ui_verts.push_back(v[i]);
    }

    // A textured quad turned about its centre by `deg` counter-clockwise on screen (y down).
    void turned_quad(const Rect& r, Vec2 uv0, Vec2 uv1, const Color& c, float deg) {
        const float a = glm::radians(deg), cs = std::cos(a), sn = std::sin(a);
        const Vec2 ctr = r.center();
        const Vec2 p[4] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
        const Vec2 t[4] = {uv0, {uv1.x, uv0.y}, uv1, {uv0.x, uv1.y}};
        UiVertex v[4];
        for (int i = 0; i < 4; ++i) {
            const Vec2 d = p[i] - ctr;
            v[i].x = ctr.x + d.x * cs + d.y * sn;
            v[i].y = ctr.y - d.x * sn + d.y * cs;
            v[i].u = t[i].x;
            v[i].v = t[i].y;
            pack_color(v[i].c, c);
            for (int k = 0; k < 4; ++k)
                v[i].box[k] = 0;
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            ui_verts.push_back(v[i]);
    }

    void rounded(const Rect& r, const Color& c, float radius) {
        const Vec2 half = r.size() * 0.5f;
        const float rad = std::min({radius, half.x, half.y});
        const Vec2 m(1);  // a pixel more on every side for the soft edge
        quad(r.min - m, r.max + m, -half - m, half + m, c, glm::vec4(half, rad, 1));
    }

    void image(const UiDraw& d) {
        Rect r = d.rect;
        const Vec2 size = r.size();
        if (size.x <= 0 || size.y <= 0) return;
        const Atlas::Region* reg = d.picture         ? picture(d)
                                   : is_icon(d.name) ? icon(d.name, size.y)
                                                     : nullptr;
        if (!reg) {
            // Panels, bars, buttons and plain boxes: rounded, in the element's colour.
            Color c = d.color;
            float radius = std::min(size.x, size.y) * 0.22f;
            if (d.name == "button") c *= Color(0.2f, 0.78f, 0.35f, 1);
            if (d.name == "dim" || d.name.empty()) radius = 0;
            if (d.name == "panel") radius = 28 * std::min(1.0f, size.y / 300);
            if (d.name == "coin_bar" || d.name == "key_bar" || d.name == "toast")
                radius = size.y * 0.5f;
            fill_rect(r, c, radius, d);
            return;
        }
        if (d.preserve_aspect || true) {
            // Icons keep their shape inside the element's rect.
            const float aspect = float(reg->w) / float(reg->h);
            Vec2 s = size;
            if (s.x / s.y > aspect)
                s.x = s.y * aspect;
            else
                s.y = s.x / aspect;
            const Vec2 c = r.center();
            r = {c - s * 0.5f, c + s * 0.5f};
        }
        Vec2 uv0(reg->u0, reg->v0), uv1(reg->u1, reg->v1);
        clip_fill(d, r, uv0, uv1);
        if (d.fill == ImageFill::Radial && d.fill_amount < 1) {
            radial(r, uv0, uv1, d.fill_amount, d.color);
            return;
        }
        if (std::abs(d.rotation) > 1e-3f)
            turned_quad(r, uv0, uv1, d.color, d.rotation);
        else
            quad(r.min, r.max, uv0, uv1, d.color);
    }

    static void clip_fill(const UiDraw& d, Rect& r, Vec2& uv0, Vec2& uv1) {
        const float f = std::clamp(d.fill_amount, 0.0f, 1.0f);
        if (d.fill == ImageFill::Horizontal) {
            r.max.x = r.min.x + r.size().x * f;
            uv1.x = uv0.x + (uv1.x - uv0.x) * f;
        } else if (d.fill == ImageFill::Vertical) {
            // Fills from the bottom up.
            r.min.y = r.max.y - r.size().y * f;
            uv0.y = uv1.y - (uv1.y - uv0.y) * f;
        }
    }

    void fill_rect(Rect r, const Color& c, float radius, const UiDraw& d) {
        if (d.fill == ImageFill::Horizontal || d.fill == ImageFill::Vertical) {
            Vec2 a, b;
            clip_fill(d, r, a, b);
            if (r.size().x <= 0.5f || r.size().y <= 0.5f) return;
            radius = std::min(radius, std::min(r.size().x, r.size().y) * 0.5f);
        }
        if (d.fill == ImageFill::Radial && d.fill_amount < 1) {
            radial(r, {0, 0}, {1.0f / Atlas::kSize, 1.0f / Atlas::kSize}, d.fill_amount, c);
            return;
        }
        if (radius <= 0.5f)
            quad(r.min, r.max, {0, 0}, {1.0f / Atlas::kSize, 1.0f / Atlas::kSize}, c);
        else
            rounded(r, c, radius);
    }

    // Clockwise from the top, as a cooldown ring fills: a fan of triangles over the rect.
    void radial(const Rect& r, Vec2 uv0, Vec2 uv1, float amount, const Color& c) {
        const Vec2 ctr = r.center(), half = r.size() * 0.5f;
        auto at = [&](float a) {
            Vec2 d(std::sin(a), -std::cos(a));
            const float k = 1 / std::max(std::abs(d.x), std::abs(d.y));
            return ctr + d * k * half;
        };
        auto uv = [&](Vec2 p) { return uv0 + (p - r.min) / r.size() * (uv1 - uv0); };
        const int steps = std::max(1, int(std::ceil(amount * 32)));
        const float end = amount * 6.2831853f;
        for (int i = 0; i < steps; ++i) {
            const Vec2 p0 = at(end * float(i) / float(steps)),
                       p1 = at(end * float(i + 1) / float(steps));
            UiVertex v[3];
            const Vec2 pts[3] = {ctr, p0, p1};
            for (int k = 0; k < 3; ++k) {
                const Vec2 t = uv(pts[k]);
                v[k] = {pts[k].x, pts[k].y, t.x, t.y, {0, 0, 0, 0}, {0, 0, 0, 0}};
                pack_color(v[k].c, c);
            }
            for (auto& x : v)
                ui_verts.push_back(x);
        }
    }

    // A run of text laid out in its rect: shrunk to fit the width, aligned, with a soft shadow.
    void text(const UiDraw& d) {
        if (!font.loaded() || d.text.empty()) return;
        int px = std::max(4, int(std::lround(d.font_size)));
        const float avail = d.rect.size().x;
        float width = font.width(d.text, px, d.bold);
        if (avail > 0 && width > avail) {
            px = std::max(4, int(float(px) * avail / width));
            width = font.width(d.text, px, d.bold);
        }
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t i = 0; i <= d.text.size(); ++i)
            if (i == d.text.size() || d.text[i] == '\n') {
                lines.push_back(d.text.substr(start, i - start));
                start = i + 1;
            }
        const float lh = font.line_height(px, d.bold);
        const float block = lh * float(lines.size());
        const int a = int(d.align);
        const int col = a % 3, row = a / 3;  // TopLeft .. BottomRight
        float y = row == 0   ? d.rect.min.y
                  : row == 1 ? d.rect.center().y - block / 2
                             : d.rect.max.y - block;
        const float asc = font.ascent(px, d.bold);
        const Color shadow(0, 0, 0, 0.45f * d.color.a);
        const float off = std::max(1.0f, float(px) / 18);
        for (const auto& line : lines) {
            const float lw = font.width(line, px, d.bold);
            float x = col == 0   ? d.rect.min.x
                      : col == 1 ? d.rect.center().x - lw / 2
                                 : d.rect.max.x - lw;
            x = std::round(x);
            const float base = std::round(y + asc + (lh - font.line_height(px, d.bold)) / 2);
            for (int pass = 0; pass < 2; ++pass) {
                float pen = x;
                uint32_t prev = 0;
                const Vec2 shift = pass == 0 ? Vec2(0, off) : Vec2(0);
                const Color& c = pass == 0 ? shadow : d.color;
                for (uint32_t cp : decode_utf8(line)) {
                    if (prev) pen += font.kern(prev, cp, px, d.bold);
                    GlyphBitmap g;
                    const Atlas::Region* reg = glyph(cp, px, d.bold, &g);
                    if (reg && g.w && g.h) {
                        const Vec2 p0(pen + float(g.x0), base + float(g.y0));
                        quad(p0 + shift, p0 + shift + Vec2(float(g.w), float(g.h)),
                             {reg->u0, reg->v0}, {reg->u1, reg->v1}, c);
                    }
                    pen += g.advance;
                    prev = cp;
                }
            }
            y += lh;
        }
    }

    // ---- the UI layer ----

    void free_ui_layer() {
        if (ui_fbo) glDeleteFramebuffers(1, &ui_fbo);
        if (ui_tex) glDeleteTextures(1, &ui_tex);
        ui_fbo = ui_tex = 0;
        ui_w = ui_h = 0;
        ui_layer_key = 0;
    }

    // False when the layer cannot be made (the UI is then drawn straight on).
    bool ensure_ui_layer() {
        if (ui_fbo && ui_w == w && ui_h == h) return true;
        free_ui_layer();
        ui_tex = colour_target(w, h, GL_NEAREST);  // copied pixel for pixel
        glGenFramebuffers(1, &ui_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, ui_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ui_tex, 0);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok) {
            free_ui_layer();
            return false;
        }
        ui_w = w;
        ui_h = h;
        return true;
    }

    // What the first `n` UI vertices draw, with the atlas they sample and the picture's size.
    uint64_t ui_key(size_t n) const {
        uint64_t k = 0xcbf29ce484222325ull ^ (uint64_t(w) << 32) ^ uint64_t(h);
        k = (k ^ atlas.version) * 0x100000001B3ull;
        k = mix_hash(k, ui_verts.data(), n * sizeof(UiVertex));
        return k | 1;  // never 0, the empty layer's key
    }

    // Quads over every tile any of the first `n` vertices' triangles touches, in rows, none
    // overlapping (the layer is blended once per pixel).
    void cover_tiles(size_t n) {
        constexpr int kTile = 32;
        const int tx = (w + kTile - 1) / kTile, ty = (h + kTile - 1) / kTile;
        std::vector<uint8_t> used(size_t(tx) * size_t(ty), 0);
        for (size_t i = 0; i + 2 < n; i += 3) {
            float x0 = ui_verts[i].x, x1 = x0, y0 = ui_verts[i].y, y1 = y0;
            for (size_t k = 1; k < 3; ++k) {
                x0 = std::min(x0, ui_verts[i + k].x);
                x1 = std::max(x1, ui_verts[i + k].x);
                y0 = std::min(y0, ui_verts[i + k].y);
                y1 = std::max(y1, ui_verts[i + k].y);
            }
            const int a = std::clamp(int(std::floor(x0 - 1)) / kTile, 0, tx - 1);
            const int b = std::clamp(int(std::floor(x1 + 1)) / kTile, 0, tx - 1);
            const int c = std::clamp(int(std::floor(y0 - 1)) / kTile, 0, ty - 1);
            const int d = std::clamp(int(std::floor(y1 + 1)) / kTile, 0, ty - 1);
            if (x1 < 0 || y1 < 0 || x0 > float(w) || y0 > float(h)) continue;
            for (int y = c; y <= d; ++y)
                std::fill(used.begin() + y * tx + a, used.begin() + y * tx + b + 1, uint8_t(1));
        }
        ui_cover.clear();
        const auto corner = [&](int px, int py) {
            UiVertex v{};
            v.x = float(std::min(px, w));
            v.y = float(std::min(py, h));
            v.u = v.x / float(w);
            v.v = 1 - v.y / float(h);  // the layer's rows run bottom up
            v.c[0] = v.c[1] = v.c[2] = v.c[3] = 255;
            return v;
        };
        for (int y = 0; y < ty; ++y)
            for (int x = 0; x < tx;) {
                if (!used[size_t(y * tx + x)]) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < tx && used[size_t(y * tx + end)])
                    ++end;
                const UiVertex p = corner(x * kTile, y * kTile), q = corner(end * kTile, y * kTile),
                               r = corner(end * kTile, (y + 1) * kTile),
                               s = corner(x * kTile, (y + 1) * kTile);
                ui_cover.insert(ui_cover.end(), {p, q, r, p, r, s});
                x = end;
            }
    }

    void overlay(const Overlay& o, const Stats& s, const DrawList& list) {
        // Short rows, so the box is narrow enough for a corner beside the HUD's controls.
        char buf[13][64];
        int lines = 0;
        std::snprintf(buf[lines++], sizeof buf[0], "%.0f fps   %.2f ms", o.fps, o.frame_ms);
        std::snprintf(buf[lines++], sizeof buf[0], "pieces %d   bodies %d", o.pieces, o.bodies);
        std::snprintf(buf[lines++], sizeof buf[0], "draw calls %d", s.draw_calls);
        std::snprintf(buf[lines++], sizeof buf[0], "triangles %ld", s.triangles);
        const Quality& q = s.quality;
        char msaa[16] = "off";
        if (q.msaa_samples > 0) std::snprintf(msaa, sizeof msaa, "%dx", q.msaa_samples);
        char shadows[16] = "off";
        if (q.shadow_size > 0)
            std::snprintf(shadows, sizeof shadows, "%d x%d", q.shadow_size, q.shadow_taps);
        std::snprintf(buf[lines++], sizeof buf[0], "MSAA %s   shadows %s", msaa, shadows);
        // Shadows of still things come from their own map, redrawn only when that set changes.
        std::snprintf(buf[lines++], sizeof buf[0], "%s   still %d (%ld)",
                      q.fine_shading ? "per pixel" : "per vertex", s.still_draws,
                      s.still_shadow_redraws);
        // The UI layer: laid over from its texture while the UI stays the same.
        std::snprintf(buf[lines++], sizeof buf[0], "UI %s (%ld)%s",
                      s.ui_from_layer ? "kept" : "drawn", s.ui_layer_redraws,
                      s.dim_folded ? "   dim in scene" : "");
        // The scene's own resolution, when it is drawn smaller and stretched.
        std::snprintf(buf[lines++], sizeof buf[0], "scene %d%%  %dx%d",
                      int(std::lround(q.render_scale * 100)), scene_w, scene_h);
        // What of the scene was drawn again: the areas that changed, or all of it; "in place":
        // only those areas went to the window too.
        if (s.scene_areas >= 0)
            std::snprintf(buf[lines++], sizeof buf[0], "scene kept: %d areas %d%%%s", s.scene_areas,
                          int(std::lround(s.scene_redrawn * 100)),
                          s.window_kept ? " in place" : "");
        else
            std::snprintf(buf[lines++], sizeof buf[0], "scene drawn whole");
        // Why the picture is below full quality, when it is.
        const int first_note = lines;
        if (s.auto_lowered && s.software) {
            std::snprintf(buf[lines++], sizeof buf[0], "software renderer,");
            std::snprintf(buf[lines++], sizeof buf[0], "lowered further: ran slow");
        } else if (s.auto_lowered) {
            std::snprintf(buf[lines++], sizeof buf[0], "quality lowered: ran slow");
        } else if (s.software) {
            std::snprintf(buf[lines++], sizeof buf[0], "software renderer:");
            std::snprintf(buf[lines++], sizeof buf[0], "started at a lower quality");
        }
        const float scale = std::max(1.0f, float(h) / 720);
        const float px = 18 * scale, lh = px * 1.35f;
        const float block = float(lines) * lh;
        float wmax = 0;
        for (int i = 0; i < lines; ++i)
            wmax = std::max(wmax, font.width(buf[i], int(px), false));
        // In a corner (or along an edge) where it covers none of the game's controls.
        const Vec2 box(wmax + 24 * scale, block + 16 * scale);
        const Vec2 at = free_corner(list, box, 12 * scale).min;
        rounded({at, at + box}, Color(0, 0, 0, 0.65f), 10 * scale);
        for (int i = 0; i < lines; ++i) {
            UiDraw d;
            d.kind = UiDraw::Kind::Text;
            d.text = buf[i];
            d.font_size = px;
            d.align = TextAlign::Left;
            d.color = i >= first_note ? Color(1, 0.8f, 0.3f, 1) : Color(1);
            const Vec2 p = at + Vec2(12 * scale, 8 * scale + lh * float(i));
            d.rect = {p, p + Vec2(wmax + 4, lh)};
            text(d);
        }
    }
};

bool is_software_renderer(const std::string& gl_renderer) {
    std::string r = gl_renderer;
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast"})
        if (r.find(cpu) != std::string::npos) return true;
    return false;
}

Quality initial_quality(const std::string& gl_renderer) {
    Quality q;
    if (is_software_renderer(gl_renderer)) {
        // The same point the slow-frame steps would reach, without two seconds of slow frames
        // on the way: MSAA off, lit at the vertices, a 1024 map of four taps.
        q = {0, 1024, false, 4, 1, 4};
    }
    return q;
}

Renderer::Renderer(std::string font_dir) : impl_(std::make_unique<Impl>()) {
    if (epoxy_gl_version() < 33) throw std::runtime_error("OpenGL 3.3 or newer is needed");
    impl_->stats = &stats_;
    impl_->init();
    const GLubyte* name = glGetString(GL_RENDERER);
    const std::string gl_renderer = name ? reinterpret_cast<const char*>(name) : "";
    stats_.software = is_software_renderer(gl_renderer);
    quality_ = initial_quality(gl_renderer);
    const std::string dir = font_dir.empty() ? dejavu_font_dir().string() : font_dir;
    if (dir.empty())
        std::fprintf(stderr, "grindhall: %s\n", kMissingFontsMessage);
    else if (!impl_->font.load(dir))
        std::fprintf(stderr, "grindhall: the fonts in %s cannot be read; text is not drawn\n",
                     dir.c_str());
}

Renderer::~Renderer() = default;

void Renderer::draw(const DrawList& list, int w, int h) {
    Impl& I = *impl_;
    I.w = std::max(1, w);
    I.h = std::max(1, h);
    stats_.draw_calls = 0;
    stats_.triangles = 0;
    stats_.still_draws = 0;
    stats_.quality = quality_;
    if (I.atlas.full) I.atlas.reset();  // starts over; this frame paints what it needs again
    if (stats_.software) I.check_window();

    GLint max_samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    // A scene drawn smaller is stretched with a filtered copy, which needs one sample a pixel;
    // the steps down turn MSAA off long before the scale.
    const float scale = std::clamp(quality_.render_scale, 0.25f, 1.0f);
    const int sw = scale < 1 ? std::max(1, int(std::lround(float(I.w) * scale))) : I.w;
    const int sh = scale < 1 ? std::max(1, int(std::lround(float(I.h) * scale))) : I.h;
    const bool stretched = sw != I.w || sh != I.h;
    const int samples = stretched ? 0 : std::min(quality_.msaa_samples, int(max_samples));
    I.ensure_targets(samples, sw, sh);
    I.ensure_shadow(quality_.shadow_size);
    I.ensure_mesh_program(quality_.fine_shading, quality_.shadow_taps);

    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);

    // The dim folded in: premultiplied colour and cover; none is (0, 0, 0, 0).
    const int dim_at = folded_dim(list, I.w, I.h);
    glm::vec4 dim(0);
    if (dim_at >= 0) {
        const Color& c = list.ui[size_t(dim_at)].color;
        const float a = std::clamp(c.a, 0.0f, 1.0f);
        dim = glm::vec4(std::clamp(c.r, 0.0f, 1.0f) * a, std::clamp(c.g, 0.0f, 1.0f) * a,
                        std::clamp(c.b, 0.0f, 1.0f) * a, a);
    }
    stats_.dim_folded = dim_at >= 0;
    const auto dimmed = [&](float c, int k) { return c * (1 - dim.a) + dim[k]; };

    const bool has_3d = list.view.valid;
    Mat4 light_vp(1);
    if (has_3d) {
        I.prepare_meshes(list);
        // Shadow pass: the scene seen from the light, depth only.
        const KeyLight& L = list.light;
        const float R = L.shadow_radius;
        const Vec3 up = std::abs(L.direction.y) > 0.95f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
        const Mat4 lv = glm::lookAt(L.shadow_center - L.direction * (R * 2), L.shadow_center, up);
        light_vp = glm::ortho(-R, R, -R, R, 0.05f, R * 4) * lv;
        if (I.shadow_fbo) I.shadow_pass(light_vp);
    }

    // Scene pass: into the kept target, again only where the picture changed since the last
    // frame when nothing else did; whole into the window when most of it changes anyway.
    const Mat4 vp = list.view.projection * list.view.view;
    bool to_window = I.direct, partial = false;
    double redrawn = 1;
    if (has_3d) {
        const uint64_t key = I.view_key(list, vp, light_vp, dim, sw, sh, samples);
        I.scan(list, vp, sw, sh);
        if (I.scene_fbo && key == I.kept_key && keep_scene_)
            redrawn = I.find_dirty(vp, list.light.direction, list.light.shadow_radius, sw, sh,
                                   I.shadow_fbo != 0);
        I.kept_key = key;
        I.remember(list);
        if (redrawn <= 0.55 && I.scene_fbo) {
            to_window = false;
            partial = I.kept_valid;
        }
    }
    if (!partial) redrawn = 1;
    I.kept_valid = has_3d && !to_window;
    stats_.scene_areas = partial ? int(I.dirty.size()) : -1;
    stats_.scene_redrawn = redrawn;
    if (has_3d && !list.particles.empty()) {
        std::vector<float> inst;
        inst.reserve(list.particles.size() * 10);
        for (auto& p : list.particles) {
            const float v[10] = {p.position.x,       p.position.y, p.position.z, p.size,
                                 p.color.r,          p.color.g,    p.color.b,    p.color.a,
                                 float(int(p.kind)), p.spin};
            inst.insert(inst.end(), v, v + 10);
        }
        glBindBuffer(GL_ARRAY_BUFFER, I.particle_vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(inst.size() * 4), inst.data(), GL_STREAM_DRAW);
    }
    // The meshes and particles; with an area, those reaching into it (the scissor holds it).
    const auto draw_scene = [&](const PixelRect* area) {
        // The camera's space is left-handed, so outward faces wind clockwise on screen.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        Program& P = I.mesh;
        glUseProgram(P.id);
        glUniformMatrix4fv(P.at("u_view_proj"), 1, GL_FALSE, &vp[0][0]);
        glUniformMatrix4fv(P.at("u_light_vp"), 1, GL_FALSE, &light_vp[0][0]);
        glUniform3fv(P.at("u_light_dir"), 1, &list.light.direction[0]);
        glUniform3fv(P.at("u_light_color"), 1, &list.light.color[0]);
        glUniform3fv(P.at("u_sky"), 1, &list.light.ambient_sky[0]);
        glUniform3fv(P.at("u_ground"), 1, &list.light.ambient_ground[0]);
        glUniform3fv(P.at("u_eye"), 1, &list.view.position[0]);
        glUniform1i(P.at("u_shadows"), I.shadow_fbo ? 1 : 0);
        glUniform4fv(P.at("u_dim"), 1, &dim[0]);
        glUniform1f(P.at("u_texel"), I.shadow_size ? 1.0f / float(I.shadow_size) : 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, I.shadow_tex);
        glUniform1i(P.at("u_shadow"), 0);
        if (area) {
            const long triangles = I.area_draws(*area);
            I.bind_draws(P);
            I.submit_multi(P, I.area_counts, I.area_offsets, triangles);
            I.submit_instanced(P);
            glBindVertexArray(0);
        } else {
            I.submit_meshes(P);
        }
        glDisable(GL_CULL_FACE);

        // Particles: blended over the scene, tested against it but never hiding each other.
        if (!list.particles.empty() && (!area || I.particles_rect.meets(*area))) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            Program& Q = I.particle;
            glUseProgram(Q.id);
            glUniformMatrix4fv(Q.at("u_view_proj"), 1, GL_FALSE, &vp[0][0]);
            const glm::mat3 inv = glm::transpose(glm::mat3(list.view.view));
            const Vec3 right = inv[0], upv = inv[1];
            glUniform3fv(Q.at("u_right"), 1, &right[0]);
            glUniform3fv(Q.at("u_up"), 1, &upv[0]);
            glUniform4fv(Q.at("u_dim"), 1, &dim[0]);
            glBindVertexArray(I.particle_vao);
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(list.particles.size()));
            ++stats_.draw_calls;
            stats_.triangles += long(list.particles.size()) * 2;
            glBindVertexArray(0);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
    };
    glBindFramebuffer(GL_FRAMEBUFFER, to_window ? 0 : I.scene_fbo);
    glViewport(0, 0, sw, sh);
    glClearColor(dimmed(list.clear.r, 0), dimmed(list.clear.g, 1), dimmed(list.clear.b, 2), 1);
    if (partial) {
        glEnable(GL_SCISSOR_TEST);
        for (const PixelRect& r : I.dirty) {
            glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            draw_scene(&r);
        }
        glDisable(GL_SCISSOR_TEST);
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (has_3d) draw_scene(nullptr);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, I.w, I.h);
    glDisable(GL_DEPTH_TEST);

    I.ui_verts.clear();
    // What comes before the folded dim is dimmed as it is drawn; the dim itself is not drawn.
    size_t under_dim = 0;
    for (size_t i = 0; i < list.ui.size(); ++i) {
        const UiDraw& d = list.ui[i];
        if (int(i) == dim_at) {
            under_dim = I.ui_verts.size();
            continue;
        }
        if (d.kind == UiDraw::Kind::Text)
            I.text(d);
        else
            I.image(d);
    }
    // The game's UI, then the statistics, which change every frame and never go in the layer.
    const size_t game_ui = I.ui_verts.size();
    uint64_t key = game_ui ? I.ui_key(game_ui) : 0;
    if (key && dim_at >= 0) {
        // The same quads under another dim, or split elsewhere, are another picture.
        for (int k = 0; k < 4; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &dim[k], 4);
            key = (key ^ bits) * 0x100000001B3ull;
        }
        key = ((key ^ uint64_t(under_dim)) * 0x9E3779B97F4A7C15ull) | 1;
    }
    // A UI that changed since the last frame is drawn straight on: one still for a frame is
    // drawn into the layer, and from then on laid over from it.
    const bool from_layer = key && key == I.ui_last_key && I.ensure_ui_layer();
    I.ui_last_key = key;
    if (from_layer && key != I.ui_layer_key) I.cover_tiles(game_ui);
    stats_.ui_from_layer = from_layer;
    // The window still holds the last frame whole, and its UI is this frame's: only the areas
    // of the scene drawn again go to the window, with the UI laid over them again.
    const bool in_place = partial && I.window_kept() && I.direct && from_layer &&
                          key == I.ui_layer_key && key == I.window_ui_key && !overlay_.shown;
    I.window_ui_key = key;
    stats_.window_kept = in_place;
    // Resolve into the window's frame buffer; the UI goes straight on top, sharp without MSAA.
    // A smaller scene is stretched over the window, filtered.
    if (!to_window) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, I.scene_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        if (in_place) glEnable(GL_SCISSOR_TEST);
        for (size_t a = 0; a < (in_place ? I.dirty.size() : 1); ++a) {
            if (in_place) {
                const PixelRect& r = I.dirty[a];
                glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            }
            glBlitFramebuffer(0, 0, sw, sh, 0, 0, I.w, I.h, GL_COLOR_BUFFER_BIT,
                              stretched ? GL_LINEAR : GL_NEAREST);
        }
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (overlay_.shown) I.overlay(overlay_, stats_, list);
    const size_t all_ui = I.ui_verts.size();
    if (from_layer) I.ui_verts.insert(I.ui_verts.end(), I.ui_cover.begin(), I.ui_cover.end());
    if (!I.ui_verts.empty()) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        Program& U = I.ui;
        glUseProgram(U.id);
        glUniform2f(U.at("u_screen"), float(I.w), float(I.h));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, I.atlas.tex);
        glUniform1i(U.at("u_atlas"), 0);
        glBindVertexArray(I.ui_vao);
        glBindBuffer(GL_ARRAY_BUFFER, I.ui_vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(I.ui_verts.size() * sizeof(UiVertex)),
                     I.ui_verts.data(), GL_STREAM_DRAW);
        const glm::vec4 no_dim(0);
        glUniform4fv(U.at("u_dim"), 1, &no_dim[0]);
        const auto submit = [&](size_t first, size_t count) {
            if (count == 0) return;
            glDrawArrays(GL_TRIANGLES, GLint(first), GLsizei(count));
            ++stats_.draw_calls;
            stats_.triangles += long(count / 3);
        };
        // The game's UI from `first` to `end`: what lies under the dim dimmed, the rest as it is.
        const auto submit_game = [&](size_t first, size_t end) {
            const size_t split = std::clamp(under_dim, first, end);
            if (split > first) {
                glUniform4fv(U.at("u_dim"), 1, &dim[0]);
                submit(first, split - first);
                glUniform4fv(U.at("u_dim"), 1, &no_dim[0]);
            }
            submit(split, end - split);
        };
        if (from_layer) {
            if (key != I.ui_layer_key) {
                // Colours are premultiplied, so the layer over clear black composes like the
                // quads drawn one by one onto the picture.
                glBindFramebuffer(GL_FRAMEBUFFER, I.ui_fbo);
                glClearColor(0, 0, 0, 0);
                glClear(GL_COLOR_BUFFER_BIT);
                submit_game(0, game_ui);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                I.ui_layer_key = key;
                ++stats_.ui_layer_redraws;
            }
            glUseProgram(I.layer.id);
            glUniform2f(I.layer.at("u_screen"), float(I.w), float(I.h));
            glUniform1i(I.layer.at("u_atlas"), 0);
            glBindTexture(GL_TEXTURE_2D, I.ui_tex);
            if (in_place) {
                glEnable(GL_SCISSOR_TEST);
                for (const PixelRect& r : I.dirty) {
                    glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
                    submit(all_ui, I.ui_cover.size());
                }
                glDisable(GL_SCISSOR_TEST);
            } else {
                submit(all_ui, I.ui_cover.size());
            }
            glUseProgram(U.id);
            glBindTexture(GL_TEXTURE_2D, I.atlas.tex);
            submit(game_ui, all_ui - game_ui);
        } else {
            submit_game(0, game_ui);
            submit(game_ui, all_ui - game_ui);
        }
        glBindVertexArray(0);
        glDisable(GL_BLEND);
    }
    glUseProgram(0);
    if (stats_.software) I.probe_window(partial && !I.dirty.empty() ? &I.dirty[0] : nullptr);
}

std::vector<uint8_t> Renderer::read_rgba(int& w, int& h) {
    w = impl_->w;
    h = impl_->h;
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows run bottom up.
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(px.begin() + long(size_t(y) * row), px.begin() + long(size_t(y + 1) * row),
                         px.begin() + long(size_t(h - 1 - y) * row));
    return px;
}

void Renderer::set_quality(const Quality& q) {
    quality_ = q;
    quality_.msaa_samples = q.msaa_samples >= 4 ? 4 : q.msaa_samples >= 2 ? 2 : 0;
    quality_.shadow_size = q.shadow_size <= 0 ? 0 : std::clamp(q.shadow_size, 256, 4096);
    quality_.shadow_taps = q.shadow_taps <= 1 ? 1 : 4;
    quality_.render_scale = std::clamp(q.render_scale, 0.25f, 1.0f);
    // A new quality is judged by its own frames.
    slow_time_ = 0;
    slow_frames_ = 0;
    timed_frames_ = 0;
}

bool Renderer::lower_quality() {
    Quality q = quality_;
    if (q.msaa_samples > 0)
        q.msaa_samples = q.msaa_samples > 2 ? 2 : 0;
    else if (q.fine_shading)
        q.fine_shading = false;
    else if (q.shadow_size > 1024)
        q.shadow_size /= 2;
    else if (q.shadow_size > 0 && q.shadow_taps > 1)
        q.shadow_taps = 1;
    else if (q.shadow_size > 512)
        q.shadow_size /= 2;
    else if (q.render_scale > 0.75f)
        q.render_scale = 0.75f;
    else if (q.render_scale > 0.5f)
        q.render_scale = 0.5f;
    else
        return false;
    ++q.level;
    set_quality(q);
    return true;
}

void Renderer::frame_time(double seconds, double cpu_seconds) {
    if (!auto_quality_ || seconds <= 0 || seconds > 1) return;  // a stall is not a trend
    // Two seconds of frames slower than 50 fps lower the quality one step (one second on a CPU
    // rasteriser, which has further to go); it never rises again by itself, so it cannot
    // flicker between levels.
    slow_time_ += seconds;
    ++timed_frames_;
    const bool late = seconds > 1.0 / 50;
    // Busy frames buy cheaper shadows only: the scene's resolution drops for late frames alone,
    // so a table that keeps up stays sharp.
    const Quality& q = quality_;
    const bool shadow_steps_left = q.msaa_samples > 0 || q.fine_shading || q.shadow_size > 512 ||
                                   (q.shadow_size > 0 && q.shadow_taps > 1);
    const bool busy =
        stats_.software && shadow_steps_left && cpu_seconds > 0.5 * std::max(seconds, 1.0 / 60);
    if (late || busy) ++slow_frames_;
    if (slow_time_ < (stats_.software ? 1 : 2)) return;
    // Most of the frames slow, not a few hitches.
    if (slow_frames_ * 2 > timed_frames_ && lower_quality()) stats_.auto_lowered = true;
    slow_time_ = 0;
    slow_frames_ = 0;
    timed_frames_ = 0;
}

float Renderer::text_width(const std::string& text, float font_px, bool bold) {
    return impl_->font.width(text, std::max(4, int(std::lround(font_px))), bold);
}

}  // namespace gh::gl
