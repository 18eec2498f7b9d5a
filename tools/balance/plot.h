#pragma once
// The balance plot: panels stacked over a shared axis of game hours (coins on a log scale with
// abbreviated labels, level, income multiplier, objects), each with its axes, labels and legend.
// Drawn in software into an RGB image and written as a PNG.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/balance/balance.h"

// False with `error` set when the font cannot be read or the file cannot be written.
bool write_balance_plot(const std::vector<BalanceSample>& samples, const std::string& title,
                        const std::filesystem::path& png, std::string& error);

// A small RGB canvas with anti-aliased lines and text, enough for line plots.
class PlotCanvas {
  public:
    struct Rgb {
        uint8_t r, g, b;
    };
    enum class Align { Left, Center, Right };

    // `font_file` is a TrueType font; throws std::runtime_error when it cannot be used.
    PlotCanvas(int width, int height, const std::filesystem::path& font_file);
    ~PlotCanvas();
    PlotCanvas(const PlotCanvas&) = delete;
    PlotCanvas& operator=(const PlotCanvas&) = delete;

    int width() const { return w_; }
    int height() const { return h_; }
    Rgb pixel(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }

    void fill(int x0, int y0, int x1, int y1, Rgb c);
    // A polyline `thickness` pixels wide, clipped to the rectangle [x0, x1) x [y0, y1).
    void polyline(const std::vector<float>& xs, const std::vector<float>& ys, float thickness,
                  Rgb c, int x0, int y0, int x1, int y1);
    // Text with its baseline at y; returns its width in pixels.
    float text(float x, float y, const std::string& s, float size, Rgb c, Align a = Align::Left);
    float text_width(const std::string& s, float size) const;
    bool write_png(const std::filesystem::path& file) const;

  private:
    void blend(int x, int y, Rgb c, float alpha);

    struct Font;
    int w_, h_;
    std::vector<Rgb> px_;
    std::unique_ptr<Font> font_;
};
