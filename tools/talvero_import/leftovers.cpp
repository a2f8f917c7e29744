/*
 * Tells the tool's own files from foreign ones by holding names, sizes and process ids against the
 * manifest. One path descends a folder and stops at the first entry the manifest does not account
 * for; the other lists the manifest's folders below the install root and unlinks temporary copies
 * there. Both share one test for such a copy: a manifest name, the mark, and the id of a process
 * that no longer runs. The removal reads install_root, so that must be set first.
 */
#include "tools/talvero_import/leftovers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "host/platform/files.h"

namespace talvero_import {
namespace {

constexpr char kTemporaryMark[] = ".~import-";

// Whether rel is a folder on the way to a manifest file.
bool is_manifest_folder(const Manifest& m, const std::string& rel) {
    // The slash keeps a folder "med" from matching a file "media/a.bin".
    const std::string prefix = rel + "/";
    for (size_t row = 0; row < m.count; ++row) {
        const char* name = m.rows[row].name;
        if (std::strlen(name) > prefix.size() && equal_ignoring_case(name, prefix.data(), prefix.size())) return true;
    }
    return false;
}

// Whether rel names a temporary copy of a manifest file whose run is gone.
bool is_stale_temporary(const Manifest& m, const std::string& rel) {
    // For "a/b.bin.~import-42" mark is 7: the first 7 characters are looked up in the manifest and
    // 42 is the process id.
    const size_t mark = rel.rfind(kTemporaryMark);
    if (mark == std::string::npos) return false;
    const pid_t pid = pid_after(rel.substr(mark), kTemporaryMark);
    // The pid > 0 test must come first, as kill with 0 would address the caller's own process
    // group.
    return pid > 0 && process_is_gone(pid) && find_manifest_entry(m, rel.data(), mark) >= 0;
}

bool is_own_file(const Manifest& m, const std::string& rel, const struct stat& st, OwnFiles own) {
    if (is_stale_temporary(m, rel)) return true;
    const int row = find_manifest_entry(m, rel.data(), rel.size());
    return row >= 0 && (own == OwnFiles::any_size || m.rows[row].size == kSizeUnknown ||
                        static_cast<uint64_t>(st.st_size) == m.rows[row].size);
}

// Folders are only entered along manifest paths, so the depth is that of the manifest.
bool only_own_below(const Manifest& m, const std::string& folder, const std::string& rel, OwnFiles own,
                    std::string* other) {
    std::vector<std::string> names;
    // At the top rel is empty, so other stays empty; an unlistable subfolder is named.
    if (!platform::dir_list(folder, &names, nullptr)) {
        *other = rel;
        return false;
    }
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name, sub = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        // lstat judges a symbolic link itself, so a link counts as foreign and the descent never
        // follows one.
        const bool known = ::lstat(path.c_str(), &st) == 0;
        // Gone since the listing (another run's swap took it away): nothing is there to keep.
        if (!known && errno == ENOENT) continue;
        if (known && S_ISREG(st.st_mode) && is_own_file(m, sub, st, own)) continue;
        if (!known || !S_ISDIR(st.st_mode) || !is_manifest_folder(m, sub)) {
            *other = sub;
            return false;
        }
        if (!only_own_below(m, path, sub, own, other)) return false;
    }
    return true;
}

}  // namespace

pid_t pid_after(const std::string& name, const std::string& prefix) {
    const size_t digits = name.size() - prefix.size();
    // A name shorter than the prefix wraps digits, but the size test catches it first. Ten digits
    // at most cannot overflow the int64_t sum.
    if (name.size() <= prefix.size() || digits > 10 || name.compare(0, prefix.size(), prefix) != 0) return 0;
    int64_t pid = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    // 2147483648 has ten digits but exceeds the limit, so it gives 0.
    return pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 only probes; a failure such as EPERM means the process exists.
bool process_is_gone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

bool holds_only_own_files(const Manifest& manifest, const std::string& folder, std::string* other, OwnFiles own) {
    other->clear();
    return only_own_below(manifest, folder, "", own, other);
}

void remove_stale_temporaries(ImportState& s) {
    // A set, so a folder shared by several files is listed once.
    std::set<std::string> folders;  // relative, "" the root
    for (size_t row = 0; row < s.manifest->count; ++row) {
        const std::string name = s.manifest->rows[row].name;
        const size_t slash = name.find_last_of('/');
        folders.insert(slash == std::string::npos ? std::string() : name.substr(0, slash));
    }
    for (const std::string& rel : folders) {
        const std::string folder = rel.empty() ? s.install_root : platform::resolve_case(s.install_root, rel);
        std::vector<std::string> names;
        if (!platform::dir_list(folder, &names, nullptr)) continue;
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name;
            if (!is_stale_temporary(*s.manifest, rel.empty() ? name : rel + "/" + name) || !platform::path_is_file(path))
                continue;
            ::unlink(path.c_str());
        }
    }
}

}  // namespace talvero_import
