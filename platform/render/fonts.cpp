/*
 * Finds the system's DejaVu typeface by probing a fixed list of folders in order, and holds the
 * message for when none of them has it.
 */
#include "platform/render/fonts.h"

namespace gh {

const char* const kMissingFontsMessage =
    "the DejaVu fonts were not found (on Debian and Ubuntu: apt install fonts-dejavu-core); "
    "text is not drawn";

std::filesystem::path dejavu_font_dir() {
    namespace fs = std::filesystem;
    const fs::path candidates[] = {
        GH_FONT_DIR,                           // as configured (Debian's by default)
        "/usr/share/fonts/truetype/dejavu",    // Debian, Ubuntu
        "/usr/share/fonts/dejavu-sans-fonts",  // Fedora
        "/usr/share/fonts/TTF",                // Arch
        "/usr/share/fonts/dejavu",             // others
        "/usr/local/share/fonts/dejavu",
    };
    // Given an error code, exists() answers false for a folder it cannot examine instead of
    // throwing, so the search moves on.
    std::error_code ec;
    for (const fs::path& dir : candidates)
        if (fs::exists(dir / "DejaVuSans.ttf", ec) && fs::exists(dir / "DejaVuSans-Bold.ttf", ec))
            return dir;
    return {};
}

}  // namespace gh
