/*
 * Walks a folder tree depth first through open descriptors, hands the names it lists to a
 * visitor's callback, and removes a tree by running that same walk with callbacks that unlink. A
 * walk opens its start, puts the ids of the start and its ancestors in a set, then recurses: list
 * and sort a folder, visit its names, enter the wanted subfolders whose id is new. One result,
 * shared by the whole recursion, gathers the counts and the reason for the end, and a false return
 * unwinds every level. In a removal, files go when visited, folders when left, and the start last.
 */
#include "host/platform/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "host/platform/files.h"

namespace platform {
namespace {

// Ancestors climbed at most: far deeper than any path a system allows.
constexpr int kMaxAncestors = 4096;
// A removal goes deeper than a pack scan: the tree is the program's own, and each level holds
// one descriptor.
constexpr int kRemoveDepth = 128;

// An inode number is unique only within its device, so both are needed to tell two folders apart.
struct FolderId {
    uint64_t device, inode;
    bool operator==(const FolderId& o) const { return device == o.device && inode == o.inode; }
};
struct FolderIdHash {
    size_t operator()(const FolderId& id) const { return std::hash<uint64_t>{}(id.inode ^ (id.device * 0x9E3779B97F4A7C15ull)); }
};

bool folder_id(int fd, FolderId* id) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

struct Listed {
    std::string name;
    // May be DT_UNKNOWN on some file systems; kind_of then asks with a stat.
    unsigned char type;  // the listing's d_type
};

class Walk {
public:
    Walk(WalkLinks links, const WalkVisitor& visitor, const WalkBounds& bounds)
        : links_(links), visitor_(visitor), bounds_(bounds) {}

    WalkResult run(const std::string& start, uint32_t tag) {
        const int fd = ::open(start.c_str(), open_flags());
        FolderId id;
        if (fd < 0 || !folder_id(fd, &id)) {
            if (fd >= 0) ::close(fd);
            result_.end = WalkEnd::unreadable;
            return result_;
        }
        seen_.insert(id);
        note_ancestors(fd, id);
        walk(fd, start, 0, tag);
        ::close(fd);
        return result_;
    }

private:
    int open_flags() const {
        // O_NOFOLLOW makes the open fail when a name seen as a folder has since become a link.
        return O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (links_ == WalkLinks::never ? O_NOFOLLOW : 0);
    }

    // The folders that hold the start count as entered: a link back up to one of them (to "/"
    // at the very top) is never followed.
    void note_ancestors(int start_fd, FolderId id) {
        // The loop closes each descriptor it climbs from, so it starts on a copy and start_fd
        // stays open for the walk.
        int fd = ::dup(start_fd);
        for (int i = 0; fd >= 0 && i < kMaxAncestors; ++i) {
            // O_PATH needs no read permission on the ancestor itself, so unreadable parents are
            // still recorded.
            const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = up;
            FolderId up_id;
            if (fd < 0 || !folder_id(fd, &up_id) || up_id == id) break;  // ".." of "/" is "/"
            seen_.insert(up_id);
            id = up_id;
        }
        if (fd >= 0) ::close(fd);
    }

    bool end(WalkEnd why) {
        result_.end = why;
        return false;
    }

    // The names of the open folder in dir_list's order; false when the bound of entries is met.
    bool list(int fd, std::vector<Listed>* out) {
        // closedir also closes the descriptor given to fdopendir. The copy keeps fd usable for the
        // openat and unlinkat calls that follow the listing.
        const int own = ::dup(fd);
        DIR* d = own >= 0 ? ::fdopendir(own) : nullptr;
        if (!d) {
            if (own >= 0) ::close(own);
            return true;  // a folder that cannot be listed holds nothing for the walk
        }
        bool within = true;
        while (const struct dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
            // Tested before counting, so meeting the bound exactly is still within it: with
            // max_entries 3, a third name is listed and a fourth ends the listing. Names gathered
            // so far are still sorted and visited.
            if (result_.entries >= bounds_.max_entries) {
                within = false;
                break;
            }
            ++result_.entries;
            out->push_back({e->d_name, e->d_type});
        }
        ::closedir(d);
        std::sort(out->begin(), out->end(), [](const Listed& a, const Listed& b) { return dir_name_before(a.name, b.name); });
        return within;
    }

    // The listed type settles plain files and folders without a system call. Followed links,
    // unknown types and special files go on to the stat, where a followed link that leads nowhere
    // fails and becomes other.
    WalkKind kind_of(int fd, const Listed& e) const {
        const bool follow = links_ == WalkLinks::follow;
        if (e.type == DT_DIR) return WalkKind::folder;
        if (e.type == DT_REG) return WalkKind::file;
        if (e.type == DT_LNK && !follow) return WalkKind::link;
        struct stat st;
        if (::fstatat(fd, e.name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return WalkKind::other;
        if (S_ISDIR(st.st_mode)) return WalkKind::folder;
        if (S_ISREG(st.st_mode)) return WalkKind::file;
        return S_ISLNK(st.st_mode) ? WalkKind::link : WalkKind::other;
    }

    // Walks the open folder fd; false when the walk has ended.
    bool walk(int fd, const std::string& path, int depth, uint32_t tag) {
        if (result_.folders >= bounds_.max_folders) return end(WalkEnd::bounded);
        ++result_.folders;
        std::vector<Listed> names;
        const bool within = list(fd, &names);
        for (const Listed& e : names) {
            const std::string entry_path = path + "/" + e.name;
            // The entry refers to entry_path, which lives for this turn of the loop only; a
            // visitor that keeps the path must copy it.
            const WalkEntry entry{entry_path, e.name.c_str(), kind_of(fd, e), depth, fd, tag};
            uint32_t tag_below = tag;
            const WalkStep step = visitor_.visit(entry, &tag_below, visitor_.user);
            if (step == WalkStep::stop) return end(WalkEnd::stopped);
            // With max_depth 8, a folder met at depth 8 is visited but neither entered nor given
            // to leave.
            if (step != WalkStep::enter || entry.kind != WalkKind::folder || depth >= bounds_.max_depth) continue;
            const int sub = ::openat(fd, entry.name, open_flags());
            FolderId id;
            // The id goes into the set before the descent, so a link further down that leads back
            // here finds it taken and the recursion cannot loop.
            if (sub >= 0 && folder_id(sub, &id) && seen_.insert(id).second) {
                const bool going = walk(sub, entry_path, depth + 1, tag_below);
                ::close(sub);
                if (!going) return false;
            } else if (sub >= 0) {
                ::close(sub);
            }
            if (visitor_.leave) visitor_.leave(entry, visitor_.user);
        }
        // A cut listing ends the walk only here, after the names that were listed have been
        // handled.
        return within || end(WalkEnd::bounded);
    }

    const WalkLinks links_;
    // Held by reference: visitor and bounds must outlive the run, as they do in walk_folders,
    // where the Walk is a temporary.
    const WalkVisitor& visitor_;
    const WalkBounds& bounds_;
    WalkResult result_;
    std::unordered_set<FolderId, FolderIdHash> seen_;
};

struct Removal {
    bool ok = true;
};

// A folder can be removed only once empty, so it is entered here and left to remove_folder. A
// failure is noted and the walk goes on, to remove as much as it can; a name already gone counts
// as removed.
WalkStep remove_entry(const WalkEntry& e, uint32_t*, void* user) {
    if (e.kind == WalkKind::folder) return WalkStep::enter;
    if (::unlinkat(e.folder_fd, e.name, 0) != 0 && errno != ENOENT) static_cast<Removal*>(user)->ok = false;
    return WalkStep::next;
}

void remove_folder(const WalkEntry& e, void* user) {
    if (::unlinkat(e.folder_fd, e.name, AT_REMOVEDIR) != 0 && errno != ENOENT) static_cast<Removal*>(user)->ok = false;
}

}  // namespace

WalkResult walk_folders(const std::string& start, WalkLinks links, uint32_t tag, const WalkVisitor& visitor,
                        const WalkBounds& bounds) {
    return Walk(links, visitor, bounds).run(start, tag);
}

std::string walk_bounded_text(const std::string& start, const WalkResult& result) {
    // Large enough for two 20-digit counts: 42 characters of fixed text, 40 digits and the
    // terminator make 83.
    char counts[96];
    std::snprintf(counts, sizeof counts, " stopped at its bound (%llu folders, %llu entries)",
                  static_cast<unsigned long long>(result.folders), static_cast<unsigned long long>(result.entries));
    return "the walk below " + start + counts + "; what lies beyond was not looked at";
}

bool remove_tree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    Removal removal;
    WalkVisitor visitor;
    visitor.visit = remove_entry;
    visitor.leave = remove_folder;
    visitor.user = &removal;
    WalkBounds bounds;
    // Folders below this depth are not entered or removed, so the rmdir of the folder holding them
    // fails and the result is false.
    bounds.max_depth = kRemoveDepth;
    const WalkResult r = walk_folders(path, WalkLinks::never, 0, visitor, bounds);
    // An unreadable folder is still removed when it is empty; the rmdir below tells.
    if (r.end == WalkEnd::stopped || r.end == WalkEnd::bounded) removal.ok = false;
    // A name that became a link meanwhile is not a folder, and stays.
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) removal.ok = false;
    return removal.ok;
}

}  // namespace platform
