/*
 * Works out where the user's files go from the folders the program handed in, and makes those
 * folders on disk. The handed-in folders are shared state behind kept(), so user_folders_configure
 * has to run before the other calls can give the user's choice. local_app_data_dir picks the base,
 * usable_app_data_dir refuses one that is unknown or too long, and save_root_dir builds on that
 * result. ensure_dir asks for the same base to decide the mode of each folder it makes.
 */
#include "host/platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "host/platform/files.h"
#include "host/platform/process_limits.h"

namespace {

UserFolders& kept() {
    static auto* f = new UserFolders;  // never destroyed: threads name the folders to the end
    return *f;
}

std::atomic<uint32_t> g_folders_generation{1};

// Stops at one character, so the root "/" stays "/" instead of becoming empty.
std::string trimmed(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

void user_folders_configure(const UserFolders& folders) {
    kept() = folders;
    // Raised after the folders are stored: a reader that sees the new count through the acquire
    // load also sees the new folders.
    g_folders_generation.fetch_add(1, std::memory_order_release);
}

uint32_t user_folders_generation() { return g_folders_generation.load(std::memory_order_acquire); }

const UserFolders& user_folders() { return kept(); }

std::string local_app_data_dir() {
    const UserFolders& f = kept();
    if (!f.local_app_data.empty()) return trimmed(f.local_app_data);
    if (!f.xdg_data_home.empty()) return trimmed(f.xdg_data_home);
    std::string home = trimmed(f.home);
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) home = pw->pw_dir;
    }
    if (home.empty()) return {};
    // With the root as home, clearing it gives "/.local/share" rather than "//.local/share".
    if (home == "/") home.clear();
    return home + "/.local/share";
}

bool user_data_folder_usable(const std::string& folder, std::string* why) {
    if (folder.empty()) {
        if (why) *why = "the user's data folder is unknown (LOCALAPPDATA, XDG_DATA_HOME and HOME are unset, and the "
                   "user has no home folder)";
        return false;
    }
    if (folder.size() > kUserDataFolderMax) {
        if (why)
            *why = "the user's data folder " + folder + " is " + std::to_string(folder.size()) +
                   " bytes long, longer than the " + std::to_string(kUserDataFolderMax) + " bytes it may have";
        return false;
    }
    return true;
}

std::string usable_app_data_dir(std::string* why) {
    std::string folder = local_app_data_dir();
    return user_data_folder_usable(folder, why) ? folder : std::string();
}

std::string save_root_dir() {
    std::string base = usable_app_data_dir();
    return base.empty() ? std::string() : base + "/Talvero Cup";
}

std::string program_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length has to come from n.
    return std::string(buf, static_cast<size_t>(n));
}

std::string program_folder() {
    const std::string exe = program_path();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

bool ensure_dir(const std::string& path, std::string* why) {
    if (path.empty()) return false;
    const std::string data = local_app_data_dir();
    // Walks the path from the top, stopping at each '/' and at the end: "/a/b" is tried as "/a",
    // then "/a/b".
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/') continue;
        const std::string part = path.substr(0, end);
        struct stat st {};
        if (stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        // A folder the user's data folder lies in (or that folder itself) is the user's own.
        const bool users =
            data.compare(0, part.size(), part) == 0 && (data.size() == part.size() || data[part.size()] == '/');
        // With data at "/home/u/.local/share", a missing "/home/u/.local" gets 0700 and
        // "/home/u/.local/share/x" gets 0755. The umask can still take bits away.
        if (mkdir(part.c_str(), users ? 0700 : 0755) == 0) {
            // The new folder's name lasts only once the folder it was made in has its list of
            // names on the disk: a file saved in it could otherwise vanish with it at a power cut.
            const std::string parent = platform::parent_of(part);
            // Cleared so that a stale code is not reported as the cause if the sync fails without
            // setting one.
            errno = 0;
            if (!platform::folder_sync(parent, nullptr)) {
                if (errno == 0) errno = EIO;
                if (why) *why = part + " could not be made: " + parent + ": " + platform::error_cause(errno);
                return false;
            }
        } else if (errno != EEXIST) {
            if (why) *why = part + " could not be made: " + platform::error_cause(errno);
            return false;
        }
    }
    // EEXIST above may mean another process made the folder first, or that a plain file has the
    // name; this check tells them apart.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    if (why) *why = path + " is not a folder";
    errno = ENOTDIR;
    return false;
}
