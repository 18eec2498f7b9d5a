/*
 * Holds the GLSL text of the mesh, depth, particle and UI programs as string constants. The mesh
 * and depth vertex stages call draw_index and model_point, so kDrawData has to come before them in
 * the same shader source. A #version line has to open each source, with FINE_SHADING and
 * SHADOW_TAPS defined after it wherever they are tested. Both mesh stages need the same
 * FINE_SHADING value, since it decides which varyings pass between them. The mesh, particle and UI
 * fragment stages each apply u_dim to their own output, so a dim shows evenly only if every
 * program drawn under it gets the same value.
 */
#pragma once
// GLSL 330 core sources. Kept small: the software renderer is the floor we must hold 60 fps on.

namespace gh::gl::shaders {

// Per-draw data lives in a buffer texture, 12 texels a draw: the model matrix's three rows, the
// normal matrix's three rows, then four part colours. Single draws look theirs up by the slot
// baked into their vertices; shared meshes draw instanced from u_base.
inline constexpr const char* kDrawData = R"(
uniform samplerBuffer u_draws;
uniform int u_instanced;
uniform int u_base;
int draw_index(uint slot_part) {
    return u_instanced != 0 ? u_base + gl_InstanceID : int(slot_part >> 2u);
}
vec4 fetch(int d, int k) { return texelFetch(u_draws, d * 12 + k); }
vec3 model_point(int d, vec3 p) {
    vec4 q = vec4(p, 1.0);
    return vec3(dot(fetch(d, 0), q), dot(fetch(d, 1), q), dot(fetch(d, 2), q));
}
vec3 model_normal(int d, vec3 n) {
    return vec3(dot(fetch(d, 3).xyz, n), dot(fetch(d, 4).xyz, n), dot(fetch(d, 5).xyz, n));
}
)";

// FINE_SHADING 1: lit per pixel. 0: lit at the vertices, for CPU rasterisers, where the pixel
// shader is most of the frame; both take the same four shadow taps, or the shadows step. Our faces
// are flat or gently curved, so the two look alike but for highlights on the largest faces.
inline constexpr const char* kMeshVS = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in uint a_slot_part;
uniform mat4 u_view_proj;
uniform mat4 u_light_vp;
#if FINE_SHADING
out vec3 v_normal;
out vec4 v_color;
out vec3 v_world;
out vec4 v_light;
#else
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform vec3 u_eye;
out vec3 v_base;    // ambient and rim: what shadows do not touch
out vec3 v_direct;  // the key light's share, diffuse and highlight
out vec3 v_shadow;  // where in the shadow map, bias taken off
#endif
void main() {
    int d = draw_index(a_slot_part);
    vec3 w = model_point(d, a_pos);
    vec4 color = a_color * fetch(d, 6 + int(a_slot_part & 3u));
    vec4 light = u_light_vp * vec4(w, 1.0);
#if FINE_SHADING
    v_world = w;
    v_normal = model_normal(d, a_normal);
    v_color = color;
    v_light = light;
#else
    vec3 n = normalize(model_normal(d, a_normal));
    vec3 l = -u_light_dir;
    float diffuse = max(dot(n, l), 0.0);
    vec3 v = normalize(u_eye - w);
    float h = max(dot(n, normalize(l + v)), 0.0);
    float h2 = h * h, h4 = h2 * h2, h8 = h4 * h4, h16 = h8 * h8;
    float shine = diffuse > 0.0 ? h16 * h16 * 0.18 : 0.0;
    float f = 1.0 - max(dot(n, v), 0.0);
    vec3 ambient = mix(u_ground, u_sky, n.y * 0.5 + 0.5);
    v_base = color.rgb * ambient + vec3(f * f * f * 0.12);
    v_direct = color.rgb * u_light_color * diffuse + vec3(shine);
    // The light's projection is orthographic: w is 1 and the map position is linear in w.
    v_shadow = light.xyz * 0.5 + 0.5;
    v_shadow.z -= 0.0015 + 0.003 * (1.0 - diffuse);
#endif
    gl_Position = u_view_proj * vec4(w, 1.0);
}
)";

// The fine path renormalises the normal, since interpolation shortens it, and flips it on back
// faces before any lighting uses it. Its bias grows as the light grazes the surface: 0.0015 when
// diffuse is 1, 0.0039 when it is 0.2. Faces turned from the light skip the shadow taps, as their
// diffuse term is zero anyway. The other path gets bias and map position ready from kMeshVS and
// only scales v_direct. Clamping before the dim matters: a colour of 1.4 under a black dim of
// alpha 0.5 must give 0.5, not 0.7. An all-zero u_dim leaves the colour as it was.
inline constexpr const char* kMeshFS = R"(
uniform int u_shadows;
// A full-screen dim of the UI's, folded in: rgb premultiplied, a how much of the scene it hides.
uniform vec4 u_dim;
uniform sampler2DShadow u_shadow;
uniform float u_texel;
out vec4 o_color;
// How lit a map position is, 0 to 1: four taps a texel and a half apart, each filtered by the
// hardware over its own 2x2, so an edge fades over about three texels instead of stepping.
float shadow_lit(vec3 p) {
#if SHADOW_TAPS == 1
    return texture(u_shadow, p);  // the cheapest level: one tap, the hardware's 2x2 alone
#else
    float o = u_texel * 0.75;
    return 0.25 * (texture(u_shadow, p + vec3(-o, -o, 0)) + texture(u_shadow, p + vec3(o, -o, 0)) +
                   texture(u_shadow, p + vec3(-o, o, 0)) + texture(u_shadow, p + vec3(o, o, 0)));
#endif
}
#if FINE_SHADING
in vec3 v_normal;
in vec4 v_color;
in vec3 v_world;
in vec4 v_light;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform vec3 u_eye;
void main() {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 l = -u_light_dir;
    float diffuse = max(dot(n, l), 0.0);
    float lit = 1.0;
    if (u_shadows != 0 && diffuse > 0.0) {
        vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
        float bias = 0.0015 + 0.003 * (1.0 - diffuse);
        p.z -= bias;
        lit = shadow_lit(p);
        if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) lit = 1.0;
    }
    vec3 ambient = mix(u_ground, u_sky, n.y * 0.5 + 0.5);
    vec3 v = normalize(u_eye - v_world);
    // Powers by squaring: pow() costs a log and an exp a pixel on a CPU rasteriser.
    float h = max(dot(n, normalize(l + v)), 0.0);
    float h2 = h * h, h4 = h2 * h2, h8 = h4 * h4, h16 = h8 * h8;
    float shine = h16 * h16 * 0.18 * lit;
    // A soft rim keeps dark parts readable against the floor.
    float f = 1.0 - max(dot(n, v), 0.0);
    float rim = f * f * f * 0.12;
    vec3 c = v_color.rgb * (ambient + u_light_color * diffuse * lit) + vec3(shine + rim);
    o_color = vec4(min(c, 1.0) * (1.0 - u_dim.a) + u_dim.rgb, 1.0);
}
#else
in vec3 v_base;
in vec3 v_direct;
in vec3 v_shadow;
void main() {
    // Outside the map the border reads as lit.
    float lit = u_shadows != 0 ? shadow_lit(v_shadow) : 1.0;
    // Clamped first, as the target would before a blended dim.
    o_color = vec4(min(v_base + v_direct * lit, 1.0) * (1.0 - u_dim.a) + u_dim.rgb, 1.0);
}
#endif
)";

// Reads position and slot from the same attribute locations as kMeshVS and places vertices through
// the same model_point, so one vertex layout serves both. The slot holds the draw index above two
// bits of part number: 22 means draw 5, part 2, and its matrix rows start at texel 60. The part is
// ignored here because depth needs no colour. When this fills the shadow map, u_view_proj must be
// the matrix kMeshVS gets as u_light_vp, or shadows land in the wrong place.
inline constexpr const char* kDepthVS = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 3) in uint a_slot_part;
uniform mat4 u_view_proj;
void main() {
    int d = draw_index(a_slot_part);
    gl_Position = u_view_proj * vec4(model_point(d, a_pos), 1.0);
}
)";

// Writes no colour; the depth still comes from the rasterised position. With no discard, triangles
// count as solid over their whole area.
inline constexpr const char* kDepthFS = R"(
void main() {}
)";

// Camera-facing sprites: dust puffs, coins and sparks, drawn by shape in the fragment shader.
inline constexpr const char* kParticleVS = R"(
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 a_pos_size;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_kind_spin;
uniform mat4 u_view_proj;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_uv;
out vec4 v_color;
flat out int v_kind;
out float v_squash;
void main() {
    float half_size = a_pos_size.w * 0.5;
    vec3 p = a_pos_size.xyz + (u_right * a_corner.x + u_up * a_corner.y) * half_size;
    v_uv = a_corner;
    v_color = a_color;
    v_kind = int(a_kind_spin.x + 0.5);
    v_squash = max(abs(cos(a_kind_spin.y)), 0.15);
    gl_Position = u_view_proj * vec4(p, 1.0);
}
)";

// Colour and alpha leave here unmultiplied, so the blend has to scale by source alpha. That is why
// the dim skips alpha: blending a dimmed sprite over an already dimmed scene equals dimming the
// blended result. For coins r is a distance, with uv.x stretched by the squash: at 0.5 the rim
// sits at x = 0.5, and the 0.15 floor in kParticleVS keeps the division away from zero. For the
// other kinds r is the squared distance, so at r = 0.5 kind 0 fades to 0.25 and the rest to 0.5.
inline constexpr const char* kParticleFS = R"(
in vec2 v_uv;
in vec4 v_color;
flat in int v_kind;
in float v_squash;
uniform vec4 u_dim;  // as the meshes': blending is linear, so the colour takes the dim alone
out vec4 o_color;
void main() {
    vec2 uv = v_uv;
    if (v_kind == 1) {  // a coin seen turning: an ellipse with a rim and a shine
        uv.x /= v_squash;
        float r = length(uv);
        if (r > 1.0) discard;
        float edge = smoothstep(1.0, 0.9, r);
        vec3 c = v_color.rgb * (r > 0.72 ? 0.78 : 1.0);
        c += vec3(0.35) * smoothstep(0.5, 0.0, length(uv - vec2(-0.3, 0.35)));
        o_color = vec4(min(c, 1.0) * (1.0 - u_dim.a) + u_dim.rgb, v_color.a * edge);
        return;
    }
    float r = dot(uv, uv);
    if (r > 1.0) discard;
    float a = v_kind == 0 ? (1.0 - r) * (1.0 - r) : (1.0 - r);
    vec3 c = v_color.rgb * (v_kind == 2 ? 1.3 : 1.0);
    o_color = vec4(min(c, 1.0) * (1.0 - u_dim.a) + u_dim.rgb, v_color.a * a);
}
)";

// UI: textured quads (icons and glyphs share one atlas) and rounded boxes drawn from their
// distance field, so panels stay crisp at any size.
inline constexpr const char* kUiVS = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_box;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_box;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_box = a_box;
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

// v_box.w picks the branch, so textured quads must leave it at 0. The box branch measures a signed
// distance, negative inside, and turns it into one pixel of soft edge. With half size (50, 20) and
// radius 8, the centre gives d = -20 and full coverage, the middle of the right side gives 0 and
// half coverage, and the square corner gives about 3.3 and none. The fade ends half a pixel
// outside the box, so a quad cut exactly to the half size loses that outer part. Shade runs from
// 1.1 at the top to 0.9 at the bottom and leaves alpha alone.
inline constexpr const char* kUiFS = R"(
in vec2 v_uv;
in vec4 v_color;
in vec4 v_box;  // rounded box: half size, corner radius, 1; textured: 0 0 0 0
uniform sampler2D u_atlas;
// The dim over what was drawn before it, folded into each quad (premultiplied, like the quads):
// a quad of coverage c then dimmed reads as c * (1 - a) + dim * c's alpha.
uniform vec4 u_dim;
out vec4 o_color;
vec4 dimmed(vec4 c) { return vec4(c.rgb * (1.0 - u_dim.a) + u_dim.rgb * c.a, c.a); }
void main() {
    if (v_box.w > 0.5) {
        // v_uv is the pixel offset from the box centre.
        vec2 q = abs(v_uv) - v_box.xy + vec2(v_box.z);
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - v_box.z;
        float a = clamp(0.5 - d, 0.0, 1.0);
        // Lighter at the top, darker at the bottom: a little depth for flat panels.
        float shade = 1.0 + 0.10 * (-v_uv.y / max(v_box.y, 1.0));
        // Colours are premultiplied: coverage scales all four, or the corners outside the
        // curve would still add the box's colour.
        o_color = dimmed(vec4(v_color.rgb * shade, v_color.a) * a);
        return;
    }
    o_color = dimmed(texture(u_atlas, v_uv) * v_color);
}
)";

// The UI layer laid over the picture: one texel a pixel, already premultiplied.
inline constexpr const char* kLayerFS = R"(
in vec2 v_uv;
uniform sampler2D u_atlas;
out vec4 o_color;
void main() {
    o_color = texture(u_atlas, v_uv);
}
)";

}  // namespace gh::gl::shaders
