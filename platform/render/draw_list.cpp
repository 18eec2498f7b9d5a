/*
 * Flattens a scene into a DrawList: camera and light first, then meshes, world particles, UI and
 * finally the toast. UI entries are stored in paint order, so whatever is pushed later lies on
 * top. World effects and bursts on UI controls share one particle generator, and the UI branch
 * turns its result into pixel rectangles. Controls are tinted by the state of the Selectable that
 * governs them. The corner search works on a finished list, since it reads the UI rectangles
 * gathered there.
 */
#include "platform/render/draw_list.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/device/toast.h"
#include "platform/engine/engine.h"
#include "platform/render/camera.h"
#include "platform/render/icons.h"
#include "platform/render/light.h"
#include "platform/render/render.h"
#include "platform/render/thumbnail.h"
#include "platform/ui/texts.h"
#include "platform/ui/ui_system.h"

namespace gh {

namespace {

// Particle motion is a pure function of (effect, particle, time since the play): no state and
// no draw from the game's random source, so drawing never changes what the game does.
uint64_t mix(uint64_t x) {
    // Shifts and multiplications spread each input bit over the whole word, so neighbouring
    // particle numbers give unrelated values. Unsigned overflow wraps, which this relies on.
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Random access instead of a sequence: draw k of particle i has the same value in whatever order
// it is asked for. The factor 131 keeps the (i, k) pairs apart as long as k stays below 131.
struct Dice {
    uint64_t seed;
    float operator()(int i, int k) const {  // 0..1
        // The shift leaves 24 bits, which a float holds exactly, so the result can be 0 but stays
        // below 1.
        return float(mix(seed ^ mix(uint64_t(i) * 131 + uint64_t(k))) >> 40) / float(1 << 24);
    }
};

// An even height plus an even angle spreads directions uniformly over the sphere. This uses up
// draws 0 and 1 of the particle, so callers take theirs from 2 on.
Vec3 unit_dir(const Dice& d, int i) {
    const float a = d(i, 0) * 6.2831853f;
    const float z = d(i, 1) * 2 - 1;
    // Rounding could push 1 - z * z just below zero, and the square root would then give NaN.
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    return {r * std::cos(a), z, r * std::sin(a)};
}

void emit(const ParticleEffect& fx, ParticleKind kind, std::vector<ParticleDraw>& out) {
    const float t = float(fx.elapsed());
    // The lower bound of 0.05 s keeps the division below finite for an effect with no duration.
    const float life = float(fx.loop ? 1.0 : std::max(0.05, fx.duration));
    const float u = std::clamp(t / life, 0.0f, 1.0f);
    // The seed stays the same through one play, so each frame continues the same particles, while
    // the next play count gives a new pattern. The path sets apart effects on different objects.
    const Dice dice{mix(std::hash<std::string>{}(fx.object().path())) ^ uint64_t(fx.play_count())};
    const Vec3 origin = fx.object().position();
    const int n = std::clamp(fx.burst, 0, 200);
    for (int i = 0; i < n; ++i) {
        ParticleDraw p;
        p.kind = kind;
        Vec3 dir = unit_dir(dice, i);
        // Ranges from 0.4 to 1.4, and each kind scales it in its own way.
        const float speed = 0.4f + dice(i, 2);
        switch (kind) {
            case ParticleKind::Dust: {
                // Puffs that push out, slow down in the air and grow as they thin.
                dir.y = std::abs(dir.y) * 0.7f + 0.1f;
                // The travel approaches speed * 0.9 without passing it: about 95 percent is
                // covered after one second, and the fastest puff ends near 1.26 times its
                // direction vector.
                const float travel = speed * 0.9f * (1 - std::exp(-3 * t));
                p.position = origin + dir * travel + Vec3(0, 0.15f * t, 0);
                p.size = 0.12f + 0.35f * u * (0.6f + dice(i, 3));
                const float shade = 0.85f + 0.3f * dice(i, 4);
                p.color = Color(Vec3(fx.color) * shade, fx.color.a * 0.8f * std::pow(1 - u, 1.4f));
                break;
            }
            case ParticleKind::Coin: {
                // Thrown up and out, falling back under gravity, turning as they go.
                const Vec3 v(dir.x * 1.6f * speed, 3.0f + 2.0f * dice(i, 3), dir.z * 1.6f * speed);
                // 4.9 is half of 9.8, the usual gravity. With an upward speed of 3 to 5, a coin is
                // back at its starting height after roughly 0.6 to 1 second.
                p.position = origin + v * t + Vec3(0, -4.9f * t * t, 0);
                p.size = 0.16f + 0.05f * dice(i, 4);
                p.spin = t * (6 + 8 * dice(i, 5)) + dice(i, 6) * 6.28f;
                // Full opacity lasts until u reaches 0.75, then the last quarter of the life fades
                // to nothing.
                p.color = Color(Vec3(fx.color), fx.color.a * std::clamp((1 - u) * 4, 0.0f, 1.0f));
                break;
            }
            case ParticleKind::Spark: {
                const Vec3 v = dir * (1.5f + 2.0f * speed) + Vec3(0, 1.5f, 0);
                p.position = origin + v * t + Vec3(0, -3.0f * t * t, 0);
                p.size = 0.07f * (1 - 0.6f * u) + 0.02f;
                p.color = Color(Vec3(fx.color), fx.color.a * (1 - u));
                break;
            }
        }
        if (p.color.a > 0.003f) out.push_back(p);
    }
}

// Only the object and its direct parent are searched. On the object itself a control without a
// target graphic also counts; on the parent it must name g. The first enabled match decides, and
// being disabled wins over being pressed.
UiLook look_of(const SceneObject& o, const Graphic* g) {
    // The control's own graphic, or a control on this object with no graphic named.
    for (const SceneObject* p = &o; p; p = p->parent()) {
        for (auto* s : p->get_all<Selectable>()) {
            if (!s->enabled()) continue;
            const bool targets_g = s->target_graphic.get() == g;
            const bool own = p == &o && !s->target_graphic;
            if (!targets_g && !own) continue;
            if (!s->interactable) return UiLook::Disabled;
            return s->pressed() ? UiLook::Pressed : UiLook::Normal;
        }
        if (p == &o) continue;
        break;
    }
    return UiLook::Normal;
}

// A label follows its control's look too: a disabled button's caption grays out with it.
UiLook label_look(const SceneObject& o) {
    for (const SceneObject* p = o.parent(); p && p->get<UiRect>(); p = p->parent()) {
        for (auto* s : p->get_all<Selectable>())
            if (s->enabled()) return !s->interactable ? UiLook::Disabled : UiLook::Normal;
        // An ancestor with a graphic but no enabled control ends the walk, so a caption on a panel
        // does not take the look of a control further out. A pressed control leaves its caption
        // normal.
        if (!p->get_all<Graphic>().empty()) break;
    }
    return UiLook::Normal;
}

Rect scaled(const Rect& r, float s) {
    return {r.min * s, r.max * s};
}

// How far a UI object is turned about z, in degrees counter-clockwise, -180..180.
float ui_rotation(const SceneObject& o) {
    const Quat q = o.rotation();
    if (std::abs(q.x) < 1e-6f && std::abs(q.y) < 1e-6f && std::abs(q.z) < 1e-6f) return 0;
    const float z = euler_from_quat(q).z;
    // Brings the angle into the signed range: 270 becomes -90.
    return z > 180 ? z - 360 : z;
}

}  // namespace

Color look_tint(const Color& c, UiLook look) {
    switch (look) {
        case UiLook::Pressed:
            return Color(Vec3(c) * 0.78f, c.a);
        case UiLook::Disabled: {
            const float gray = glm::dot(Vec3(c), Vec3(0.299f, 0.587f, 0.114f));
            // Pure red has gray 0.299; mixing 80 percent towards it and darkening gives about
            // (0.31, 0.17, 0.17), at three quarters of the alpha.
            return Color(glm::mix(Vec3(c), Vec3(gray), 0.8f) * 0.7f, c.a * 0.75f);
        }
        case UiLook::Normal:
            break;
    }
    return c;
}

DrawList build_draw_list(const Scene& cscene, const DrawSettings& settings) {
    Scene& scene = const_cast<Scene&>(cscene);  // lookups only; nothing is changed
    Engine& engine = scene.engine();
    DrawList list;
    list.screen = glm::max(settings.screen, Vec2(1));
    const Vec2 engine_screen = glm::max(engine.screen_size(), Vec2(1));
    // UI rectangles are measured in engine pixels. Without an explicit scale the width ratio
    // converts them: a 2560 wide picture of a 1280 wide engine screen uses 2.
    const float ui_scale =
        settings.ui_scale > 0 ? settings.ui_scale : list.screen.x / engine_screen.x;

    // ---- camera and light ----
    if (Camera* cam = main_camera(scene)) {
        const SceneObject& o = cam->object();
        list.view.valid = true;
        list.view.view = cam->view_matrix();
        // The aspect comes from the picture being drawn, not the engine's screen, so a picture of
        // another shape is not stretched.
        list.view.projection = cam->projection_matrix(list.screen.x / list.screen.y);
        list.view.position = o.position();
        list.view.forward = o.forward();
        list.view.near_clip = cam->near_clip;
        list.view.far_clip = cam->far_clip;
        list.clear = cam->background;
        // The scene's light rides on its camera, so the shadows follow what the camera frames.
        if (const SceneLight* light = o.get<SceneLight>(); light && light->enabled()) {
            // The shadowed region is centred on a point ahead of the camera, not on the camera
            // itself.
            list.light.shadow_center = o.position() + o.forward() * light->shadow_distance;
            list.light.shadow_radius = light->shadow_radius;
            list.light.direction = glm::normalize(light->direction);
            list.light.color = light->color;
            list.light.ambient_sky = light->ambient_sky;
            list.light.ambient_ground = light->ambient_ground;
        }
    }

    // ---- meshes ----
    for (MeshRenderer* r : scene.all<MeshRenderer>()) {
        if (!r->mesh || !r->shown() || r->mesh->parts.empty()) continue;
        MeshDraw d;
        d.mesh = r->mesh;
        d.model = r->object().world_matrix();
        d.colors.reserve(r->material_count());
        // An empty material slot still adds a colour, white, so the colours keep the same indices
        // as the slots.
        for (auto& m : r->shared_materials())
            d.colors.push_back(m ? m->color : Color(1));
        list.meshes.push_back(std::move(d));
    }

    // ---- particles ----
    for (ParticleEffect* fx : scene.all<ParticleEffect>()) {
        if (!fx->active_and_enabled() || !fx->is_playing()) continue;
        if (canvas_of(fx->object())) continue;  // UI effects are drawn with the UI below
        const ParticleKind kind = fx->look == ParticleLook::Coins  ? ParticleKind::Coin
                                  : fx->look == ParticleLook::Dust ? ParticleKind::Dust
                                                                   : ParticleKind::Spark;
        emit(*fx, kind, list.particles);
    }

    // ---- UI ----
    const TextureStore* textures = engine.service<TextureStore>();
    UiSystem* ui = scene.find_system<UiSystem>();
    // Stands in when the scene has no UI system of its own. It lives until this function returns,
    // which covers the loop using it.
    UiSystem fallback(scene);
    if (!ui) ui = &fallback;
    for (SceneObject* o : ui->shown_ui()) {
        const Rect rect = scaled(screen_rect_of(*o), ui_scale);
        for (auto& c : o->components()) {
            if (c->destroyed() || !c->enabled()) continue;
            UiDraw d;
            d.rect = rect;
            d.object = o->path();
            if (auto* img = dynamic_cast<Image*>(c.get())) {
                // Pushed before the image itself, so the dimming covers the whole screen and what
                // was listed earlier but stays beneath the image. It is listed even if the image's
                // own colour is transparent and gets dropped further down.
                if (img->backdrop.a > 0) {
                    UiDraw dim;
                    dim.kind = UiDraw::Kind::Image;
                    dim.rect = {Vec2(0), list.screen};
                    dim.name = "dim";
                    dim.color = img->backdrop;
                    dim.object = d.object + "#backdrop";
                    list.ui.push_back(std::move(dim));
                }
                d.kind = UiDraw::Kind::Image;
                d.name = img->sprite;
                d.fill = img->fill;
                d.fill_amount = img->fill_amount;
                d.preserve_aspect = img->preserve_aspect;
                d.rotation = ui_rotation(*o);
                d.look = look_of(*o, img);
                d.color = look_tint(img->color, d.look);
            } else if (auto* raw = dynamic_cast<RawImage*>(c.get())) {
                d.kind = UiDraw::Kind::RawImage;
                d.name = raw->texture;
                d.rotation = ui_rotation(*o);
                if (textures) d.picture = textures->find(raw->texture);
                d.look = look_of(*o, raw);
                d.color = look_tint(raw->color, d.look);
            } else if (auto* l = dynamic_cast<Label*>(c.get())) {
                if (l->text.empty()) continue;
                d.kind = UiDraw::Kind::Text;
                d.text = shown_text(engine, l->text);  // in the player's language
                const Canvas* cv = canvas_of(*o);
                d.font_size =
                    l->font_size * (cv ? cv->scale_factor() : 1.0f) * narrow_fit_of(*o) * ui_scale;
                d.align = l->alignment;
                // Decided by the label's own size before scaling, so a caption does not switch
                // weight between screens.
                d.bold = l->font_size >= 24;
                d.look = label_look(*o);
                d.color = look_tint(l->color, d.look);
                // A caption across a picture icon moves onto the icon's lower rim.
                if (const SceneObject* p = o->parent(); p && l->alignment == TextAlign::Center)
                    if (const Image* pi = p->get<Image>(); pi && icon_has_picture(pi->sprite)) {
                        const Rect pr = scaled(screen_rect_of(*p), ui_scale);
                        // The move applies only when the caption's rectangle practically equals
                        // the icon's, with both corner distances adding up to less than 2 pixels.
                        // Captions placed elsewhere on the icon keep their alignment.
                        if (glm::length(pr.min - rect.min) + glm::length(pr.max - rect.max) < 2) {
                            d.align = TextAlign::Bottom;
                            // Screen y grows downwards, so this lowers the bottom edge; a 20 pixel
                            // font lets the text hang 12 pixels further down.
                            d.rect.max.y += d.font_size * 0.6f;
                        }
                    }
            } else if (auto* fx = dynamic_cast<ParticleEffect*>(c.get())) {
                // A burst of sparks on a UI control (an upgrade bought), in picture pixels.
                if (!fx->is_playing()) continue;
                std::vector<ParticleDraw> sparks;
                emit(*fx, ParticleKind::Spark, sparks);
                const Vec3 base = o->position();
                const float px = 120 * ui_scale;  // pixels per world unit of spark motion
                const Vec2 centre = rect.center();
                for (auto& s : sparks) {
                    UiDraw sd;
                    sd.kind = UiDraw::Kind::Image;
                    sd.name = "spark";
                    // Removing the object's position leaves only the particle's own motion, which
                    // is then laid around the control's centre with y flipped. At ui_scale 1 a
                    // fresh spark of size 0.09 is 10.8 pixels wide.
                    const Vec3 off = (s.position - base) * px;
                    const Vec2 at = centre + Vec2(off.x, -off.y);
                    const float half = s.size * px * 0.5f;
                    sd.rect = {at - Vec2(half), at + Vec2(half)};
                    sd.color = s.color;
                    sd.object = d.object;
                    list.ui.push_back(std::move(sd));
                }
                // The sparks are already in the list, so the shared push at the end of the loop
                // must be skipped.
                continue;
            } else {
                continue;
            }
            if (d.color.a <= 0.001f) continue;
            list.ui.push_back(std::move(d));
        }
    }

    // The toast sits above everything, near the bottom, and fades at both ends.
    if (const Toast* toast = engine.service<Toast>(); toast && toast->visible()) {
        const std::string shown = shown_text(engine, toast->text());
        const double rem = toast->remaining();
        // Whichever end of the display time is nearer sets the fade: with 0.1 s left, alpha is
        // 0.4, and from 0.25 s inwards it is 1.
        const float alpha =
            float(std::clamp(std::min(rem, Toast::kDuration - rem) / 0.25, 0.0, 1.0));
        const float s = std::min(list.screen.x / 1280, list.screen.y / 720);
        const float font = 26 * s;
        // The width is estimated from the string's length, not measured. On a 1280x720 screen a
        // length of 20 gives 286 + 60 = 346 pixels, and long texts stop at 90 percent of the
        // screen width.
        const float w = std::min(list.screen.x * 0.9f, float(shown.size()) * font * 0.55f + 60 * s);
        const Vec2 c(list.screen.x * 0.5f, list.screen.y - 130 * s);
        UiDraw bg;
        bg.name = "toast";
        bg.rect = {c - Vec2(w / 2, 30 * s), c + Vec2(w / 2, 30 * s)};
        bg.color = Color(0.08f, 0.08f, 0.1f, 0.85f * alpha);
        bg.object = "toast";
        // The copy takes over the rectangle and object name, so the text is laid out in the same
        // box. Background goes in first to lie underneath.
        UiDraw text = bg;
        text.kind = UiDraw::Kind::Text;
        text.name.clear();
        text.text = shown;
        text.font_size = font;
        text.color = Color(1, 1, 1, alpha);
        list.ui.push_back(std::move(bg));
        list.ui.push_back(std::move(text));
    }
    return list;
}

// Finds a place for a box of this size that covers as little of the listed UI as possible.
// Candidates are tried in order of preference; the first uncovered one ends the search, and
// otherwise the least covered wins, with ties going to the earlier one. Size and margin are in the
// list's screen pixels.
Rect free_corner(const DrawList& list, Vec2 size, float margin) {
    const Vec2 screen = list.screen;
    std::vector<Rect> controls;
    for (const UiDraw& d : list.ui) {
        const Vec2 e = d.rect.size();
        // Anything larger than a third of the screen, such as a full-screen backdrop, is ignored;
        // counting it would burden nearly every candidate and hide the differences that matter.
        if (e.x <= 0 || e.y <= 0 || e.x * e.y > screen.x * screen.y / 3) continue;
        controls.push_back(d.rect);
    }
    auto covered = [&](const Rect& r) {
        float area = 0;
        for (const Rect& c : controls) {
            const Vec2 lo = glm::max(r.min, c.min), hi = glm::min(r.max, c.max);
            // Overlap is summed per control, so a spot under two stacked controls counts twice.
            if (hi.x > lo.x && hi.y > lo.y) area += (hi.x - lo.x) * (hi.y - lo.y);
        }
        return area;
    };
    // If the box does not fit, both ends collapse to the margin, so it keeps its top left corner
    // on screen and runs over the right or bottom edge.
    const float x0 = margin, x1 = std::max(margin, screen.x - margin - size.x);
    const float y0 = margin, y1 = std::max(margin, screen.y - margin - size.y);
    // Bottom left comes first, then top left, top right and bottom right.
    std::vector<Vec2> at = {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};  // the corners first
    constexpr int kSteps = 24;
    // Starts at 1 and stops before kSteps because t = 0 and t = 1 are the corners already listed.
    for (int k = 1; k < kSteps; ++k) {
        const float t = float(k) / kSteps;
        at.push_back({x0, y1 + (y0 - y1) * t});  // up the left edge
        at.push_back({x1, y1 + (y0 - y1) * t});  // up the right edge
    }
    for (int k = 1; k < kSteps; ++k) {
        const float t = float(k) / kSteps;
        at.push_back({x0 + (x1 - x0) * t, y1});  // along the bottom
        at.push_back({x0 + (x1 - x0) * t, y0});  // along the top
    }
    Rect best{at[0], at[0] + size};
    float least = covered(best);
    for (const Vec2& p : at) {
        if (least <= 0) break;
        const Rect r{p, p + size};
        const float c = covered(r);
        if (c < least) least = c, best = r;
    }
    return best;
}

}  // namespace gh
