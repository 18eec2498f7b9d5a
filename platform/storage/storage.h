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
