/*
 * Turns UTF-8 text into code points, glyph bitmaps and line measures with stb_truetype. load() has
 * to fill the two faces first; the other methods pick one by the bold flag and scale its font
 * units to the pixel height asked for. Without that face, advances and line measures fall back to
 * fixed fractions of the height, while glyph() gives an empty bitmap and kern() zero.
 */
#include "platform/render/gl/font.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace gh::gl {

namespace {
const stbtt_fontinfo& info_of(const std::shared_ptr<void>& p) {
    return *static_cast<const stbtt_fontinfo*>(p.get());
}
}  // namespace

std::vector<uint32_t> decode_utf8(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The number of continuation bytes the lead byte announces; -1 for a byte that cannot
        // start a sequence, such as a stray continuation.
        const int n = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
        uint32_t cp = n == 0 ? c : c & (0x3Fu >> n);
        // A sequence cut off by the end of the string fails here, before the loop could read past
        // it.
        bool ok = n >= 0 && i + size_t(n) < s.size();
        for (int k = 1; ok && k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + size_t(k)]);
            ok = (b >> 6) == 2;
            // Each continuation adds six bits: E2 82 AC starts at 0x2, then becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // Only one byte is skipped, so a valid character right after a broken lead byte is still
        // decoded.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(n) + 1;
    }
    return out;
}

bool Font::load(const std::string& dir) {
    const char* files[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
    for (int k = 0; k < 2; ++k) {
        std::ifstream in(dir + "/" + files[k], std::ios::binary);
        if (!in) return false;
        Face f;
        f.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        auto info = std::make_shared<stbtt_fontinfo>();
        if (f.data.empty() || !stbtt_InitFont(info.get(), f.data.data(),
                                              stbtt_GetFontOffsetForIndex(f.data.data(), 0)))
            return false;
        f.info = info;
        // The font info points into the data's heap buffer, which a vector move hands over
        // unchanged; copying the bytes instead would leave it dangling.
        faces_[k] = std::move(f);
    }
    return true;
}

// The scale makes ascent to descent span px pixels, so px is not the em size.
float Font::scale(const Face& f, int px) const {
    return stbtt_ScaleForPixelHeight(&info_of(f.info), float(px));
}

GlyphBitmap Font::glyph(uint32_t cp, int px, bool bold) const {
    GlyphBitmap g;
    const Face& f = faces_[bold ? 1 : 0];
    if (!f.info) return g;
    const auto& info = info_of(f.info);
    const float s = scale(f, px);
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&info, int(cp), &adv, &lsb);
    g.advance = float(adv) * s;
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&info, int(cp), s, s, &x0, &y0, &x1, &y1);
    g.w = std::max(0, x1 - x0);
    g.h = std::max(0, y1 - y0);
    g.x0 = x0;
    g.y0 = y0;
    g.alpha.assign(size_t(g.w) * size_t(g.h), 0);
    // A space has no pixels but keeps the advance set above.
    if (g.w && g.h) stbtt_MakeCodepointBitmap(&info, g.alpha.data(), g.w, g.h, g.w, s, s, int(cp));
    return g;
}

float Font::advance(uint32_t cp, int px, bool bold) const {
    const Face& f = faces_[bold ? 1 : 0];
    if (!f.info) return float(px) * 0.55f;
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&info_of(f.info), int(cp), &adv, &lsb);
    return float(adv) * scale(f, px);
}

float Font::kern(uint32_t a, uint32_t b, int px, bool bold) const {
    const Face& f = faces_[bold ? 1 : 0];
    if (!f.info) return 0;
    return float(stbtt_GetCodepointKernAdvance(&info_of(f.info), int(a), int(b))) * scale(f, px);
}

float Font::ascent(int px, bool bold) const {
    const Face& f = faces_[bold ? 1 : 0];
    if (!f.info) return float(px) * 0.8f;
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&info_of(f.info), &asc, &desc, &gap);
    return float(asc) * scale(f, px);
}

float Font::line_height(int px, bool bold) const {
    const Face& f = faces_[bold ? 1 : 0];
    if (!f.info) return float(px) * 1.2f;
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&info_of(f.info), &asc, &desc, &gap);
    // The descent is negative below the baseline, so subtracting it adds: 800, -200 and 50 give
    // 1050 units.
    return float(asc - desc + gap) * scale(f, px);
}

float Font::width(std::string_view utf8, int px, bool bold) const {
    float best = 0, w = 0;
    uint32_t prev = 0;
    for (uint32_t cp : decode_utf8(utf8)) {
        if (cp == '\n') {
            best = std::max(best, w);
            w = 0;
            // No kerning across a line break: zero marks the start of a line.
            prev = 0;
            continue;
        }
        if (prev) w += kern(prev, cp, px, bold);
        w += advance(cp, px, bold);
        prev = cp;
    }
    return std::max(best, w);
}

}  // namespace gh::gl
