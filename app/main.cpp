#include <malloc.h>

#include <iostream>

#include "app/desktop_files.h"
#include "app/game_app.h"
#include "app/window_face.h"
#include "platform/diag/crash_report.h"
#include "platform/storage/storage.h"

int main(int argc, char** argv) {
    // Cut pieces come and go in bursts: keep freed memory in the process rather than handing
    // it back to the kernel and faulting it in again on the next cut (the slicer bench runs
    // with the same setting).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    AppOptions options;
    if (auto code = parse_command_line(argc, argv, options, std::cout, std::cerr)) return *code;
    // A data folder that cannot be made is a bad --data-dir (or a bad XDG_DATA_HOME): say so in
    // one line and leave as for any other bad input. A replay without --data-dir plays in a
    // folder of its own.
    if (options.data_dir || !options.replay) {
        std::string error;
        if (!gh::Storage(options.data_dir ? *options.data_dir : gh::default_data_dir())
                 .ensure_dir(&error)) {
            std::cerr << "grindhall: " << printable(error, 300) << "\n";
            return 2;
        }
    }
    // Reports go beside the log. A replay without --data-dir plays in a folder it removes at the
    // end, so its crashes are reported in the player's state folder.
    gh::crash::install(run_folders(options.data_dir).state, GH_VERSION);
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
    } catch (const ReplayError& e) {  // a replay that is not one is bad input
        std::cerr << "grindhall: " << printable(e.what(), 400) << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "grindhall: " << printable(e.what(), 400) << "\n";
        return 1;
    }
}
