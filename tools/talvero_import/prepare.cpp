#include "tools/talvero_import/prepare.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/platform/files.h"
#include "tools/common/lines.h"
#include "tools/talvero_import/import_run.h"

namespace talvero_import {
namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

int fail_and_clean(ImportState& s, const char* message, const std::string& stage) {
    const int code = fail(s, 6, message);
    delete_folder_silently(stage);
    return code;
}

}  // namespace

void delete_folder_silently(const std::string& path) {
    if (path.empty() || tools::utf8_length(path) >= 260) return;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    ::nftw(path.c_str(), remove_entry, 32, FTW_DEPTH | FTW_PHYS);
}

int prepare_install(ImportState& s, const std::string& source, const std::string& game_folder) {
    s.fraction_progress = true;
    const std::string full = game_folder.empty() ? std::string() : trim_separators(platform::absolute_path(game_folder));
    if (full.empty() || full[0] != '/' || tools::utf8_length(full) > kMaxGameFolderChars)
        return fail(s, 6, "The game folder path is not usable.");

    const std::string pid = std::to_string(::getpid());
    const std::string stage = full + ".stage-" + pid;
    const std::string old = full + ".old-" + pid;
    const size_t slash = full.find_last_of('/');
    if (slash > 0) platform::make_dirs(full.substr(0, slash));

    tools::write_line(s.out_fd, "progress 0.02 Checking your Xbox game source");
    delete_folder_silently(stage);
    if (const int code = import_game_files(s, source, stage)) {
        delete_folder_silently(stage);
        return code;
    }

    bool parked = false;
    struct stat st;
    if (::lstat(full.c_str(), &st) == 0) {
        // A symbolic link is what the console host's file system calls a reparse point.
        if (!S_ISDIR(st.st_mode)) return fail_and_clean(s, "The game folder is not a plain folder.", stage);
        if (!platform::rename_path(full, old, false, nullptr))
            return fail_and_clean(s, "Could not replace the old game files.", stage);
        parked = true;
    }
    if (!platform::rename_path(stage, full, false, nullptr)) {
        fail(s, 6, "Could not put the game files in place.");
        if (parked) platform::rename_path(old, full, false, nullptr);
        delete_folder_silently(stage);
        return 6;
    }
    if (parked) delete_folder_silently(old);
    tools::write_line(s.out_fd, "progress 1 Game files are ready");
    return 0;
}

}  // namespace talvero_import
