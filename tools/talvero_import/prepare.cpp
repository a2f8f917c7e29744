#include "tools/talvero_import/prepare.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Removes a folder that a run parked, first renaming it to this run's removal name: a parked
// name only ever holds a whole game folder, so a run killed in the middle of the removal leaves
// the rest under a name that is never put back. When the rename fails (a removal of this run
// that could not finish holds the name) the folder stays parked, whole.
void remove_parked(const std::string& parked, const std::string& removal) {
    if (platform::rename_path(parked, removal, false, nullptr)) delete_folder_silently(removal);
}

// Clears what killed runs for this game folder left beside it: a parked game folder goes
// back into place when the game folder is missing (the run died between its two renames),
// and is removed otherwise; stage folders and folders a run had begun to remove are removed,
// never put back. Only folders of a run that is gone and that hold nothing but this tool's
// files are touched.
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
        for (const std::string& name : names) {
            const pid_t pid = pid_after(name, base + kind.suffix);
            const std::string path = full.substr(0, slash + 1) + name;
            if (pid <= 0 || !process_is_gone(pid) || !is_plain_folder(path)) continue;
            if (kind.parked && !platform::path_exists(full)) {
                platform::rename_path(path, full, false, nullptr);
            } else if (holds_only_own_files(*s.manifest, path, &other)) {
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

}  // namespace

void delete_folder_silently(const std::string& path) {
    if (path.empty() || tools::utf8_length(path) >= 260) return;
    // A link in the tree (or in the folder's own place) goes itself: what it leads to stays.
    platform::remove_tree(path);
}

int prepare_install(ImportState& s, const std::string& source, const std::string& game_folder) {
    s.fraction_progress = true;
    const std::string full = game_folder.empty() ? std::string() : trim_separators(platform::absolute_path(game_folder));
    if (full.empty() || full[0] != '/' || tools::utf8_length(full) > kMaxGameFolderChars)
        return fail(s, 6, "The game folder path is not usable.");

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
    if (const int code = import_game_files(s, source, stage)) return failed(code);
    // Checked again: the folder may have changed while the files were copied.
    if (const int code = refuse_foreign_game_folder(s, full)) return failed(code);

    const bool parked = platform::path_exists(full);
    if (parked && !platform::rename_path(full, old, false, nullptr))
        return failed(fail(s, 6, "Could not replace the old game files."));
    if (!platform::rename_path(stage, full, false, nullptr)) {
        fail(s, 6, "Could not put the game files in place.");
        if (parked) platform::rename_path(old, full, false, nullptr);
        return failed(6);
    }
    if (parked) remove_parked(old, removal);
    tools::write_line(s.out_fd, "progress 1 Game files are ready");
    return 0;
}

}  // namespace talvero_import
