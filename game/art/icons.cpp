/*
 * Paints icons from signed distance functions rather than loading images. Small builders make
 * shapes in icon units, with y from 0 at the top to 1 at the bottom; a drawing function fills them
 * through a Painter from back to front, so the order of the fills decides what covers what. The
 * painter blends on a float canvas and turns it into bytes at the end. Drawings and names sit in
 * two separate lists built once on first use, and registration pairs them by position, so both
 * must change together. Nothing is painted while registering: each icon gets a function that
 * paints it at a requested size.
 */
#include "game/art/icons.h"

#include "game/spinner/sectors/wheel_sectors.h"
#include "platform/render/icons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <glm/glm.hpp>

namespace gh {

namespace {

using V = glm::vec2;
using C = glm::vec4;
using Sdf = std::function<float(V)>;  // signed distance in icon units (height 1), < 0 inside

constexpr float kPi = 3.14159265f;

// Takes 0xRRGGBB with red in the high byte and alpha apart, so 0xff9f0a gives about (1, 0.62,
// 0.04). Colours are not premultiplied here; Painter::fill does that.
C hex(uint32_t rgb, float a = 1) {
    return {float((rgb >> 16) & 255) / 255, float((rgb >> 8) & 255) / 255, float(rgb & 255) / 255,
            a};
}

Sdf circle(V c, float r) {
    return [=](V p) { return glm::length(p - c) - r; };
}
// `half` is the outer half size with the rounding included: the core shrinks by `round` and the
// distance grows back by it. With half (0.07, 0.19) and round 0.05 the core is 0.02 by 0.14 and
// the box still reaches 0.07 by 0.19.
Sdf box(V c, V half, float round = 0) {
    return [=](V p) {
        V q = glm::abs(p - c) - half + V(round);
        // The first term is the distance outside the core, corners included, and is zero inside
        // it; the second is negative only inside. One of them is therefore always zero.
        return glm::length(glm::max(q, V(0))) + std::min(std::max(q.x, q.y), 0.0f) - round;
    };
}
// The ends `a` and `b` must differ, because the projection divides by their squared distance. The
// round caps reach `r` beyond both ends.
Sdf capsule(V a, V b, float r) {
    return [=](V p) {
        V pa = p - a, ba = b - a;
        // How far along the segment the nearest point lies; the clamp holds it between the ends,
        // which is what rounds them.
        float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
        return glm::length(pa - ba * h) - r;
    };
}
// Convex polygon, points clockwise on screen (y down).
Sdf polygon(std::vector<V> pts) {
    return [=](V p) {
        float d = -1e9f;
        for (size_t i = 0; i < pts.size(); ++i) {
            V a = pts[i], b = pts[(i + 1) % pts.size()];
            // The edge turned to point outward, given clockwise points. A top edge from (0, 0) to
            // (1, 0) gives (0, -1), which is up on the screen; the opposite order would turn the
            // shape inside out.
            V n = glm::normalize(V(b.y - a.y, a.x - b.x));
            // The point is inside only when it is behind every edge, hence the largest distance
            // and the need for a convex outline. Past a corner the value is less than the true
            // distance, so grow() keeps a polygon's corners sharp.
            d = std::max(d, glm::dot(p - a, n));
        }
        return d;
    };
}
Sdf unite(Sdf a, Sdf b) {
    return [=](V p) { return std::min(a(p), b(p)); };
}
// What is cut away shows the layers already painted beneath, since nothing is filled there.
Sdf subtract(Sdf a, Sdf b) {
    return [=](V p) { return std::max(a(p), -b(p)); };
}
// Moves the outline outward by `r` on every side. Filling the grown shape first and the plain one
// over it leaves a rim; holes in the shape get smaller by the same amount.
Sdf grow(Sdf a, float r) {
    return [=](V p) { return a(p) - r; };
}
// `w` is half the width of the band: r 0.3 with w 0.02 covers radii 0.28 to 0.32.
Sdf ring(V c, float r, float w) {
    return [=](V p) { return std::abs(glm::length(p - c) - r) - w; };
}

// A float canvas that starts fully transparent. Call fill() for each layer from back to front,
// then done() for the bytes.
class Painter {
  public:
    Painter(int w, int h) : w_(w), h_(h), px_(size_t(w) * h, C(0)) {}
    float aspect() const { return float(w_) / float(h_); }

    // Paints `c` where `shape` is, anti-aliased over one pixel; `shade` varies it by position.
    void fill(const Sdf& shape, C c, const std::function<C(V, C)>& shade = {}) {
        // One pixel measured in icon units, used for x as well as y so that pixels stay square. On
        // a wide icon x therefore runs from 0 to aspect(), not to 1.
        const float px = 1.0f / float(h_);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                V p((float(x) + 0.5f) * px, (float(y) + 0.5f) * px);
                // The edge itself covers half a pixel; half a pixel further in it is 1 and half a
                // pixel further out 0. This holds only while the shape returns distances in icon
                // units, which is why scaling helpers multiply their result back.
                float cover = std::clamp(0.5f - shape(p) / px, 0.0f, 1.0f);
                if (cover <= 0) continue;
                C src = shade ? shade(p, c) : c;
                float a = src.a * cover;
                C& d = px_[size_t(y) * w_ + x];
                // Source-over blending on premultiplied colour: the new colour is weighted by its
                // own alpha and what lies beneath by the rest. White at alpha 0.5 on an empty
                // pixel stores 0.5 in all four channels.
                d = C(glm::vec3(src) * a + glm::vec3(d) * (1 - a), a + d.a * (1 - a));
            }
    }
    IconImage done() const {
        IconImage img;
        img.w = w_;
        img.h = h_;
        img.rgba.resize(px_.size() * 4);
        // Adding 0.5 before the cut rounds to the nearest byte, so 0.5 becomes 128. The colours go
        // out premultiplied, as they are kept on the canvas.
        for (size_t i = 0; i < px_.size(); ++i)
            for (int k = 0; k < 4; ++k)
                img.rgba[i * 4 + k] = uint8_t(std::clamp(px_[i][k], 0.0f, 1.0f) * 255 + 0.5f);
        return img;
    }

  private:
    int w_, h_;
    std::vector<C> px_;  // premultiplied
};

// Top lighter, bottom darker: the soft dome every badge has.
std::function<C(V, C)> dome(float top, float bottom) {
    // The factor follows the height in the whole icon, not in the shape: dome(1.15, 0.9) gives
    // 1.025 at y 0.5 wherever the shape lies. The cap at 1 keeps a lightened colour from exceeding
    // its alpha once premultiplied.
    return [=](V p, C c) {
        float k = glm::mix(top, bottom, std::clamp(p.y, 0.0f, 1.0f));
        return C(glm::min(glm::vec3(c) * k, glm::vec3(1)), c.a);
    };
}

// The soft shadow sits lowest and the face is raised over a darker rim. The rim shows 0.02 at the
// top and 0.06 at the bottom, which makes the badge look thick. It covers the middle of the
// canvas, so it must come before any pictogram.
void badge(Painter& g, C color) {
    g.fill(circle({0.5f, 0.52f}, 0.47f), C(0, 0, 0, 0.25f));
    g.fill(circle({0.5f, 0.5f}, 0.46f), color * C(0.7f, 0.7f, 0.7f, 1));
    g.fill(circle({0.5f, 0.48f}, 0.42f), color, dome(1.15f, 0.9f));
}

// The wider dark stroke goes first and leaves a 0.025 edge on both sides of the red one.
void slash(Painter& g) {
    g.fill(capsule({0.22f, 0.22f}, {0.78f, 0.78f}, 0.07f), hex(0x7a0010));
    g.fill(capsule({0.22f, 0.22f}, {0.78f, 0.78f}, 0.045f), hex(0xff3b30));
}

Sdf key_shape() {
    Sdf bow = subtract(circle({0.3f, 0.5f}, 0.2f), circle({0.3f, 0.5f}, 0.08f));
    Sdf shaft = capsule({0.45f, 0.5f}, {0.88f, 0.5f}, 0.055f);
    Sdf teeth = unite(capsule({0.74f, 0.5f}, {0.74f, 0.68f}, 0.05f),
                      capsule({0.86f, 0.5f}, {0.86f, 0.63f}, 0.05f));
    return unite(bow, unite(shaft, teeth));
}

void coin(Painter& g) {
    g.fill(circle({0.5f, 0.53f}, 0.46f), hex(0x9a6200));
    g.fill(circle({0.5f, 0.5f}, 0.45f), hex(0xd99a00));
    g.fill(circle({0.5f, 0.5f}, 0.37f), hex(0xffd43b), dome(1.1f, 0.85f));
    g.fill(ring({0.5f, 0.5f}, 0.3f, 0.02f), hex(0xe0a100));
    g.fill(box({0.5f, 0.5f}, {0.07f, 0.19f}, 0.05f), hex(0xd08e00));
    g.fill(circle({0.36f, 0.32f}, 0.08f), C(1, 1, 1, 0.45f));
}

// Draws both the music and the sound toggles, as the recipes register it under both names.
void music(Painter& g, bool on) {
    badge(g, on ? hex(0x34c759) : hex(0x8e8e93));
    C w(1);
    g.fill(circle({0.36f, 0.68f}, 0.09f), w);
    g.fill(circle({0.66f, 0.62f}, 0.09f), w);
    g.fill(capsule({0.43f, 0.68f}, {0.43f, 0.3f}, 0.03f), w);
    g.fill(capsule({0.73f, 0.62f}, {0.73f, 0.24f}, 0.03f), w);
    // The beam runs from the outer side of the left stem (0.43 - 0.03) to that of the right one
    // (0.73 + 0.03) and covers the stems' round tops.
    g.fill(polygon({{0.40f, 0.26f}, {0.76f, 0.18f}, {0.76f, 0.30f}, {0.40f, 0.38f}}), w);
    // Last, so that the stroke crosses the note instead of lying under it.
    if (!on) slash(g);
}

void vibrate(Painter& g, bool on) {
    badge(g, on ? hex(0x0a84ff) : hex(0x8e8e93));
    C w(1);
    // The screen is cut out rather than painted, so the badge shows through in either state. Its
    // centre is a little higher than the body's, leaving 0.06 above the screen and 0.10 below.
    g.fill(subtract(box({0.5f, 0.5f}, {0.14f, 0.24f}, 0.05f), box({0.5f, 0.48f}, {0.09f, 0.16f})),
           w);
    for (int s = -1; s <= 1; s += 2)
        for (int k = 1; k <= 2; ++k) {
            // Two marks on each side of the body: x is 0.26 and 0.19 on the left, 0.74 and 0.81 on
            // the right.
            float x = 0.5f + float(s) * (0.17f + 0.07f * float(k));
            g.fill(capsule({x, 0.42f}, {x, 0.58f}, 0.022f), w);
        }
    if (!on) slash(g);
}

void shop(Painter& g) {
    badge(g, hex(0xff9f0a));
    C w(1);
    g.fill(ring({0.5f, 0.36f}, 0.12f, 0.03f), w);
    g.fill(box({0.5f, 0.6f}, {0.22f, 0.17f}, 0.04f), w);
    // Painted in the badge's colour to look like a hole; it has to follow that colour if the badge
    // changes.
    g.fill(circle({0.5f, 0.58f}, 0.05f), hex(0xff9f0a));
}

void spinner(Painter& g) {
    const C cols[] = {hex(0xff3b30), hex(0xffcc00), hex(0x34c759), hex(0x0a84ff),
                      hex(0xaf52de), hex(0xff9f0a), hex(0x5ac8fa), hex(0xff2d55)};
    const V c(0.5f, 0.53f);
    g.fill(circle(c, 0.45f), hex(0x3a2a10));
    for (int i = 0; i < 8; ++i) {
        // With y down, growing angles run clockwise on the screen, so centre, a0, a1 is the order
        // polygon() needs.
        const float a0 = float(i) * kPi / 4, a1 = a0 + kPi / 4;
        const float r = 0.42f;
        // The wedges are triangles, so their outer edge is a straight chord. Stretched by 1.1, its
        // middle lies at about 0.427 and goes under the gold ring, which starts at 0.405; without
        // the stretch it would end at 0.388 and leave a dark gap.
        g.fill(polygon({c, c + V(std::cos(a0), std::sin(a0)) * r * 1.1f,
                        c + V(std::cos(a1), std::sin(a1)) * r * 1.1f}),
               cols[i]);
    }
    g.fill(ring(c, 0.43f, 0.025f), hex(0xffd43b));
    g.fill(circle(c, 0.08f), hex(0xffffff));
    g.fill(polygon({{0.42f, 0.0f}, {0.58f, 0.0f}, {0.5f, 0.16f}}), hex(0xffffff));
}

void settings(Painter& g) {
    badge(g, hex(0x5e6a82));
    C w(1);
    Sdf gear = circle({0.5f, 0.5f}, 0.2f);
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * kPi / 4;
        const V d(std::cos(a), std::sin(a));
        // A tooth starts inside the 0.2 disc and ends at 0.32 from the centre, so no seam shows
        // between them.
        gear = unite(gear, capsule(V(0.5f) + d * 0.18f, V(0.5f) + d * 0.27f, 0.05f));
    }
    // The hole is cut after the teeth are joined and lets the badge show through.
    g.fill(subtract(gear, circle({0.5f, 0.5f}, 0.085f)), w);
}

void gift(Painter& g) {
    badge(g, hex(0xaf52de));
    g.fill(box({0.5f, 0.62f}, {0.22f, 0.17f}, 0.02f), hex(0xff3b30));
    g.fill(box({0.5f, 0.42f}, {0.26f, 0.06f}, 0.02f), hex(0xff6259));
    g.fill(box({0.5f, 0.58f}, {0.05f, 0.22f}), hex(0xffd43b));
    g.fill(ring({0.42f, 0.3f}, 0.06f, 0.022f), hex(0xffd43b));
    g.fill(ring({0.58f, 0.3f}, 0.06f, 0.022f), hex(0xffd43b));
}

void machine(Painter& g) {
    // A shredder seen from the front: the hopper, the body and two rollers; tinted by the UI.
    g.fill(polygon({{0.1f, 0.12f}, {0.9f, 0.12f}, {0.76f, 0.38f}, {0.24f, 0.38f}}), hex(0xdddddd),
           dome(1.1f, 0.85f));
    g.fill(box({0.5f, 0.64f}, {0.34f, 0.28f}, 0.05f), hex(0xffffff), dome(1.1f, 0.8f));
    for (float x : {0.37f, 0.63f}) {
        g.fill(circle({x, 0.5f}, 0.11f), hex(0x444444));
        g.fill(circle({x, 0.5f}, 0.04f), hex(0xbbbbbb));
    }
    g.fill(box({0.5f, 0.82f}, {0.2f, 0.035f}, 0.02f), hex(0x555555));
}

// `shape` made `k` times as large about `centre`.
Sdf scaled(Sdf shape, V centre, float k) {
    // The point is taken back to the unscaled shape and the result multiplied by `k`, so it stays
    // a distance in icon units and the edges stay one pixel soft. With k 0.62 about (0.5, 0.56),
    // the corner (0.1, 0.12) lands near (0.252, 0.287).
    return [=](V p) { return shape((p - centre) / k + centre) * k; };
}

// The application's icon: the shredder on a round badge, a coin dropping into its hopper.
void app_icon(Painter& g) {
    badge(g, hex(0x3a6ea5));
    // The shapes below repeat the measurements of machine(), shrunk about this point; a change to
    // the machine's outline has to be made in both places.
    const V c(0.5f, 0.56f);
    const float k = 0.62f;
    g.fill(scaled(polygon({{0.1f, 0.12f}, {0.9f, 0.12f}, {0.76f, 0.38f}, {0.24f, 0.38f}}), c, k),
           hex(0xd0d6de), dome(1.1f, 0.85f));
    g.fill(scaled(box({0.5f, 0.64f}, {0.34f, 0.28f}, 0.05f), c, k), hex(0xff9f0a),
           dome(1.15f, 0.8f));
    for (float x : {0.37f, 0.63f}) {
        g.fill(scaled(circle({x, 0.5f}, 0.11f), c, k), hex(0x3a3a3a));
        g.fill(scaled(circle({x, 0.5f}, 0.04f), c, k), hex(0xbbbbbb));
    }
    g.fill(scaled(box({0.5f, 0.82f}, {0.2f, 0.035f}, 0.02f), c, k), hex(0x5a3200));
    // The coin comes after the hopper and overlaps it: its lower edge is at 0.37 while the
    // hopper's top is near 0.287.
    const V coin_at(0.5f, 0.24f);
    g.fill(circle(coin_at, 0.13f), hex(0x9a6200));
    g.fill(circle(coin_at, 0.115f), hex(0xffd43b), dome(1.1f, 0.85f));
    g.fill(box(coin_at, {0.02f, 0.055f}, 0.015f), hex(0xd08e00));
}

// The upgrade faces: a bright card with a pictogram in its corner; the gray face is the same
// card drained of colour, shown while the upgrade cannot be bought.
void card(Painter& g, C color, int picture, bool gray) {
    // The card's width in icon units, about 1.571 for the 220 by 140 faces; horizontal positions
    // are derived from it.
    const float a = g.aspect();
    auto drain = [gray](C c) {
        if (!gray) return c;
        // Brightness weighted by how strongly the eye sees each channel, then squeezed into 0.1 to
        // 0.9: white becomes 0.9 and black 0.1, so the gray face is neither extreme before its
        // shading.
        float l = glm::dot(glm::vec3(c), glm::vec3(0.3f, 0.59f, 0.11f));
        return C(glm::vec3(l * 0.8f + 0.1f), c.a);
    };
    g.fill(box({a / 2, 0.52f}, {a / 2 - 0.02f, 0.47f}, 0.12f), C(0, 0, 0, 0.3f));
    g.fill(box({a / 2, 0.5f}, {a / 2 - 0.02f, 0.47f}, 0.12f),
           drain(color * C(0.7f, 0.7f, 0.7f, 1)));
    g.fill(box({a / 2, 0.47f}, {a / 2 - 0.04f, 0.43f}, 0.1f), drain(color), dome(1.18f, 0.88f));
    // Measured from the right edge, so the pictogram stays in the corner if the aspect changes.
    const V c(a - 0.2f, 0.26f);
    const C w(1, 1, 1, 0.3f);
    if (picture == 0) {
        g.fill(box(c, {0.11f, 0.03f}, 0.02f), w);
        g.fill(box(c, {0.03f, 0.11f}, 0.02f), w);
    } else if (picture == 1) {
        // Two separate fills, so where the discs overlap the white builds up from 0.3 to 0.51 and
        // both outlines remain visible.
        g.fill(circle(c - V(0.06f, 0), 0.08f), w);
        g.fill(circle(c + V(0.06f, 0), 0.08f), w);
    } else {
        g.fill(polygon({c + V(0, -0.12f), c + V(0.11f, 0.02f), c + V(0.04f, 0.02f),
                        c + V(0.04f, 0.11f), c + V(-0.04f, 0.11f), c + V(-0.04f, 0.02f),
                        c + V(-0.11f, 0.02f)}),
               w);
    }
}

// ---- the spinner's wheel ----
// Symbols are drawn in a local frame centred on the origin, one unit tall, y down.

Sdf intersect(Sdf a, Sdf b) {
    return [=](V p) { return std::max(a(p), b(p)); };
}

// A convex polygon from points in either order round.
Sdf convex(std::vector<V> pts) {
    // Twice the signed area. With y down a positive sum means clockwise on the screen, which
    // polygon() needs; a negative one is reversed. The bolt's first triangle sums to about -0.18
    // and is turned round.
    float area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const V a = pts[i], b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (area < 0) std::reverse(pts.begin(), pts.end());
    return polygon(std::move(pts));
}

// Seven-segment digits of rounded strokes, `h` tall, centred on the origin.
Sdf number_text(const std::string& digits, float h) {
    // Strokes lit for each digit: a is the top, b and c the right side downward, d the bottom, e
    // and f the left side upward, and g the middle. The switch below gives their ends.
    static const char* const segs[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                         "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    const float w = h * 0.5f, gap = h * 0.22f, r = h * 0.085f;
    // Widths plus the gaps between them, used to centre the text. "1000" at height 0.24 has
    // strokes 0.12 apart and gaps of about 0.053, so it spans about 0.64.
    const float total = float(digits.size()) * w + float(digits.size() - 1) * gap;
    // A shape that is far from every point: the neutral start for unite(). An empty string returns
    // it unchanged and paints nothing.
    Sdf out = [](V) { return 1e9f; };
    for (size_t i = 0; i < digits.size(); ++i) {
        // A character that is not a digit draws nothing but still takes up its place.
        if (digits[i] < '0' || digits[i] > '9') continue;
        const float x0 = -total / 2 + float(i) * (w + gap), x1 = x0 + w;
        const float y0 = -h / 2, ym = 0, y1 = h / 2;
        for (const char* s = segs[digits[i] - '0']; *s; ++s) {
            V a, b;
            switch (*s) {
                case 'a':
                    a = {x0, y0}, b = {x1, y0};
                    break;
                case 'b':
                    a = {x1, y0}, b = {x1, ym};
                    break;
                case 'c':
                    a = {x1, ym}, b = {x1, y1};
                    break;
                case 'd':
                    a = {x0, y1}, b = {x1, y1};
                    break;
                case 'e':
                    a = {x0, ym}, b = {x0, y1};
                    break;
                case 'f':
                    a = {x0, y0}, b = {x0, ym};
                    break;
                default:
                    a = {x0, ym}, b = {x1, ym};
                    break;
            }
            out = unite(out, capsule(a, b, r));
        }
    }
    return out;
}

// Direction on the icon (y down) at `deg` counter-clockwise from the top.
V wheel_dir(float deg) {
    // 0 degrees gives (0, -1), the top, and 90 gives (-1, 0), the left.
    const float a = deg * kPi / 180;
    return {-std::sin(a), -std::cos(a)};
}

// `local` scaled by `size`, turned `deg` counter-clockwise and moved to `at`.
Sdf placed(Sdf local, V at, float deg, float size) {
    const float a = deg * kPi / 180, cs = std::cos(a), sn = std::sin(a);
    return [=](V p) {
        const V d = p - at;
        // Turns the point back by `deg` instead of turning the shape. At 90 degrees a point to the
        // left of `at` is looked up at the top of the local drawing.
        const V q(d.x * cs - d.y * sn, d.x * sn + d.y * cs);
        return local(q / size) * size;
    };
}

// A sector's symbol, upright and centred on the origin at `size`, painted onto `g` at `at`.
void wheel_symbol(Painter& g, WheelPrize prize, V at, float size) {
    // Every part of a symbol goes through here with the same place and size and no turn, so the
    // parts stay aligned.
    auto put = [&](Sdf local, C col) { g.fill(placed(std::move(local), at, 0, size), col); };
    auto shifted = [](Sdf f, V by) { return Sdf([f, by](V p) { return f(p - by); }); };
    auto coins = [&](const char* amount) {  // a coin over its amount
        put(circle({0, -0.14f}, 0.3f), hex(0x9a6200));
        put(circle({0, -0.14f}, 0.24f), hex(0xffd43b));
        put(box({0, -0.14f}, {0.05f, 0.13f}, 0.035f), hex(0xd08e00));
        const Sdf number = shifted(number_text(amount, 0.24f), V(0, 0.3f));
        // A grown, half-transparent copy of the digits goes under the white ones so that they read
        // on a wedge of any colour.
        put(grow(number, 0.03f), C(0, 0, 0, 0.45f));
        put(number, C(1));
    };
    switch (prize) {
        case WheelPrize::Power:  // a bolt
            // A bolt is not convex, so it is built from two triangles that overlap around the
            // middle.
            put(unite(convex({{0.12f, -0.5f}, {-0.26f, 0.06f}, {0.06f, 0.06f}}),
                      convex({{-0.06f, -0.06f}, {0.26f, -0.06f}, {-0.12f, 0.5f}})),
                hex(0xffe14d));
            break;
        case WheelPrize::ExtraSpin: {  // +1
            Sdf plus = unite(capsule({-0.42f, 0}, {-0.02f, 0}, 0.08f),
                             capsule({-0.22f, -0.2f}, {-0.22f, 0.2f}, 0.08f));
            Sdf one = unite(capsule({0.3f, -0.4f}, {0.3f, 0.4f}, 0.08f),
                            capsule({0.3f, -0.4f}, {0.14f, -0.26f}, 0.08f));
            put(unite(plus, one), hex(0x7a3d00));
            break;
        }
        case WheelPrize::Coins1000:
            coins("1000");
            break;
        case WheelPrize::Coins500:
            coins("500");
            break;
        case WheelPrize::Key: {
            // The key spans x from 0.1 to 0.935 in its own icon, so its middle is near 0.52; the
            // shift brings it to the origin that placed() works from.
            Sdf centred = shifted(key_shape(), V(-0.52f, -0.5f));
            put(grow(centred, 0.04f), hex(0x7a5200));
            put(centred, hex(0xffc933));
            break;
        }
        case WheelPrize::ObjectUnlock:  // a wrapped box
            put(box({0, 0.12f}, {0.36f, 0.3f}, 0.04f), hex(0xff3b30));
            put(box({0, -0.24f}, {0.42f, 0.1f}, 0.04f), hex(0xff6259));
            put(box({0, 0.04f}, {0.08f, 0.38f}), hex(0xffd43b));
            break;
        case WheelPrize::Speed: {  // two chevrons pointing up
            Sdf chevrons = [](V) { return 1e9f; };
            for (float y : {-0.2f, 0.2f})
                chevrons =
                    unite(chevrons, unite(capsule({-0.34f, y + 0.16f}, {0, y - 0.16f}, 0.09f),
                                          capsule({0, y - 0.16f}, {0.34f, y + 0.16f}, 0.09f)));
            put(chevrons, C(1));
            break;
        }
        case WheelPrize::Nothing:  // a cross
            put(unite(capsule({-0.3f, -0.3f}, {0.3f, 0.3f}, 0.1f),
                      capsule({-0.3f, 0.3f}, {0.3f, -0.3f}, 0.1f)),
                hex(0xd0d4dc));
            break;
    }
}

// The wheel's wedges and rim, without symbols: those are shown upright over it while it turns.
// Each sector's wedge is the slot its table entry names.
void spinner_wheel(Painter& g) {
    const V c(0.5f);
    const float r = 0.47f;
    g.fill(circle(c + V(0, 0.01f), r + 0.02f), C(0, 0, 0, 0.3f));
    g.fill(circle(c, r + 0.015f), hex(0x8a5a00));
    for (const WheelSector& sector : kWheelSectors) {
        // The middle of the wedge, counted counter-clockwise from the top by slot number and not
        // by the order of the table.
        const float mid = kWheelSlotDegrees * float(wheel_slot(sector));
        // 22.5 is half of a 45-degree slot; it has to change together with kWheelSlotDegrees, here
        // and for the pegs.
        Sdf wedge = convex({c, c + wheel_dir(mid - 22.5f), c + wheel_dir(mid + 22.5f)});
        // The triangle's far corners lie a full unit out, well past the wheel, so the circle alone
        // shapes the outer edge into an arc at 0.45. The gold ring painted next covers 0.444 to
        // 0.472 and hides that edge.
        g.fill(intersect(wedge, circle(c, r - 0.02f)), hex(sector.color), dome(1.08f, 0.92f));
    }
    g.fill(ring(c, r - 0.012f, 0.014f), hex(0xffd43b));
    for (int k = 0; k < kWheelSlots; ++k)  // pegs on the sector lines
        g.fill(circle(c + wheel_dir(kWheelSlotDegrees * float(k) + 22.5f) * (r - 0.012f), 0.016f),
               hex(0xfff3c4));
    g.fill(circle(c, 0.09f), hex(0x8a5a00));
    g.fill(circle(c, 0.075f), hex(0xffd43b), dome(1.15f, 0.85f));
}

void spinner_pointer(Painter& g) {
    Sdf tip = convex({{0.18f, 0.1f}, {0.82f, 0.1f}, {0.5f, 0.94f}});
    g.fill(grow(tip, 0.05f), hex(0x8a5a00));
    g.fill(tip, hex(0xff3b30), dome(1.2f, 0.85f));
    g.fill(circle({0.5f, 0.28f}, 0.08f), hex(0xffd43b));
}

void prize_speed(Painter& g) {
    badge(g, hex(0xff9f0a));
    for (float y : {0.38f, 0.6f})
        g.fill(unite(capsule({0.32f, y + 0.09f}, {0.5f, y - 0.09f}, 0.05f),
                     capsule({0.5f, y - 0.09f}, {0.68f, y + 0.09f}, 0.05f)),
               C(1));
}

void prize_power(Painter& g) {
    badge(g, hex(0xff3b30));
    g.fill(unite(convex({{0.56f, 0.16f}, {0.34f, 0.54f}, {0.52f, 0.54f}}),
                 convex({{0.48f, 0.46f}, {0.66f, 0.46f}, {0.44f, 0.84f}})),
           hex(0xffe14d));
}

// A hand pointing up with its index finger, for showing a press and a drag: the fingertip at
// (0.4, 0.045), white with a dark rim so it reads over any background.
Sdf hand_shape() {
    Sdf index = capsule({0.4f, 0.12f}, {0.4f, 0.5f}, 0.075f);
    Sdf knuckles = unite(capsule({0.52f, 0.5f}, {0.52f, 0.58f}, 0.07f),
                         unite(capsule({0.64f, 0.53f}, {0.64f, 0.6f}, 0.066f),
                               capsule({0.75f, 0.57f}, {0.75f, 0.63f}, 0.06f)));
    Sdf palm = box({0.57f, 0.7f}, {0.22f, 0.17f}, 0.1f);
    Sdf thumb = capsule({0.43f, 0.72f}, {0.25f, 0.57f}, 0.068f);
    return unite(unite(index, knuckles), unite(palm, thumb));
}

void hand(Painter& g) {
    const Sdf shape = hand_shape();
    // The rim is grown from the joined hand, so it follows only the outside and draws no dark
    // lines where fingers meet the palm; the folds are painted on afterwards.
    g.fill(grow(shape, 0.04f), C(0.08f, 0.09f, 0.12f, 0.85f));
    g.fill(shape, hex(0xfff4e8), dome(1.0f, 0.86f));
    // The folds between the fingers and the thumb.
    const C fold(0.55f, 0.5f, 0.48f, 0.7f);
    g.fill(capsule({0.46f, 0.56f}, {0.46f, 0.63f}, 0.012f), fold);
    g.fill(capsule({0.58f, 0.58f}, {0.58f, 0.65f}, 0.012f), fold);
    g.fill(capsule({0.7f, 0.61f}, {0.7f, 0.67f}, 0.012f), fold);
    g.fill(capsule({0.34f, 0.65f}, {0.42f, 0.7f}, 0.012f), fold);
    // The sleeve's cuff.
    g.fill(box({0.58f, 0.93f}, {0.2f, 0.07f}, 0.03f), hex(0x0a84ff), dome(1.15f, 0.85f));
}

// One drawing and how to register it.
struct Recipe {
    // Null for the machines and upgrade cards, whose names names_in_order() makes up.
    const char* name;
    // Width divided by height.
    float aspect;
    bool picture;
    std::function<void(Painter&)> draw;
};

// Built once and never changed afterwards, so the pointers to its entries that
// register_game_icons() keeps remain valid.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> r = [] {
        // Position matters: names_in_order() lists the named entries first and then the made-up
        // names, so every named recipe must stand before the nameless ones.
        std::vector<Recipe> v = {
            {"coin", 1, true, coin},
            {"key_full", 1, true,
             [](Painter& g) {
                 g.fill(grow(key_shape(), 0.035f), hex(0x7a5200));
                 g.fill(key_shape(), hex(0xffc933), dome(1.15f, 0.85f));
             }},
            {"key_empty", 1, true,
             [](Painter& g) {
                 g.fill(grow(key_shape(), 0.035f), C(0, 0, 0, 0.45f));
                 g.fill(key_shape(), C(1, 1, 1, 0.22f));
             }},
            {"music_on", 1, true, [](Painter& g) { music(g, true); }},
            {"music_off", 1, true, [](Painter& g) { music(g, false); }},
            {"sound_on", 1, true, [](Painter& g) { music(g, true); }},
            {"sound_off", 1, true, [](Painter& g) { music(g, false); }},
            {"vibrate_on", 1, true, [](Painter& g) { vibrate(g, true); }},
            {"vibrate_off", 1, true, [](Painter& g) { vibrate(g, false); }},
            {"shop", 1, true, shop},
            {"spinner", 1, true, spinner},
            {"settings", 1, true, settings},
            {"gift", 1, true, gift},
            {"spinner_wheel", 1, true, spinner_wheel},
            {"spinner_pointer", 1, true, spinner_pointer},
            {"prize_speed", 1, true, prize_speed},
            {"prize_power", 1, true, prize_power},
            {"hand", 1, true, hand},
            {"close", 1, false, [](Painter& g) { badge(g, hex(0xff3b30)); }},
            {"arrow_left", 1, false, [](Painter& g) { badge(g, hex(0x0a84ff)); }},
            {"arrow_right", 1, false, [](Painter& g) { badge(g, hex(0x0a84ff)); }},
            {"tap", 1, false,
             [](Painter& g) {
                 g.fill(ring({0.5f, 0.5f}, 0.46f, 0.02f), C(1, 1, 1, 0.5f));
                 g.fill(circle({0.5f, 0.52f}, 0.4f), C(0, 0, 0, 0.25f));
                 g.fill(circle({0.5f, 0.5f}, 0.39f), hex(0xb34700));
                 g.fill(circle({0.5f, 0.47f}, 0.35f), hex(0xff7a1a), dome(1.2f, 0.9f));
             }},
            {"dot", 1, false,
             [](Painter& g) {
                 g.fill(circle({0.5f, 0.5f}, 0.42f), C(1));
             }},
            {"spark", 1, false,
             [](Painter& g) {
                 g.fill(circle({0.5f, 0.5f}, 0.48f), C(1), [](V p, C c) {
                     float d = glm::length(p - V(0.5f)) / 0.48f;
                     return C(glm::vec3(c), std::pow(1 - d, 2.0f));
                 });
             }},
        };
        // Each sector brings its own name. The prize is copied into the drawing function, which
        // runs long after this loop has ended.
        for (const WheelSector& sector : kWheelSectors)
            v.push_back({sector.symbol, 1, true, [prize = sector.prize](Painter& g) {
                             wheel_symbol(g, prize, V(0.5f), 1);
                         }});
        for (int m = 0; m < 8; ++m)
            v.push_back({nullptr, 1, true, machine});
        // In the order of "Add", "Merge", "Income" in names_in_order(); the bright face precedes
        // the gray one there too. The index also picks the card's pictogram.
        const C upg_col[] = {hex(0x34c759), hex(0xaf52de), hex(0xff9f0a)};
        for (int k = 0; k < 3; ++k)
            for (int gray = 0; gray < 2; ++gray)
                v.push_back({nullptr, 220.0f / 140.0f, false,
                             [k, gray, c = upg_col[k]](Painter& g) { card(g, c, k, gray); }});
        return v;
    }();
    return r;
}

// The name at each index belongs to the recipe at the same index. After the named ones come 8
// machines and 6 upgrade faces, 14 in the same order as the nameless recipes.
const std::vector<std::string>& names_in_order() {
    static const std::vector<std::string> n = [] {
        std::vector<std::string> v;
        for (auto& r : recipes())
            if (r.name) v.push_back(r.name);
        for (int m = 0; m < 8; ++m)
            v.push_back("machine_" + std::to_string(m));
        for (const char* k : {"Add", "Merge", "Income"}) {
            v.push_back(std::string("upg_") + k);
            v.push_back(std::string("upg_") + k + "_gray");
        }
        return v;
    }();
    return n;
}

}  // namespace

}  // namespace gh

void register_game_icons() {
    using namespace gh;
    const auto& names = names_in_order();
    for (size_t i = 0; i < names.size(); ++i) {
        // Kept as a pointer by the function below, which is possible because the list is static
        // and does not grow.
        const Recipe* r = &recipes()[i];
        add_icon(
            names[i],
            [r](int size) {
                // `size` is the height. A card at 140 is 220 pixels wide and at 70 it is 110; the
                // lower bound keeps at least one column.
                Painter g(std::max(1, int(std::lround(float(size) * r->aspect))), size);
                r->draw(g);
                return g.done();
            },
            r->picture);
    }
    // Drawn directly and not through the recipes, so it takes no place in the two lists.
    add_icon(
        kAppIcon,
        [](int size) {
            Painter g(size, size);
            app_icon(g);
            return g.done();
        },
        true);
}
