/*
 * Builds the save paths, moves an older host's save folder into the new root and logs the profile
 * folders found there. save_root_paths fills the SaveRootPaths that the other two steps read, so
 * it has to run first and succeed. save_root_prepare belongs before save_root_list_profiles, so
 * that profiles it has just moved are found in their new place.
 */
#include "app/save_root.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/platform/files.h"
#include "host/platform/paths.h"
#include "host/platform/log.h"

namespace {

// A length of 260 is already refused, so the longest path taken is 259 bytes, the limit the
// warning prints.
constexpr size_t kMaxPath = 260;

// stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
// counts as none.
bool is_dir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool save_root_paths(SaveRootPaths& out) {
    // A data folder refused for the settings and the log is refused for the saves too, before
    // anything is made in it: the saves go to the working folder, as without a data folder.
    std::string why;
    const std::string app_data = usable_app_data_dir(&why);
    out.base = app_data.empty() ? platform::absolute_path(".") : app_data;
    out.root = out.base + "/Talvero Cup";
    if (app_data.empty()) LOG_WARN(app, "[PATH] %s: the saves go to %s instead", why.c_str(), out.root.c_str());
    out.legacy = out.base + "/hollowpine/UDATA/7e31002c";
    out.title_saves = out.root + "/UDATA/7e31002c";
    // base needs no check of its own, since root is always longer. When a path is refused, out
    // still holds the paths built above.
    for (const std::string* p : {&out.root, &out.legacy, &out.title_saves}) {
        if (p->size() >= kMaxPath) {
            LOG_WARN(app, "[PATH] save path too long (%zu bytes, limit %zu): %s", p->size(), kMaxPath - 1,
                     p->c_str());
            return false;
        }
    }
    return true;
}

void save_root_prepare(const SaveRootPaths& paths) {
    ensure_dir(paths.root);
    if (!is_dir(paths.legacy)) return;
    // The move happens only while the new folder is missing, so saves already there are neither
    // replaced nor merged.
    if (!is_dir(paths.title_saves)) {
        // rename makes no parent folders, so UDATA has to exist first; the last part of the path
        // is left for the rename to make.
        ensure_dir(paths.root + "/UDATA");
        if (std::rename(paths.legacy.c_str(), paths.title_saves.c_str()) == 0) {
            LOG_INFO(app, "[PATH] migrated profile/save data\n  from %s\n  to   %s", paths.legacy.c_str(),
                         paths.title_saves.c_str());
        } else {
            LOG_ERROR(app, "[PATH] could not migrate old saves (errno %d: %s); left at %s \xE2\x80\x94 new root is %s",
                         errno, std::strerror(errno), paths.legacy.c_str(), paths.root.c_str());
        }
    } else {
        LOG_INFO(app, "[PATH] note: old hollowpine saves still at %s; active root is %s",
                     paths.legacy.c_str(), paths.root.c_str());
    }
}

std::string save_meta_name(const unsigned char* bytes, size_t n) {
    std::string name;
    size_t i = 0;
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) i = 2;
    // Needing two bytes per step drops an odd last byte and ends at once for n = 0. The bytes FF
    // FE 41 00 42 00 0D 00 start at i = 2, give 'A' and 'B', and stop at the CR.
    for (; i + 1 < n && name.size() < 127; i += 2) {
        unsigned c = bytes[i] | (bytes[i + 1] << 8);
        if (c == 0 || c == '\r' || c == '\n') break;
        name.push_back(c < 128 ? static_cast<char>(c) : '?');
    }
    return name;
}

void save_root_list_profiles(const SaveRootPaths& paths) {
    DIR* dir = opendir(paths.title_saves.c_str());
    if (!dir) return;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::string folder = paths.title_saves + "/" + e->d_name;
        if (!is_dir(folder)) continue;
        // Stays empty, and is logged as "(missing)", when the file cannot be read, holds under two
        // bytes or decodes to nothing.
        std::string name, bytes;
        // Only a regular file is read: a pipe there would hold the boot until a writer came.
        if (platform::file_read_regular(folder + "/SaveMeta.xbx", &bytes, 126) && bytes.size() >= 2)
            name = save_meta_name(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        LOG_INFO(app, "[PATH] profile folder %s SaveMeta=\"%s\"", e->d_name,
                     name.empty() ? "(missing)" : name.c_str());
    }
    closedir(dir);
}
