/*
 * Translates console paths into host paths below one of three roots: the game folder, the save
 * folder and the user data folder. A path first has its drive letter followed through the symbolic
 * link table; a bare partition device then becomes an image file, and anything else takes the
 * first matching prefix row, whose root receives the remainder component by component. init_paths
 * sets the roots, and the first translation calls it with defaults if needed. The roots are read
 * without its lock, so it must not run again while other threads translate. The link table has its
 * own lock, and the last translated path is kept per thread.
 */
#include "host/kernel/kernel_config.h"
#include "host/kernel/xbox_paths.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/cpu_context.h"
#include "host/kernel/file_staging.h"
#include "host/kernel/file_text.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/partitions.h"
#include "host/kernel/rtl_guest.h"
#include "host/platform/files.h"
#include "host/platform/paths.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {

// Searched in order, first match wins. Matching ignores case, so the lower-case drive rows
// never win over their upper-case twins; they stay for the table's sake.
constexpr XboxPathPrefix kPrefixes[kXboxPathPrefixCount] = {
    {"\\Device\\CdRom0\\", 0, nullptr},
    {"\\Device\\Harddisk0\\Partition1\\UDATA", 2, "/UDATA"},
    {"\\Device\\Harddisk0\\Partition1\\TDATA", 2, "/TDATA"},
    {"\\Device\\Harddisk0\\Partition1\\CACHE", 2, "/TitleCache"},
    {"\\Device\\Harddisk0\\Partition1\\", 0, nullptr},
    {"\\Device\\CdRom0", 0, nullptr},
    {"\\Device\\Harddisk0\\Partition2\\", 0, nullptr},
    {"C:\\", 0, nullptr},
    {"\\??\\C:\\", 0, nullptr},
    {"\\Device\\Harddisk0\\Partition2", 1, "/SystemData"},
    {"\\Device\\Harddisk0\\Partition3", 1, "/Cache"},
    {"\\Device\\Harddisk0\\Partition4", 1, "/Cache"},
    {"\\Device\\Harddisk0\\Partition5", 1, "/Cache"},
    {"D:\\", 0, nullptr},
    {"d:\\", 0, nullptr},
    {"Y:\\", 0, nullptr},
    {"y:\\", 0, nullptr},
    {"T:\\", 1, "/TitleData"},
    {"U:\\", 1, "/UserData"},
    {"Z:\\", 1, "/Cache"},
    {"\\??\\D:\\", 0, nullptr},
    {"\\??\\Y:\\", 0, nullptr},
    {"\\??\\y:\\", 0, nullptr},
    {"\\??\\T:\\", 1, "/TitleData"},
};

constexpr int kMaxLinkResolutions = 8;
constexpr size_t kLinkBuffer = 512;

// user equals save unless a configured save directory could be used. A legacy flag means that this
// folder's saves were found in the game folder and are still served from there.
struct Roots {
    std::string game, save, user;
    bool udata_legacy = false, tdata_legacy = false;
};
Roots g_roots;
// Stored with release after the roots are written and loaded with acquire, so a thread that sees
// true also sees the finished roots.
std::atomic<bool> g_initialised{false};
std::mutex g_init_lock;

// Fixed-size slot: the name holds 63 characters and the target 127, each with its terminator.
struct SymbolicLink {
    char name[64];
    char target[128];
    uint32_t in_use;
};
SymbolicLink g_links[kSymbolicLinkCount];
std::mutex g_links_lock;

// Per thread, so a translation on one thread does not replace the path another is about to ask
// for.
thread_local std::string t_last_host_path;

// ASCII letters alone have a case here, in every locale (the console's names are matched so).
bool starts_with_ignoring_case(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix)
        if (!*s || rtl::lower8(static_cast<uint8_t>(*s)) != rtl::lower8(static_cast<uint8_t>(*prefix))) return false;
    return true;
}

// Removes one separator at most and leaves a lone "/" alone, since an empty root would no longer
// name the file system's root.
void strip_trailing_slash(std::string& s) {
    if (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
}

// The remainder of a console path below its root, as host components. '\\' and '/' both
// separate (a '/' never survives into a host name); empty and "." components go; ".." is
// refused, since it would climb out of the root.
PathResult remainder_components(const std::string& utf8, std::string* rel) {
    rel->clear();
    size_t i = 0;
    // The loop includes i == size, so the last component needs no case of its own. "a\.\b//c"
    // gives "a/b/c".
    while (i <= utf8.size()) {
        size_t j = utf8.find_first_of("\\/", i);
        if (j == std::string::npos) j = utf8.size();
        const std::string part = utf8.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        // Refused wherever it stands, even in "a\..\b", which would stay inside the root.
        if (part == "..") return PathResult::bad_name;
        if (!rel->empty()) *rel += '/';
        *rel += part;
    }
    return PathResult::ok;
}

PathResult build_host_path(const platform::RootedPath& base, const std::string& remainder_utf8,
                           platform::RootedPath* out) {
    std::string rel;
    const PathResult r = remainder_components(remainder_utf8, &rel);
    if (r != PathResult::ok) return r;
    // An empty remainder names the base itself, so there is no component whose case needs
    // resolving.
    platform::RootedPath host = rel.empty() ? base : platform::resolve_case(base, rel);
    // The limit applies to the full host path, root included. On this or any earlier refusal *out
    // keeps its old value.
    if (host.full().size() > kHostPathMax) return PathResult::too_long;
    *out = std::move(host);
    return PathResult::ok;
}

// Table order is part of the rule: the UDATA, TDATA and CACHE rows must stand before the plain
// Partition1 row, which would otherwise take their paths.
int first_matching_row(const char* path) {
    for (int row = 0; row < kXboxPathPrefixCount; ++row)
        if (match_path_prefix(path, row)) return row;
    return -1;
}

bool is_raw_disc_device(const char* path) {
    // Skips three of the four characters, so the last backslash stays as the start of "\Device".
    if (starts_with_ignoring_case(path, "\\??\\")) path += 3;  // "\\??\\Device\\CdRom0" is the device too
    if (!starts_with_ignoring_case(path, "\\Device\\CdRom0")) return false;
    // 14 is the length of "\Device\CdRom0". Only the end of the string or one final backslash may
    // follow; a longer path names a file on the disc.
    const char* rest = path + 14;
    return rest[0] == 0 || (rest[0] == '\\' && rest[1] == 0);
}

// Drive letters may be links; a link that leads back to itself stops after 8 rounds. The
// result points at path or into buffers.
const char* follow_drive_links(const char* path, char (&buffers)[2][kLinkBuffer]) {
    const char* current = path;
    for (int i = 0; i < kMaxLinkResolutions; ++i) {
        // The two buffers take turns, so the path being read is never the one being written. The
        // result may point into them, so the caller must keep them alive as long as it uses it.
        char* next = buffers[i & 1];
        if (!resolve_drive_link(current, next, kLinkBuffer)) break;
        current = next;
    }
    return current;
}

// Needs the final g_roots.save, which is the fallback: every early return leaves the user root
// there and save_dir_used false.
void set_user_data_root(bool* save_dir_used) {
    *save_dir_used = false;
    g_roots.user = g_roots.save;
    std::string dir = kernel_config().save_dir;
    if (dir.empty()) return;
    strip_trailing_slash(dir);
    dir = platform::absolute_path(dir);
    // Refused before anything is made there.
    if (dir.size() > kSaveDirMax) {
        LOG_WARN(kernel,
                 "[PATH] ZUZAZE_SAVE_DIR is too long for title data: %s is %zu bytes long, longer than the %zu "
                 "bytes it may have; using the default save dir %s",
                 dir.c_str(), dir.size(), kSaveDirMax, g_roots.save.c_str());
        return;
    }
    if (std::string why; !ensure_dir(dir, &why)) {
        LOG_ERROR(kernel, "[PATH] Cannot create ZUZAZE_SAVE_DIR %s (%s); using the default save dir %s", dir.c_str(),
                  why.c_str(), g_roots.save.c_str());
        return;
    }
    g_roots.user = dir;
    *save_dir_used = true;
}

// Has to run before any path is translated, because translation creates UDATA or TDATA in the save
// folder and path_exists would then hide the older saves. A configured save directory in use, or a
// folder already in the save root, rules the legacy place out.
bool legacy_saves(const char* name, bool save_dir_used) {
    const std::string s = g_roots.save + "/" + name;
    const std::string g = g_roots.game + "/" + name;
    if (save_dir_used || platform::path_exists(s) || !platform::path_is_dir(g)) return false;
    kernel_log(kLogWarn, "PATH", "%s: saves found here and not in the save dir; kept here (move it to %s to use the save dir)",
               g.c_str(), s.c_str());
    return true;
}

}  // namespace

void init_paths(const char* game_folder, const char* save_root_arg) {
    std::lock_guard<std::mutex> g(g_init_lock);
    // A null or empty game folder means the current directory.
    g_roots.game = game_folder && *game_folder ? game_folder : ".";
    if (save_root_arg && *save_root_arg) {
        g_roots.save = save_root_arg;
    } else {
        // Without an argument save_root_dir() decides, and "SaveData" under the current directory
        // is the last resort.
        g_roots.save = save_root_dir();
        if (g_roots.save.empty()) g_roots.save = platform::absolute_path("SaveData");
    }
    strip_trailing_slash(g_roots.game);
    strip_trailing_slash(g_roots.save);
    // Made absolute so that a later change of the working directory does not move the saves.
    g_roots.save = platform::absolute_path(g_roots.save);
    // The title's saves go below these folders: a save told done must not lose them to a power
    // cut on a first start.
    for (const char* sub : {"", "/TitleData", "/UserData", "/Cache", "/SystemData"})
        if (std::string why; !ensure_dir(g_roots.save + sub, &why))
            kernel_log(kLogWarn, "PATH", "the save folder cannot be made: %s", why.c_str());
    // Comes after the folders are made, since it works in the save root.
    partition_images_prepare(g_roots.save);

    bool save_dir_used = false;
    set_user_data_root(&save_dir_used);
    // Both checks need the final roots and the outcome of set_user_data_root, so they stay below
    // it.
    g_roots.udata_legacy = legacy_saves("UDATA", save_dir_used);
    g_roots.tdata_legacy = legacy_saves("TDATA", save_dir_used);
    g_initialised.store(true, std::memory_order_release);
    kernel_log(kLogInfo, "PATH", "Path init: game=%s, save=%s, user data=%s", g_roots.game.c_str(),
               g_roots.save.c_str(), g_roots.user.c_str());
}

bool paths_initialised() { return g_initialised.load(std::memory_order_acquire); }

// Takes g_links_lock inside symbolic_links_clear while holding g_init_lock. No function here takes
// the two the other way round, and that must stay so to avoid a deadlock.
void paths_reset_for_tests() {
    std::lock_guard<std::mutex> g(g_init_lock);
    g_roots = Roots{};
    g_initialised.store(false);
    symbolic_links_clear();
}

// These three return references to the live roots, so a later init_paths or reset changes what a
// caller still holds.
const std::string& game_folder_root() { return g_roots.game; }
const std::string& save_root() { return g_roots.save; }
const std::string& user_data_root() { return g_roots.user; }

// Does not check row, which must be from 0 to kXboxPathPrefixCount - 1.
const XboxPathPrefix& xbox_path_prefix(int row) { return kPrefixes[row]; }

// Returns how many characters of path the row covers, 0 for no match, so the caller can step
// straight to the remainder.
int32_t match_path_prefix(const char* path, int row) {
    if (!path || row < 0 || row >= kXboxPathPrefixCount) return 0;
    const XboxPathPrefix& p = kPrefixes[row];
    if (!starts_with_ignoring_case(path, p.prefix)) return 0;
    const int32_t n = static_cast<int32_t>(std::strlen(p.prefix));
    // Rows of kind 2 have no trailing backslash, so the match must end at a component boundary.
    // "...\Partition1\UDATA\x" matches the UDATA row, while "...\Partition1\UDATA2" does not and
    // falls to the plain Partition1 row.
    if (p.root_kind == 2 && path[n] != 0 && path[n] != '\\') return 0;
    return n;
}

// Accepts only the bare device, with or without one final slash: "\Device\Harddisk0\Partition3\"
// gives '3'. A file below it, or a second digit as in "Partition12", gives 0.
char partition_device_digit(const char* path) {
    static const char kDevice[] = "\\Device\\Harddisk0\\Partition";
    if (!path || !starts_with_ignoring_case(path, kDevice)) return 0;
    // sizeof counts the terminator too, hence the - 1.
    const char* p = path + sizeof kDevice - 1;
    if (!std::isdigit(static_cast<uint8_t>(p[0]))) return 0;
    const char d = p[0];
    if (p[1] == 0) return d;
    if ((p[1] == '\\' || p[1] == '/') && p[2] == 0) return d;
    return 0;
}

bool resolve_drive_link(const char* path, char* out, size_t capacity) {
    if (!path || !out) return false;
    if (starts_with_ignoring_case(path, "\\??\\") && path[4] && path[5] == ':') path += 4;
    if (!path[0] || path[1] != ':') return false;
    const char name[] = {'\\', '?', '?', '\\', static_cast<char>(rtl::upper8(static_cast<uint8_t>(path[0]))), ':', 0};
    const std::string target = symbolic_link_target(name);
    if (target.empty()) return false;
    const char* rest = path + 2;
    while (*rest == '\\' || *rest == '/') ++rest;
    const size_t rest_len = std::strlen(rest);
    // The 2 covers a separator that may be put between the parts and the terminator.
    if (capacity < target.size() + rest_len + 2) return false;
    std::string joined = target;
    if (joined.back() != '\\' && joined.back() != '/') joined += '\\';
    joined += rest;
    if (first_matching_row(joined.c_str()) < 0) return false;
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return true;
}

PathResult translate_xbox_path(const char* path, platform::RootedPath* out) {
    if (!path || !*path || !out) return PathResult::bad_argument;
    if (!paths_initialised()) init_paths(nullptr, nullptr);

    char buffers[2][kLinkBuffer];
    const char* current = follow_drive_links(path, buffers);

    // Must come before the table search, because a bare partition such as
    // "\Device\Harddisk0\Partition3" also matches a folder row there.
    if (const char d = partition_device_digit(current)) {
        *out = platform::RootedPath{g_roots.save, std::string("Partition") + d + ".img"};
        LOG_INFO(kernel, "[PATH] %s -> partition image", current);
        return PathResult::ok;
    }

    const int row = first_matching_row(current);
    if (row < 0) {
        kernel_log(kLogWarn, "PATH", "Unrecognized Xbox path: %s", current);
        return PathResult::unknown;
    }
    const XboxPathPrefix& p = kPrefixes[row];
    // Root kind 1 is the save folder, 2 the user data folder, and anything else the game folder.
    const std::string* root = p.root_kind == 1 ? &g_roots.save : p.root_kind == 2 ? &g_roots.user : &g_roots.game;
    if (p.subfolder && ((std::strcmp(p.subfolder, "/UDATA") == 0 && g_roots.udata_legacy) ||
                        (std::strcmp(p.subfolder, "/TDATA") == 0 && g_roots.tdata_legacy)))
        root = &g_roots.game;

    LOG_INFO(kernel, "[PATH] %s", current);

    // Everything the drive names stays below its root: the subfolder is part of the path
    // inside it, so a link in its place leads nowhere else either.
    platform::RootedPath base{*root, ""};
    if (p.subfolder) {
        // The root itself may be gone since init_paths, and the subfolder can only be made inside
        // an existing one.
        if (!platform::path_is_dir(*root)) ensure_dir(*root);
        // Drops the leading slash, since rel is relative to the root.
        base.rel = p.subfolder + 1;
        // The saves made below it are lost with it unless its own name is on the disk too. One
        // whose name cannot be synced goes again, so the title's open fails and the next one
        // makes it again.
        bool made = false;
        uint32_t err = 0;
        // made is true on failure when the folder was created but not synced, and only then is it
        // removed. If nothing was made there is nothing to undo, and translation goes on.
        if (!make_folder_synced(base, &made, &err) && made) {
            kernel_log(kLogError, "PATH", "%s: its name could not be synced (err=%u); made again at the next open",
                       base.full().c_str(), err);
            platform::remove_dir(base, nullptr);
        }
    }
    // With no link on T:, "T:\save\a.dat" leaves "save\a.dat" and ends as TitleData/save/a.dat
    // below the save root. A separator left at the front is dropped as an empty component.
    const char* rest = current + match_path_prefix(current, row);
    const PathResult r = build_host_path(base, ansi_to_utf8(rest, std::strlen(rest)), out);
    if (r == PathResult::ok) {
        // Recorded only here, so a refused path or a partition image leaves the earlier value in
        // place. The guest-side copy is UTF-16 and limited to its array.
        t_last_host_path = out->full();
        utf8_to_utf16(t_last_host_path, cpu.last_host_path, sizeof cpu.last_host_path / sizeof cpu.last_host_path[0]);
    } else {
        kernel_log(kLogWarn, "PATH", "Xbox path refused (%s): %s",
                   r == PathResult::bad_name ? "leaves its root" : "too long", current);
    }
    return r;
}

PathResult translate_xbox_path(const char* path, std::string* out) {
    if (!out) return PathResult::bad_argument;
    platform::RootedPath rooted;
    const PathResult r = translate_xbox_path(path, &rooted);
    if (r == PathResult::ok) *out = rooted.full();
    return r;
}

// Applies the same component rules to a name below a given folder, so ".." is refused here too.
// The name has a length and needs no terminator.
PathResult join_host_relative(const platform::RootedPath& folder, const char* name, size_t n,
                              platform::RootedPath* out) {
    if (!name || !out) return PathResult::bad_argument;
    return build_host_path(folder, ansi_to_utf8(name, n), out);
}

// Gives 0 for what is not a known console path, 1 for the game folder, 2 for the save folder, 3
// for user data and 4 for a raw disc or partition device. Without links, "D:\x" gives 1, "T:\x"
// gives 2 and "\Device\CdRom0" gives 4. It creates no folders and does not set up the roots.
int32_t classify_xbox_path(const char* path) {
    if (!path || !*path) return 0;
    const bool letter = rtl::letter8(static_cast<uint8_t>(path[0])) && path[1] == ':';
    if (path[0] != '\\' && !letter) return 0;
    char buffers[2][kLinkBuffer];
    const char* current = follow_drive_links(path, buffers);
    // Tested before the table, where these devices also have rows and would be classed as folders.
    if (partition_device_digit(current) || is_raw_disc_device(current)) return 4;
    const int row = first_matching_row(current);
    return row < 0 ? 0 : kPrefixes[row].root_kind + 1;
}

// The whole table is searched for the name before a slot is taken, under one lock, so two threads
// cannot both add it. Names are compared with case.
LinkResult symbolic_link_create(const char* name, const char* target) {
    std::lock_guard<std::mutex> g(g_links_lock);
    for (const SymbolicLink& l : g_links)
        if (l.in_use && std::strcmp(l.name, name) == 0) return LinkResult::exists;
    for (SymbolicLink& l : g_links) {
        if (l.in_use) continue;
        std::snprintf(l.name, sizeof l.name, "%s", name);
        std::snprintf(l.target, sizeof l.target, "%s", target ? target : "");
        l.in_use = 1;
        return LinkResult::ok;
    }
    return LinkResult::full;
}

LinkResult symbolic_link_delete(const char* name) {
    std::lock_guard<std::mutex> g(g_links_lock);
    for (SymbolicLink& l : g_links) {
        if (!l.in_use || std::strcmp(l.name, name) != 0) continue;
        // Clears in_use with the rest, so the slot can be taken again.
        l = SymbolicLink{};
        return LinkResult::ok;
    }
    return LinkResult::not_found;
}

// Returns a copy made under the lock, so it stays valid if the link is deleted right after.
std::string symbolic_link_target(const char* name) {
    std::lock_guard<std::mutex> g(g_links_lock);
    for (const SymbolicLink& l : g_links)
        if (l.in_use && std::strcmp(l.name, name) == 0) return l.target;
    return {};
}

void symbolic_links_clear() {
    std::lock_guard<std::mutex> g(g_links_lock);
    for (SymbolicLink& l : g_links) l = SymbolicLink{};
}

// Empty until this thread has had a translation that recorded its path.
std::string last_host_path() { return t_last_host_path; }
