/*
 * Turns a run's samples into a PNG of line charts. write_balance_plot pulls one list of values per
 * curve out of the samples, all indexed like the list of hours, and hands them panel by panel to
 * draw_panel, which picks the range and ticks and maps values to pixels. Drawing goes straight
 * into the canvas's pixel array, so whatever is drawn later covers what was drawn before. Lines
 * and glyphs are mixed in by coverage through blend, while fill overwrites. The stb function
 * bodies are compiled here through the two macros, so no other source linked into the same program
 * may define them too.
 */
#include "tools/balance/plot.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "game/record/abbreviation.h"
#include "platform/render/fonts.h"
#include "scenes/content.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// stbtt_fontinfo keeps a pointer into the font data instead of a copy, so the bytes live beside it
// and must not change or move after stbtt_InitFont.
struct PlotCanvas::Font {
    std::string bytes;
    stbtt_fontinfo info{};
};

PlotCanvas::PlotCanvas(int width, int height, const std::filesystem::path& font_file)
    : w_(width),
      h_(height),
      px_(size_t(width) * size_t(height), Rgb{255, 255, 255}),
      font_(std::make_unique<Font>()) {
    std::ifstream f(font_file, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    font_->bytes = ss.str();
    const auto* data = reinterpret_cast<const unsigned char*>(font_->bytes.data());
    // The checks run left to right: a failed open or an empty file is caught before stb parses any
    // bytes.
    if (!f || font_->bytes.empty() ||
        !stbtt_InitFont(&font_->info, data, stbtt_GetFontOffsetForIndex(data, 0)))
        throw std::runtime_error("cannot read the font " + font_file.string());
}

// Defined here because the unique_ptr needs the complete Font to delete it, and the header only
// declares that type.
PlotCanvas::~PlotCanvas() = default;

// Pixels off the canvas are skipped, so glyphs may hang over an edge without a check by the
// caller.
void PlotCanvas::blend(int x, int y, Rgb c, float a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    a = std::min(a, 1.0f);
    Rgb& p = px_[size_t(y) * size_t(w_) + size_t(x)];
    // Moves each channel from the old colour to the new by a: 255 under 33 at a = 0.5 gives 144.
    auto mix = [a](uint8_t under, uint8_t over) {
        return uint8_t(std::lround(float(under) + (float(over) - float(under)) * a));
    };
    p = {mix(p.r, c.r), mix(p.g, c.g), mix(p.b, c.b)};
}

// The right and bottom edges are exclusive. The rectangle is cut to the canvas, and an empty or
// reversed one draws nothing.
void PlotCanvas::fill(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w_, x1); ++x)
            px_[size_t(y) * size_t(w_) + size_t(x)] = c;
}

// Works in two passes: each segment first raises the coverage of the pixels near it, then the
// colour is blended once per pixel. Blending segment by segment would darken the soft edges where
// two of them meet.
void PlotCanvas::polyline(const std::vector<float>& xs, const std::vector<float>& ys,
                          float thickness, Rgb c, int x0, int y0, int x1, int y1) {
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(w_, x1), y1 = std::min(h_, y1);
    if (x1 <= x0 || y1 <= y0 || xs.empty()) return;
    // Coverage per pixel is the nearest segment's, so joints are not drawn twice.
    const int cw = x1 - x0;
    std::vector<float> cover(size_t(cw) * size_t(y1 - y0), 0.0f);
    const float half = thickness / 2;
    auto segment = [&](float ax, float ay, float bx, float by) {
        // The box reaches half + 1 beyond the segment because coverage fades out at half + 0.5; a
        // tighter box would clip the soft edge.
        const int lx = std::max(x0, int(std::floor(std::min(ax, bx) - half - 1)));
        const int hx = std::min(x1 - 1, int(std::ceil(std::max(ax, bx) + half + 1)));
        const int ly = std::max(y0, int(std::floor(std::min(ay, by) - half - 1)));
        const int hy = std::min(y1 - 1, int(std::ceil(std::max(ay, by) + half + 1)));
        const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        for (int y = ly; y <= hy; ++y)
            for (int x = lx; x <= hx; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                // Position of the point nearest the pixel's centre, 0 at a and 1 at b once
                // clamped, which gives round ends. A segment of no length takes 0 and avoids a
                // division by zero.
                float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
                t = std::clamp(t, 0.0f, 1.0f);
                const float ex = ax + t * dx - px, ey = ay + t * dy - py;
                // With thickness 2.2, half is 1.1: pixels up to 0.6 from the line are fully
                // covered, and coverage falls to nothing at 1.6.
                const float a = std::clamp(half + 0.5f - std::sqrt(ex * ex + ey * ey), 0.0f, 1.0f);
                float& cv = cover[size_t(y - y0) * size_t(cw) + size_t(x - x0)];
                cv = std::max(cv, a);
            }
    };
    // A single point has no segment for the loop below, so it is drawn as a dot; ys must hold a
    // value as well.
    if (xs.size() == 1) segment(xs[0], ys[0], xs[0], ys[0]);
    for (size_t i = 1; i < xs.size() && i < ys.size(); ++i)
        segment(xs[i - 1], ys[i - 1], xs[i], ys[i]);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            blend(x, y, c, cover[size_t(y - y0) * size_t(cw) + size_t(x - x0)]);
}

// Adds up advances and kerning between neighbours. Each byte is taken as one code point, so
// strings should be plain ASCII.
float PlotCanvas::text_width(const std::string& s, float size) const {
    const float scale = stbtt_ScaleForPixelHeight(&font_->info, size);
    float w = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font_->info, (unsigned char)s[i], &advance, &bearing);
        w += float(advance) * scale;
        if (i + 1 < s.size())
            w += float(stbtt_GetCodepointKernAdvance(&font_->info, (unsigned char)s[i],
                                                     (unsigned char)s[i + 1])) *
                 scale;
    }
    return w;
}

// The pen must step exactly as text_width does, or centred and right-aligned text would drift from
// its anchor.
float PlotCanvas::text(float x, float y, const std::string& s, float size, Rgb c, Align align) {
    const float width = text_width(s, size);
    if (align == Align::Center) x -= width / 2;
    if (align == Align::Right) x -= width;
    const float scale = stbtt_ScaleForPixelHeight(&font_->info, size);
    float pen = x;
    for (size_t i = 0; i < s.size(); ++i) {
        const int cp = (unsigned char)s[i];
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font_->info, cp, &advance, &bearing);
        // The fraction of the pen position goes into the glyph's rendering: at 10.3 the glyph is
        // rasterised shifted by 0.3 and placed from pixel 10, which keeps letter spacing even.
        const float shift = pen - std::floor(pen);
        int gw = 0, gh = 0, ox = 0, oy = 0;
        unsigned char* bmp = stbtt_GetCodepointBitmapSubpixel(&font_->info, scale, scale, shift, 0,
                                                              cp, &gw, &gh, &ox, &oy);
        const int bx = int(std::floor(pen)) + ox, by = int(std::lround(y)) + oy;
        for (int j = 0; j < gh; ++j)
            for (int i2 = 0; i2 < gw; ++i2)
                blend(bx + i2, by + j, c, float(bmp[j * gw + i2]) / 255.0f);
        stbtt_FreeBitmap(bmp, nullptr);
        pen += float(advance) * scale;
        if (i + 1 < s.size())
            pen += float(stbtt_GetCodepointKernAdvance(&font_->info, cp, (unsigned char)s[i + 1])) *
                   scale;
    }
    return width;
}

// Passes the pixels as tightly packed rows of w_ * 3 bytes, which relies on Rgb being exactly
// three bytes.
bool PlotCanvas::write_png(const std::filesystem::path& file) const {
    return stbi_write_png(file.string().c_str(), w_, h_, 3, px_.data(), w_ * 3) != 0;
}

// ---- the balance plot -------------------------------------------------------------------------

namespace {

using Rgb = PlotCanvas::Rgb;
const Rgb kInk{33, 37, 41}, kGrid{226, 230, 234}, kAxis{134, 142, 150}, kPanel{250, 251, 252};

struct Series {
    std::string name;
    Rgb colour;
    std::vector<double> values;
};

struct Panel {
    std::string title;
    std::vector<Series> series;
    // Range and ticks are then held as base-10 exponents, and values below 1 are drawn as 1.
    bool log = false;
    bool whole = false;  // ticks on whole numbers only
};

// A step of 1, 2 or 5 times a power of ten that cuts `range` into about `parts`.
double nice_step(double range, int parts) {
    // The range must be above zero for the logarithm. A range of 12 in 8 parts gives raw 1.5 and
    // step 2; 230 in 4 parts gives 57.5, which passes 50 and falls through to 100.
    const double raw = range / parts;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

std::string tick_text(double v) {
    if (std::abs(v) >= 1000) return AbbreviationUtility::AbbreviateNumber(float(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, v == std::floor(v) ? "%.0f" : "%.2g", v);
    return buf;
}

// hours and each series are matched by index, and max_h must be above zero because xpix divides by
// it.
void draw_panel(PlotCanvas& c, const Panel& p, const std::vector<double>& hours, double max_h,
                int left, int top, int right, int bottom, bool hour_labels) {
    c.fill(left, top, right, bottom, kPanel);
    // The value range over every series of the panel.
    double lo = 1e300, hi = -1e300;
    for (const Series& s : p.series)
        for (double v : s.values) {
            const double x = p.log ? std::log10(std::max(v, 1.0)) : v;
            lo = std::min(lo, x), hi = std::max(hi, x);
        }
    // With no values at all lo is still above hi, so an empty panel gets the range 0 to 1.
    if (lo > hi) lo = 0, hi = 1;
    if (!p.log) lo = std::min(lo, 0.0);
    std::vector<double> ticks;
    if (p.log) {
        // Widens to whole powers of ten, at least one apart so ypix never divides by zero: 40 to
        // 25000 becomes exponents 1 to 5, labelled 10 to 100000.
        lo = std::floor(lo), hi = std::max(std::ceil(hi), lo + 1);
        for (double e = lo; e <= hi + 1e-9; ++e)
            ticks.push_back(e);
    } else {
        // The floor of 1e-9 keeps nice_step defined when all values are zero. Levels up to 7 give
        // step 2, a top of 8 and ticks 0, 2, 4, 6, 8.
        double step = nice_step(std::max(hi - lo, 1e-9), 4);
        if (p.whole) step = std::max(1.0, std::round(step));
        lo = std::floor(lo / step) * step;
        hi = std::max(std::ceil(hi / step) * step, lo + step);
        // The small slack keeps the top tick when repeated addition lands just above hi.
        for (double t = lo; t <= hi + step * 1e-6; t += step)
            ticks.push_back(t);
    }
    auto ypix = [&](double v) {
        return float(bottom) - float((v - lo) / (hi - lo)) * float(bottom - top);
    };
    auto xpix = [&](double h) { return float(left) + float(h / max_h) * float(right - left); };
    for (double t : ticks) {
        const int y = int(std::lround(ypix(t)));
        c.fill(left, y, right, y + 1, kGrid);
        c.text(float(left - 8), float(y + 5), tick_text(p.log ? std::pow(10.0, t) : t), 14, kInk,
               PlotCanvas::Align::Right);
    }
    // The hour axis ends at max_h itself, not at a tick: 13 hours gives step 2 and a last tick at
    // 12.
    const double hstep = nice_step(max_h, 8);
    for (double h = 0; h <= max_h + hstep * 1e-6; h += hstep) {
        const int x = int(std::lround(xpix(h)));
        c.fill(x, top, x + 1, bottom, kGrid);
        c.fill(x, bottom, x + 1, bottom + 5, kAxis);
        if (hour_labels) {
            char buf[32];
            std::snprintf(buf, sizeof buf, hstep < 1 ? "%.2g" : "%.0f", h);
            c.text(float(x), float(bottom + 21), buf, 14, kInk, PlotCanvas::Align::Center);
        }
    }
    c.fill(left, top, left + 1, bottom + 1, kAxis);
    c.fill(left, bottom, right, bottom + 1, kAxis);
    for (const Series& s : p.series) {
        std::vector<float> xs, ys;
        for (size_t i = 0; i < s.values.size() && i < hours.size(); ++i) {
            xs.push_back(xpix(hours[i]));
            // Needs the same clamp as the range pass above, or small values would fall outside the
            // panel.
            ys.push_back(ypix(p.log ? std::log10(std::max(s.values[i], 1.0)) : s.values[i]));
        }
        // The clip is two pixels wider than the panel so a curve running along its edge keeps its
        // full thickness.
        c.polyline(xs, ys, 2.2f, s.colour, left, top - 2, right + 2, bottom + 2);
    }
    c.text(float(left), float(top - 10), p.title, 17, kInk);
    // The legend, right-aligned above the panel.
    float x = float(right);
    // Laid out from right to left, so going through the series backwards makes them read in their
    // own order.
    for (auto it = p.series.rbegin(); it != p.series.rend(); ++it) {
        x -= c.text_width(it->name, 15);
        c.text(x, float(top - 10), it->name, 15, kInk);
        x -= 30;
        c.fill(int(x), top - 16, int(x) + 22, top - 13, it->colour);
        x -= 18;
    }
}

}  // namespace

bool write_balance_plot(const std::vector<BalanceSample>& samples, const std::string& title,
                        const std::filesystem::path& png, std::string& error) {
    std::vector<double> hours;
    for (const BalanceSample& s : samples)
        hours.push_back(s.seconds / 3600);
    // The last sample sets the axis length, so samples must be in time order. No samples or no
    // elapsed time gives one hour.
    const double max_h = hours.empty() || hours.back() <= 0 ? 1 : hours.back();
    auto values = [&](auto field) {
        std::vector<double> v;
        for (const BalanceSample& s : samples)
            v.push_back(double(field(s)));
        return v;
    };
    const Rgb gold{230, 159, 0}, blue{0, 114, 178}, green{0, 158, 115}, red{213, 94, 0},
        purple{204, 121, 167};
    const std::vector<Panel> panels = {
        {"Coins (log scale)",
         {{"held", gold, values([](const BalanceSample& s) { return s.coins; })},
          {"earned in all", red, values([](const BalanceSample& s) { return s.earned; })}},
         true,
         false},
        {"Level",
         {{"level", blue, values([](const BalanceSample& s) { return s.level; })}},
         false,
         true},
        {"Income multiplier",
         {{"income x", green, values([](const BalanceSample& s) { return s.income; })}},
         false,
         false},
        {"Objects",
         {{"owned", purple, values([](const BalanceSample& s) { return s.objects; })},
          {"on the slots", blue, values([](const BalanceSample& s) { return s.on_slots; })},
          {"machines", red, values([](const BalanceSample& s) { return s.machines; })}},
         false,
         true},
    };
    try {
        constexpr int kWidth = 1200, kPanelH = 190, kGap = 62, kTop = 96, kLeft = 86, kRight = 40;
        // Four panels give 96 + 4 * 252 + 20 = 1124 pixels. The gap under each panel holds its
        // hour labels and the next panel's title.
        const int height = kTop + int(panels.size()) * (kPanelH + kGap) + 20;
        PlotCanvas c(kWidth, height, gh::dejavu_font_dir() / "DejaVuSans.ttf");
        c.text(float(kLeft), 40, title, 24, kInk);
        for (size_t i = 0; i < panels.size(); ++i) {
            const int top = kTop + int(i) * (kPanelH + kGap);
            const bool last = i + 1 == panels.size();
            draw_panel(c, panels[i], hours, max_h, kLeft, top, kWidth - kRight, top + kPanelH,
                       true);
            if (last)
                c.text(float(kLeft + (kWidth - kRight)) / 2, float(top + kPanelH + 44),
                       "game time (hours)", 16, kInk, PlotCanvas::Align::Center);
        }
        if (!c.write_png(png)) {
            error = "cannot write the plot to " + png.string();
            return false;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}
