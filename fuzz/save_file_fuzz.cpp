// Any bytes as data.json: reading must not crash; every record the reader hands to the game must
// be usable, and what it leaves in data.json must read back as that record. Over a backup, a
// record keeps every entry the backup has (missing ones are repaired from it), and the backup
// file is never replaced by the read.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "game/record/save_file.h"

namespace {

// One folder per process, removed at exit. Held on the heap: the exit handler runs after the
// destructors of statics made later than its registration would have.
const std::filesystem::path& folder() {
    static const std::filesystem::path* dir = [] {
        const char* shm = "/dev/shm";
        std::filesystem::path base =
            std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        std::string name = (base / "grindhall-fuzz-XXXXXX").string();
        if (!mkdtemp(name.data())) std::abort();
        auto* made = new std::filesystem::path(name);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        return made;
    }();
    return *dir;
}

GameData first_run_values() {
    GameData d;
    d.coins = "0";
    d.objectSpec = {{"Wooden Crate", true, 0, 10}, {"Brick", false, 300, 30}};
    d.shredSpec = {{true, 0}, {false, 25000}};
    d.Sound = d.vibrate = true;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The text reader alone: whatever it accepts (repaired member by member where it must be) is
    // usable, and writes and reads back unchanged with nothing left to repair.
    if (auto read = read_save_text(text)) {
        if (!is_usable(read->data)) std::abort();
        const auto again = read_save_text(write_save_text(read->data));
        if (!again || !again->faults.empty() || !is_usable(again->data) ||
            write_save_text(again->data) != write_save_text(read->data))
            std::abort();
    }

    const std::string backup = write_save_text(first_run_values());
    if (auto read = read_save_text(text, nullptr, backup)) {
        if (!is_usable(read->data) || read->data.objectSpec.size() < 2 ||
            read->data.shredSpec.size() < 2)
            std::abort();
    }

    // The whole reader over a folder holding this data.json, then with a backup beside it.
    const auto dir = folder();
    for (bool with_backup : {false, true}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            std::filesystem::remove_all(entry.path());
        {
            std::ofstream f(dir / SaveFile::kFileName, std::ios::binary);
            f.write(text.data(), std::streamsize(text.size()));
        }
        if (with_backup) std::ofstream(dir / SaveFile::kBackupName, std::ios::binary) << backup;
        gh::Storage storage(dir);
        SaveFile save(storage);
        GameData current;  // what the game holds before its first read: no coins yet
        const auto result = save.read(current, first_run_values(), /*first_run=*/false);
        if (with_backup && storage.read(SaveFile::kBackupName) != backup) std::abort();
        if (result.source == SaveFile::Source::Fresh) continue;
        if (!is_usable(result.data)) std::abort();
        const auto on_disk = storage.read(SaveFile::kFileName);
        const auto back = on_disk ? read_save_text(*on_disk) : std::nullopt;
        if (!back || write_save_text(back->data) != write_save_text(result.data)) std::abort();
    }
    return 0;
}
