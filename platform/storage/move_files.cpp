/*
 * Moves one named file between two storage folders by copying it, then removing the source. If the
 * target already has the name, the texts decide: equal ones mean just the removal is left,
 * different ones make the source step aside under another name.
 */
#include "platform/storage/move_files.h"

#include <system_error>

namespace gh {

namespace {

bool same_folder(const Storage& a, const Storage& b) {
    std::error_code ec;
    // Compared as paths first, which also works for a folder that does not exist yet; equivalent()
    // then catches two spellings or a link to one folder.
    if (a.dir() == b.dir()) return true;
    return std::filesystem::equivalent(a.dir(), b.dir(), ec) && !ec;
}

void say(const LogSink& log, const std::string& line) {
    if (log) log(line);
}

}  // namespace

MoveOutcome move_file(Storage& from, Storage& to, const std::string& name, const LogSink& log) {
    // The folder check protects the file: within one folder the text would match itself and the
    // removal below would delete the sole copy.
    if (same_folder(from, to) || !from.exists(name)) return MoveOutcome::NothingToMove;
    std::string err;
    const std::optional<std::string> text = from.read(name, &err);
    if (!text) {
        say(log, "Could not move " + name + " to " + to.dir().string() + ": " + err +
                     "; it stays in " + from.dir().string() + ".");
        return MoveOutcome::Failed;
    }
    MoveOutcome outcome = MoveOutcome::Moved;
    if (to.exists(name)) {
        // A move that stopped after its copy leaves the same text in both; anything else means
        // the player put a file of their own in the new folder, and that one wins.
        const std::optional<std::string> there = to.read(name);
        if (there && *there == *text) {
            outcome = MoveOutcome::AlreadyThere;
        } else {
            const std::string aside = name + ".unused";
            if (!from.rename(name, aside, &err)) {
                say(log, "Could not set aside the old " + name + " in " + from.dir().string() +
                             ": " + err + ".");
                return MoveOutcome::Failed;
            }
            say(log, "Found " + name + " in both " + from.dir().string() + " and " +
                         to.dir().string() + "; using the second and keeping the first as " +
                         aside + ".");
            return MoveOutcome::KeptAside;
        }
    } else if (!to.write_atomic(name, *text, &err)) {
        say(log, "Could not move " + name + " to " + to.dir().string() + ": " + err +
                     "; it stays in " + from.dir().string() + ".");
        return MoveOutcome::Failed;
    }
    // Comes last, once `to` holds the text. If it fails the outcome still stands, and the next run
    // finds equal texts and tries the removal again.
    if (!from.remove(name, &err)) {
        say(log, "Copied " + name + " to " + to.dir().string() + " but could not remove it from " +
                     from.dir().string() + ": " + err + ".");
        return outcome;
    }
    if (outcome == MoveOutcome::Moved)
        say(log,
            "Moved " + name + " from " + from.dir().string() + " to " + to.dir().string() + ".");
    return outcome;
}

}  // namespace gh
