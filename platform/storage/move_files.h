#pragma once
// Moving a player's files from the folder older versions kept everything in to the folder they
// belong in now.
#include <string>

#include "platform/storage/storage.h"

namespace gh {

enum class MoveOutcome {
    NothingToMove,  // not in `from` (or both folders are one)
    Moved,          // now only in `to`
    AlreadyThere,   // `to` already held the same text; the copy in `from` went
    KeptAside,      // `to` already held another text, which wins; `from`'s is now <name>.unused
    Failed,         // still (only, or also) in `from`, unchanged; read it from there
};

// Copies `name` into `to` (an atomic write), then removes it from `from`. Killed or failing at
// any step, the file's text is whole in one folder or both; a later start finishes the move.
// Each step that does something puts one line in `log`.
MoveOutcome move_file(Storage& from, Storage& to, const std::string& name, const LogSink& log);

}  // namespace gh
