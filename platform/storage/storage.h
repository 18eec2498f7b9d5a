#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace gh {

// Where log lines go; callers pass a lambda that forwards to their log. An empty sink drops lines.
using LogSink = std::function<void(std::string_view)>;

// $XDG_DATA_HOME/grindhall when XDG_DATA_HOME is set and absolute, else
// $HOME/.local/share/grindhall (the passwd home when HOME is unset). Does not create the folder:
// Storage does that when used.
std::filesystem::path default_data_dir();

// The game's folders on a desktop. Each is "<base>/grindhall", where a base variable that is
// unset, empty or relative is ignored in favour of its default under the home folder.
struct Folders {
    std::filesystem::path config;  // the player's setup: settings.json, setup.json
    std::filesystem::path data;    // the save, its backup, prefs.json
    std::filesystem::path state;   // the log and crash reports
    std::filesystem::path cache;   // anything rebuilt on demand; may be deleted at any time

    // One folder for all of it (--data-dir).
    static Folders in_one(const std::filesystem::path& dir) { return {dir, dir, dir, dir}; }
    bool one_folder() const { return config == data && data == state && state == cache; }
};

// $XDG_CONFIG_HOME (~/.config), $XDG_DATA_HOME (~/.local/share), $XDG_STATE_HOME
// (~/.local/state) and $XDG_CACHE_HOME (~/.cache), each with "grindhall" below it.
Folders default_folders();

// Where the player's screenshots go: $XDG_PICTURES_DIR/Grindhall, the pictures folder named in
// the environment or in $XDG_CONFIG_HOME/user-dirs.dirs (its "$HOME/..." or absolute form);
// `fallback` when neither names an absolute folder.
std::filesystem::path pictures_dir(const std::filesystem::path& fallback);

// Float to the double of its shortest round-trip decimal (0.1f -> 0.1), so JSON shows what the
// player would expect and reads back as the same float. NaN and infinities pass through.
double float_as_decimal(float value);

// True when the double rounds to a finite float (this includes the decimal text of FLT_MAX,
// which as a double lies a little above it).
bool fits_float(double value);

// Plain files inside one folder. Names are bare file names ("data.json"), never paths.
// Nothing here throws: failures return false / nullopt and put a message in *error when given.
class Storage {
  public:
    explicit Storage(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path path_of(const std::string& name) const { return dir_ / name; }

    // Creates the folder (and parents) if missing. Writes call this themselves.
    bool ensure_dir(std::string* error = nullptr) const;

    bool exists(const std::string& name) const;
    // Size in bytes of a regular file; nullopt when there is none.
    std::optional<uintmax_t> file_size(const std::string& name) const;
    std::optional<std::string> read(const std::string& name, std::string* error = nullptr) const;

    // Temp file in the same folder, fsync, rename over the target, fsync the folder: a crash
    // leaves either the old or the new content, never a torn file.
    bool write_atomic(const std::string& name, std::string_view text, std::string* error = nullptr);

    // The two halves of write_atomic, for files that must change together: write_temp leaves
    // the text synced in a temp file beside `name` and returns its path; replace_with_temp
    // renames that over `name` and syncs the folder; discard_temp removes it.
    std::optional<std::string> write_temp(const std::string& name, std::string_view text,
                                          std::string* error = nullptr);
    bool replace_with_temp(const std::string& temp, const std::string& name,
                           std::string* error = nullptr);
    void discard_temp(const std::string& temp);

    // Copy is an atomic write of from's content to `to` (replacing it).
    bool copy(const std::string& from, const std::string& to, std::string* error = nullptr);
    // Replaces `to` if it exists; the folder is synced afterwards.
    bool rename(const std::string& from, const std::string& to, std::string* error = nullptr);
    // True when the file is gone afterwards (also when it was never there).
    bool remove(const std::string& name, std::string* error = nullptr);

    // Deletes temp files a crashed write_atomic(name) left behind; returns how many went.
    int remove_leftover_temps(const std::string& name);

  private:
    bool valid_name(const std::string& name, std::string* error) const;
    bool sync_dir(std::string* error) const;

    std::filesystem::path dir_;
};

}  // namespace gh
