/*
 * Finds the game's folders from the environment and reads, replaces and removes files by bare name
 * inside one folder. A write goes to a synced temp file in that folder and is then renamed over
 * the target, so the target is not touched until the new content is complete. Operations check the
 * name first and report failures through a return value and an optional message. The two float
 * helpers serve the JSON stores, which hold numbers as doubles.
 */
#include "platform/storage/storage.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

namespace gh {

namespace fs = std::filesystem;

namespace {

void set_error(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// Takes the error number as an argument so that callers can save errno before cleanup calls
// overwrite it.
std::string errno_text(int err) {
    return std::generic_category().message(err);
}

// Temp names are "<name>.tmp.XXXXXX" (mkstemp); remove_leftover_temps relies on that shape.
std::string temp_prefix(const std::string& name) {
    return name + ".tmp.";
}

// write may take only part of the text, so the loop moves on by the count it returns: 10 bytes
// with 4 taken leaves 6 for the next round. A signal that interrupts the call before any byte is
// written only causes a retry.
bool write_all(int fd, std::string_view text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

fs::path home_dir() {
    // Built as a path from the first usable source: GCC 12 at -O3 misreads the assignment of a
    // literal to a string here as an overlapping copy.
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset. The passwd entry is looked up only then, and the current
    // folder is the last resort.
    const passwd* pw = home && *home ? nullptr : getpwuid(getuid());
    const char* from = home && *home ? home : pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : ".";
    return fs::path(from);
}

// An XDG base folder with "grindhall" below it; unset, empty and relative values are ignored.
fs::path xdg_dir(const char* variable, std::initializer_list<const char*> fallback) {
    const char* xdg = std::getenv(variable);
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "grindhall";
    fs::path p = home_dir();
    for (const char* part : fallback)
        p /= part;
    return p / "grindhall";
}

}  // namespace

fs::path default_data_dir() {
    return xdg_dir("XDG_DATA_HOME", {".local", "share"});
}

Folders default_folders() {
    // The order must match the members of Folders: config, data, state, cache. All four have the
    // same type, so a swap would still compile.
    return {xdg_dir("XDG_CONFIG_HOME", {".config"}), default_data_dir(),
            xdg_dir("XDG_STATE_HOME", {".local", "state"}), xdg_dir("XDG_CACHE_HOME", {".cache"})};
}

namespace {

// The value of XDG_PICTURES_DIR in a user-dirs.dirs text: a shell assignment of a double-quoted
// "$HOME/..." or absolute path, as the file's own header asks. Anything else names nothing.
std::optional<fs::path> pictures_in_user_dirs(const std::string& text) {
    std::istringstream lines(text);
    std::optional<fs::path> found;
    for (std::string line; std::getline(lines, line);) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        const size_t start = line.find_first_not_of(" \t");
        // The key must be the first thing on the line after blanks, so a line commented out with #
        // does not match. The key includes the opening quote, which lets the search below find the
        // closing one.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        const size_t end = line.find('"', start + key.size());
        if (end == std::string::npos) continue;
        std::string value = line.substr(start + key.size(), end - start - key.size());
        if (value.starts_with("$HOME/"))
            value = (home_dir() / value.substr(6)).string();
        else if (value == "$HOME")
            value = home_dir().string();
        // The last usable line wins, as it would in a shell. With HOME=/home/u, "$HOME/Pictures"
        // has become /home/u/Pictures by now, while "Pictures" is relative and leaves an earlier
        // find in place.
        if (fs::path(value).is_absolute()) found = fs::path(value);
    }
    return found;
}

}  // namespace

fs::path pictures_dir(const fs::path& fallback) {
    if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && fs::path(env).is_absolute())
        return fs::path(env) / "Grindhall";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // xdg_dir does not fit here: user-dirs.dirs lies directly in the config base, not in the
    // game's folder below it.
    const fs::path base = config && *config && fs::path(config).is_absolute()
                              ? fs::path(config)
                              : home_dir() / ".config";
    std::ifstream in(base / "user-dirs.dirs");
    if (in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        if (auto dir = pictures_in_user_dirs(ss.str())) return *dir / "Grindhall";
    }
    // Returned as given, without the "Grindhall" subfolder that the other results get.
    return fallback;
}

// A plain cast of 0.1f gives about 0.10000000149, which JSON would show in full. to_chars writes
// the shortest text that still names the float, "0.1", and parsing that as a double gives 0.1.
double float_as_decimal(float value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    double out = value;
    std::from_chars(buf, res.ptr, out);  // nan/inf text parse too; on failure keep the plain cast
    return out;
}

bool fits_float(double value) {
    // Half an ulp above FLT_MAX still rounds down to it.
    static const double limit =
        static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
    // The limit is 2^128 - 2^103, about 3.40282357e38, so 3.4028235e38 passes and 3.4028236e38
    // does not. The comparison is strict because a value exactly on the limit is a tie that rounds
    // to infinity. NaN compares false and is refused too.
    return std::fabs(value) < limit;
}

Storage::Storage(fs::path dir) : dir_(std::move(dir)) {}

// Keeps access inside the folder: a slash could lead elsewhere, and joining an absolute path to
// dir_ would replace dir_ altogether. Dots within a name, as in "a..b", are fine.
bool Storage::valid_name(const std::string& name, std::string* error) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        set_error(error, "\"" + name + "\" is not a plain file name");
        return false;
    }
    return true;
}

bool Storage::ensure_dir(std::string* error) const {
    std::error_code ec;
    if (fs::is_directory(dir_, ec)) return true;
    // The return value is no guide, since it is false when the folder already exists; the error
    // code and a second look at the path decide instead.
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_)) {
        set_error(error, "cannot create the data folder " + dir_.string() + ": " +
                             (ec ? ec.message() : std::string("a file is in the way")));
        return false;
    }
    return true;
}

// True only for a regular file or a link to one. A folder of that name, or an invalid name, counts
// as absent.
bool Storage::exists(const std::string& name) const {
    if (!valid_name(name, nullptr)) return false;
    std::error_code ec;
    return fs::is_regular_file(path_of(name), ec);
}

std::optional<uintmax_t> Storage::file_size(const std::string& name) const {
    if (!exists(name)) return std::nullopt;
    std::error_code ec;
    const uintmax_t n = fs::file_size(path_of(name), ec);
    if (ec) return std::nullopt;
    return n;
}

std::optional<std::string> Storage::read(const std::string& name, std::string* error) const {
    if (!valid_name(name, error)) return std::nullopt;
    const fs::path p = path_of(name);
    std::error_code ec;
    if (!fs::exists(p, ec)) {
        set_error(error, p.string() + " does not exist");
        return std::nullopt;
    }
    // On Linux a folder can be opened for reading and fails only later, so it is caught here with
    // a clear message.
    if (fs::is_directory(p, ec)) {
        set_error(error, "cannot read " + p.string() + ": it is a folder");
        return std::nullopt;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        set_error(error, "cannot read " + p.string() + ": " + errno_text(errno));
        return std::nullopt;
    }
    std::ostringstream ss;
    // An empty file gives an empty string, not nullopt, so callers can tell it from a failure.
    ss << in.rdbuf();
    if (in.bad()) {
        set_error(error, "cannot read " + p.string() + ": read failed");
        return std::nullopt;
    }
    return std::move(ss).str();
}

bool Storage::sync_dir(std::string* error) const {
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        set_error(error, "cannot open the folder " + dir_.string() + ": " + errno_text(errno));
        return false;
    }
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some filesystems cannot sync folders
    // Saved before close, which may change errno.
    int err = errno;
    ::close(fd);
    if (!ok) set_error(error, "cannot sync the folder " + dir_.string() + ": " + errno_text(err));
    return ok;
}

bool Storage::write_atomic(const std::string& name, std::string_view text, std::string* error) {
    // The rename is tried only with a complete temp file. Each half deletes the temp file when its
    // own write or rename step fails.
    const std::optional<std::string> temp = write_temp(name, text, error);
    return temp && replace_with_temp(*temp, name, error);
}

// On success the caller owns the temp file and must hand the returned path to replace_with_temp or
// discard_temp; otherwise it stays until remove_leftover_temps runs for this name.
std::optional<std::string> Storage::write_temp(const std::string& name, std::string_view text,
                                               std::string* error) {
    if (!valid_name(name, error) || !ensure_dir(error)) return std::nullopt;
    const fs::path target = path_of(name);
    // The temp file sits in the target's folder because rename cannot move a file across
    // filesystems.
    std::string tmpl = (dir_ / (temp_prefix(name) + "XXXXXX")).string();
    // mkstemp writes the chosen name over the X characters, so it needs a writable buffer ending
    // in a zero byte.
    std::vector<char> tmp(tmpl.begin(), tmpl.end());
    tmp.push_back('\0');
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        set_error(error, "cannot write " + target.string() + ": " + errno_text(errno));
        return std::nullopt;
    }
    const std::string tmp_path(tmp.data());
    // The callers' errno is copied into err before close and unlink run, so the message names the
    // step that failed.
    auto fail = [&](const char* step, int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp_path.c_str());
        set_error(error, "cannot write " + target.string() + " (" + step + "): " + errno_text(err));
        return std::nullopt;
    };
    ::fchmod(fd, 0644);  // mkstemp makes 0600; match what a plain write would give
    if (!write_all(fd, text)) return fail("write", errno);
    // The data must reach the disk before the rename; otherwise a power loss could leave the new
    // name on a file without its content.
    if (::fsync(fd) != 0) return fail("fsync", errno);
    int rc = ::close(fd);
    // Cleared even when close failed, because Linux releases the descriptor anyway and a second
    // close in fail could hit one opened since by another thread.
    fd = -1;
    if (rc != 0) return fail("close", errno);
    return tmp_path;
}

// Here temp is the full path that write_temp returned, while name is a bare file name.
bool Storage::replace_with_temp(const std::string& temp, const std::string& name,
                                std::string* error) {
    if (!valid_name(name, error)) return false;
    if (::rename(temp.c_str(), path_of(name).c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        set_error(error,
                  "cannot write " + path_of(name).string() + " (rename): " + errno_text(err));
        return false;
    }
    // The new content is in place; a failed folder sync only weakens durability.
    sync_dir(nullptr);
    return true;
}

void Storage::discard_temp(const std::string& temp) {
    ::unlink(temp.c_str());
}

bool Storage::copy(const std::string& from, const std::string& to, std::string* error) {
    // The source is read whole into memory before anything is written, so a failed read leaves the
    // destination as it was.
    std::optional<std::string> text = read(from, error);
    if (!text) return false;
    return write_atomic(to, *text, error);
}

bool Storage::rename(const std::string& from, const std::string& to, std::string* error) {
    if (!valid_name(from, error) || !valid_name(to, error)) return false;
    if (::rename(path_of(from).c_str(), path_of(to).c_str()) != 0) {
        set_error(error, "cannot rename " + path_of(from).string() + " to " + to + ": " +
                             errno_text(errno));
        return false;
    }
    sync_dir(nullptr);
    return true;
}

bool Storage::remove(const std::string& name, std::string* error) {
    if (!valid_name(name, error)) return false;
    std::error_code ec;
    // A missing file sets no error code, so it counts as success.
    fs::remove(path_of(name), ec);
    if (ec) {
        set_error(error, "cannot remove " + path_of(name).string() + ": " + ec.message());
        return false;
    }
    sync_dir(nullptr);
    return true;
}

// Matches by name alone and cannot tell an abandoned temp file from one in use, so it must not run
// while a write of the same name is under way.
int Storage::remove_leftover_temps(const std::string& name) {
    if (!valid_name(name, nullptr)) return 0;
    const std::string prefix = temp_prefix(name);
    std::vector<fs::path> leftovers;  // collect first: removing while iterating may skip entries
    std::error_code ec;
    // A folder that does not exist yet sets the error code at once, so the loop is skipped and the
    // result is 0.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // The six characters are those mkstemp fills in. For setup.json the prefix
        // "setup.json.tmp." has 15 characters, so only names of exactly 21 match.
        if (file.size() == prefix.size() + 6 && file.compare(0, prefix.size(), prefix) == 0)
            leftovers.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& p : leftovers) {
        std::error_code rm;
        if (fs::remove(p, rm)) ++removed;
    }
    return removed;
}

}  // namespace gh
