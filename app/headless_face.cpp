#include <thread>

#include "app/headless_face.h"
#include "platform/audio/audio.h"
#include "platform/render/draw_list.h"

void HeadlessFace::attach(gh::Engine& engine) {
    engine.set_service<gh::AudioBackend>(std::make_shared<gh::SilentAudio>());
    engine.set_screen_size(screen_size());
}

double HeadlessFace::clock() {
    if (real_time_) {
        const auto now = std::chrono::steady_clock::now();
        if (!started_) next_ = now;
        started_ = true;
        next_ += std::chrono::microseconds(16667);
        if (next_ > now)
            std::this_thread::sleep_until(next_);
        else
            next_ = now;  // late: do not run to catch up
    }
    return kFrame;
}

void HeadlessFace::present(const gh::Scene* scene, const FrameFacts*) {
    // The draw list is built as the window would build it, so its cost and its faults show
    // here too; nothing draws it.
    if (!scene) return;
    const gh::DrawList list = gh::build_draw_list(*scene, gh::DrawSettings{screen_size(), 1, 0});
    last_draws_ = list.meshes.size() + list.particles.size() + list.ui.size();
}

bool HeadlessFace::screenshot(const std::filesystem::path&, std::string& error) {
    error = "a screenshot needs the window (this run is headless)";
    return false;
}
