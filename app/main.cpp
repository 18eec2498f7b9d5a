#include <malloc.h>

#include <iostream>

#include "app/game_app.h"
#include "app/window_face.h"

int main(int argc, char** argv) {
    // Cut pieces come and go in bursts: keep freed memory in the process rather than handing
    // it back to the kernel and faulting it in again on the next cut (the slicer bench runs
    // with the same setting).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    AppOptions options;
    if (auto code = parse_command_line(argc, argv, options, std::cout, std::cerr)) return *code;
    try {
        std::unique_ptr<Face> face;
        if (!options.headless) {
            WindowFaceOptions w;
            w.fullscreen = options.fullscreen;
            w.interactive = !options.script && !options.frames && !options.replay;
            face = make_window_face(w);
        }
        GameApp app(options, std::move(face));
        return app.run(std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "grindhall: " << e.what() << "\n";
        return 1;
    }
}
