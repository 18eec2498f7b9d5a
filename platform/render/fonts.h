#pragma once
// Where the text's typeface comes from: the DejaVu fonts of the system (Debian's
// fonts-dejavu-core), not a copy of our own.
#include <filesystem>

namespace gh {

// The folder that holds DejaVuSans.ttf and DejaVuSans-Bold.ttf: the one this build was
// configured with (GH_FONT_DIR), else the usual folders of other systems; empty when none has
// them.
std::filesystem::path dejavu_font_dir();

// What to tell the player when the fonts are missing.
extern const char* const kMissingFontsMessage;

}  // namespace gh
