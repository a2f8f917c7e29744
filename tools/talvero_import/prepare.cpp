#include "tools/talvero_import/prepare.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <vector>

#include "host/platform/files.h"
#include "host/platform/folder_walk.h"
#include "tools/common/lines.h"
#include "tools/talvero_import/copy.h"
#include "tools/talvero_import/import_run.h"
#include "tools/talvero_import/leftovers.h"

namespace talvero_import {
namespace {

bool is_plain_folder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes a folder that a run parked, first renaming it to this run's removal name and syncing
// that change: a parked name only ever holds a whole game folder, so a run killed, or a power
// cut, in the middle of the removal leaves the rest under a name that is never put back. When
// the rename fails (a removal of this run that could not finish holds the name) the folder
// stays parked, whole; when the sync fails it stays whole under the removal name.
void remove_parked(const std::string& parked, const std::string& removal) {
    if (platform::rename_path(parked, removal, false, nullptr) && platform::folder_sync(platform::parent_of(removal), nullptr))
        delete_folder_silently(removal);
}

// Clears what killed runs for this game folder left beside it: a parked game folder goes
// back into place when the game folder is missing (the run died between its two renames),
// and is removed otherwise; stage folders and folders a run had begun to remove are removed,
// never put back. Only folders of a run that is gone and that hold nothing but this tool's
// files are touched; in a stage or removal folder, which only this tool writes and which never
// goes back in place, a file under a game file's name is the tool's whatever its size (a copy a
// power cut cut short).
void clear_earlier_runs(ImportState& s, const std::string& full, const std::string& removal) {
    const size_t slash = full.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : full.substr(0, slash), base = full.substr(slash + 1);
    std::vector<std::string> names;
    if (!platform::dir_list(parent, &names, nullptr)) return;
    struct Kind {
        const char* suffix;
        bool parked;  // holds a whole previous game folder
    };
    std::string other;
    for (const Kind kind : {Kind{kParkedMark, true}, Kind{kRemovalMark, false}, Kind{kStageMark, false}}) {
        const OwnFiles own = kind.parked ? OwnFiles::at_their_sizes : OwnFiles::any_size;
        for (const std::string& name : names) {
            const pid_t pid = pid_after(name, base + kind.suffix);
            const std::string path = full.substr(0, slash + 1) + name;
            if (pid <= 0 || !process_is_gone(pid) || !is_plain_folder(path)) continue;
            if (kind.parked && !platform::path_exists(full)) {
                platform::rename_path(path, full, false, nullptr);
            } else if (holds_only_own_files(*s.manifest, path, &other, own)) {
                if (kind.parked)
                    remove_parked(path, removal);
                else
                    delete_folder_silently(path);
            }
        }
    }
}

// The game folder may be replaced only when it holds nothing but game files: anything else
// in it (a user's files, saves the game host keeps there) is never deleted. 0, or the exit
// code after the ERROR line.
int refuse_foreign_game_folder(ImportState& s, const std::string& full) {
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) return 0;
    // A symbolic link is what the console host's file system calls a reparse point.
    if (!S_ISDIR(st.st_mode)) return fail(s, 6, "The game folder is not a plain folder.");
    std::string other;
    if (holds_only_own_files(*s.manifest, full, &other)) return 0;
    if (other.empty()) return fail(s, 6, "The game folder cannot be read; nothing was changed.");
    const std::string message = "The game folder already holds files other than the game's (" +
                                tools::printable(other) + "). Choose an empty folder; nothing was changed.";
    return fail(s, 6, message.c_str());
}

// The game folder's path: absolute and within the installer's bound. 0, or 6 after the ERROR line.
int refuse_unusable_path(ImportState& s, const std::string& full) {
    const std::string unusable = "The game folder path is not usable. ";
    if (full.empty()) return fail(s, 6, unusable + "The path is empty.");
    if (full[0] != '/')
        return fail(s, 6, unusable + tools::printable(full, kMaxPrintedPath) +
                              ": the working folder cannot be read to make it absolute.");
    const size_t chars = tools::utf8_length(full);
    if (chars <= kMaxGameFolderChars) return 0;
    return fail(s, 6, unusable + tools::printable(full, kMaxPrintedPath) + ": the path has " + std::to_string(chars) +
                          " characters, at most " + std::to_string(kMaxGameFolderChars) + " fit.");
}

}  // namespace

void delete_folder_silently(const std::string& path) {
    if (path.empty() || tools::utf8_length(path) >= 260) return;
    // A link in the tree (or in the folder's own place) goes itself: what it leads to stays.
    platform::remove_tree(path);
}

int prepare_install(ImportState& s, const std::string& source, const std::string& game_folder) {
    s.fraction_progress = true;
    const std::string full = game_folder.empty() ? std::string() : trim_separators(platform::absolute_path(game_folder));
    if (const int code = refuse_unusable_path(s, full)) return code;

    const std::string pid = std::to_string(::getpid());
    const std::string stage = full + kStageMark + pid;
    const std::string old = full + kParkedMark + pid;
    const std::string removal = full + kRemovalMark + pid;

    // The installer's first line comes before the source is looked at, so that even a source
    // that is not there is reported after it.
    tools::write_line(s.out_fd, "progress 0.02 Checking your Xbox game source");
    if (const int code = refuse_missing_source(s, source)) return code;
    if (const int code = refuse_unverifiable(s)) return code;
    clear_earlier_runs(s, full, removal);
    if (const int code = refuse_foreign_game_folder(s, full)) return code;
    std::vector<std::string> made;  // folders above the game folder that this run makes
    const size_t slash = full.find_last_of('/');
    if (slash > 0) make_dirs_noting(full.substr(0, slash), &made);
    delete_folder_silently(stage);

    // Every failure from here on takes the stage folder and the folders made above away.
    auto failed = [&](int code) {
        delete_folder_silently(stage);
        remove_dirs_made(made);
        return code;
    };
    // The stage is this run's own until the swap: its copies are synced together at the end of
    // the import, before it goes in place.
    s.sync_each_copy = false;
    if (const int code = import_game_files(s, source, stage)) return failed(code);
    // Checked again: the folder may have changed while the files were copied.
    if (const int code = refuse_foreign_game_folder(s, full)) return failed(code);

    constexpr const char kNotInPlace[] = "Could not put the game files in place.";
    const bool parked = platform::path_exists(full);
    if (parked && !platform::rename_path(full, old, false, nullptr))
        return failed(fail_naming(s, 6, "Could not replace the old game files.", full, errno));
    if (!platform::rename_path(stage, full, false, nullptr)) {
        fail_naming(s, 6, kNotInPlace, full, errno);
        if (parked) platform::rename_path(old, full, false, nullptr);
        return failed(6);
    }
    // The new game folder's name, and those of the folders made above it, reach the disk before
    // the parked one is touched and before the run says it is ready: a power cut then finds the
    // new folder in place, never a missing one beside half of the old. (The import synced what
    // the stage holds.)
    std::set<std::string> holders{platform::parent_of(full)};
    for (const std::string& dir : made) holders.insert(platform::parent_of(dir));
    ImportState::Failure unsynced;
    if (!sync_folders(holders, &unsynced)) {
        fail_naming(s, 6, kNotInPlace, unsynced.path, unsynced.error);
        platform::rename_path(full, stage, false, nullptr);
        if (parked) platform::rename_path(old, full, false, nullptr);
        return failed(6);
    }
    if (parked) remove_parked(old, removal);
    tools::write_line(s.out_fd, "progress 1 Game files are ready");
    return 0;
}

}  // namespace talvero_import
