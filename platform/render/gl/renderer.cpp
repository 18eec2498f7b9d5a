#include "platform/render/gl/renderer.h"

#include <epoxy/gl.h>

#include <stdexcept>

namespace gh::gl {

struct Renderer::Impl {
    int w = 0, h = 0;
};

Renderer::Renderer(std::string) : impl_(std::make_unique<Impl>()) {
    if (epoxy_gl_version() < 33) throw std::runtime_error("OpenGL 3.3 is needed");
}

Renderer::~Renderer() = default;

void Renderer::draw(const DrawList& list, int w, int h) {
    impl_->w = w;
    impl_->h = h;
    glViewport(0, 0, w, h);
    glClearColor(list.clear.r, list.clear.g, list.clear.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    stats_ = {};
    stats_.quality = quality_;
}

std::vector<uint8_t> Renderer::read_rgba(int& w, int& h) {
    w = impl_->w;
    h = impl_->h;
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows run bottom up.
    for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(px.begin() + y * w * 4, px.begin() + (y + 1) * w * 4,
                         px.begin() + (h - 1 - y) * w * 4);
    return px;
}

void Renderer::set_quality(const Quality& q) {
    quality_ = q;
}

bool Renderer::lower_quality() {
    return false;
}

void Renderer::frame_time(double) {}

float Renderer::text_width(const std::string& text, float font_px, bool) {
    return float(text.size()) * font_px * 0.55f;
}

}  // namespace gh::gl
