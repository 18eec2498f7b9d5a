#pragma once
// Text for the renderer: the two faces of our font, glyphs rasterised on demand at the exact
// pixel size asked for, and line layout. No GL here; the renderer uploads what this paints.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gh::gl {

struct GlyphBitmap {
    int w = 0, h = 0;
    int x0 = 0, y0 = 0;  // offset of the bitmap's top left from the pen, pixels (y down)
    float advance = 0;
    std::vector<uint8_t> alpha;
};

class Font {
  public:
    // Loads DejaVuSans.ttf and DejaVuSans-Bold.ttf from `dir`; false when either is missing.
    bool load(const std::string& dir);
    bool loaded() const { return faces_[0].data.size() && faces_[1].data.size(); }

    GlyphBitmap glyph(uint32_t codepoint, int px, bool bold) const;
    float advance(uint32_t codepoint, int px, bool bold) const;
    float kern(uint32_t a, uint32_t b, int px, bool bold) const;
    float ascent(int px, bool bold) const;
    float line_height(int px, bool bold) const;
    float width(std::string_view utf8, int px, bool bold) const;  // widest line

  private:
    struct Face {
        std::vector<unsigned char> data;
        std::shared_ptr<void> info;  // stbtt_fontinfo
    };
    float scale(const Face& f, int px) const;
    Face faces_[2];
};

// Decodes UTF-8; bad bytes come out as U+FFFD.
std::vector<uint32_t> decode_utf8(std::string_view s);

}  // namespace gh::gl
