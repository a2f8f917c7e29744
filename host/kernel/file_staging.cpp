#include "host/kernel/file_staging.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "host/kernel/kernel_log.h"
#include "host/kernel/xbox_paths.h"

namespace {

constexpr const char* kTempMarker = ".zuzaze-partial-";

std::mutex g_lock;
std::vector<StagedRewritePtr> g_active;  // rewrites not yet finished
std::atomic<uint32_t> g_serial{0};

// A path names a file being staged when it is its target; a new file, which is not on the disk
// where the translation of a name finds its spelling, is also named in another case, as the
// console's file system names files.
StagedRewritePtr find_locked(const platform::RootedPath& path) {
    const std::string key = path.full();
    for (const StagedRewritePtr& r : g_active)
        if (r->target.full() == key) return r;
    const std::string folder = path.parent().full(), name = path.name();
    for (const StagedRewritePtr& r : g_active)
        if (r->fresh && r->target.parent().full() == folder && platform::same_name_ignoring_case(r->target.name(), name))
            return r;
    return nullptr;
}

// The rewrite is over: its copy has left its name (renamed into place or deleted), so its lock
// may go.
void forget_locked(StagedRewrite& r) {
    r.finished = true;
    platform::file_close(r.lock_fd);
    r.lock_fd = -1;
    g_active.erase(std::remove_if(g_active.begin(), g_active.end(),
                                  [&](const StagedRewritePtr& p) { return p.get() == &r; }),
                   g_active.end());
}

// The copy's own descriptor goes before the copy: the delete needs descriptors of its own, and a
// process at its limit of open files must not keep the copy beside the save for want of the one
// it holds. Nothing takes the copy while it is unlocked: this process holds the registry lock,
// and another leaves alone the copies of a maker that runs. A copy that still cannot go is
// removed by the next rewrite of its file.
void drop_copy(int lock_fd, const platform::RootedPath& temp) {
    platform::file_close(lock_fd);
    uint32_t err = 0;
    if (!platform::delete_file(temp, &err))
        kernel_log(kLogWarn, "FILE", "copy %s stays until the next rewrite of its file: it could not be deleted (err=%u)",
                   temp.full().c_str(), err);
}

void drop_locked(StagedRewrite& r) {
    const int fd = r.lock_fd;
    r.lock_fd = -1;
    forget_locked(r);
    drop_copy(fd, r.temp);
}

// The process id a copy's name gives ("<pid>-<n>" after the marker), 0 when it names none.
pid_t maker_of(const std::string& name, size_t marker_end) {
    pid_t pid = 0;
    size_t i = marker_end;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000; ++i)
        pid = pid * 10 + (name[i] - '0');
    return i < name.size() && name[i] == '-' ? pid : 0;
}

bool process_runs(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Copies left by a run that was killed during a rewrite of this file. A copy whose lock is held
// belongs to a rewrite at work (in this process or another) and stays. So does one whose maker
// still runs: where copies are made under their name, the maker takes the lock a moment after
// the name appears. The lock taken here is kept until the copy is gone, so no other process
// takes the same copy for stale meanwhile.
void remove_stale_copies(const platform::RootedPath& path) {
    const platform::RootedPath folder = path.parent();
    std::vector<std::string> names;
    if (!platform::dir_list(folder, &names, nullptr)) return;
    const std::string prefix = path.name() + kTempMarker;
    for (const std::string& n : names) {
        if (n.compare(0, prefix.size(), prefix) != 0) continue;
        const platform::RootedPath copy = folder.child(n);
        const int fd = platform::file_open(copy, true, false, platform::Disposition::open_existing, false, nullptr);
        if (fd < 0) continue;
        const pid_t maker = maker_of(n, prefix.size());
        platform::FileInfo locked, named;
        // The name still leads to the file locked here, not to one made since under it.
        if (platform::file_lock(fd, false) && (maker == getpid() || !process_runs(maker)) &&
            platform::file_info_fd(fd, &locked, nullptr) && platform::file_info_path(copy, &named, nullptr) &&
            locked.device == named.device && locked.inode == named.inode)
            platform::delete_file(copy, nullptr);
        platform::file_close(fd);
    }
}

// A new copy beside target, locked before any other process can see it, and its name; -1 with
// *error.
int new_locked_copy(const platform::RootedPath& target, platform::RootedPath* name, uint32_t* error) {
    const platform::RootedPath folder = target.parent();
    uint32_t err = 0;
    int fd = platform::file_create_unnamed(folder, &err);
    if (fd < 0 && err != platform::kFileErrNotSupported) {
        if (error) *error = err;
        return -1;
    }
    bool unnamed = fd >= 0;
    if (unnamed && !platform::file_lock(fd, false)) {
        platform::file_close(fd);
        unnamed = false;
    }
    // A name of a dead process of the same id may still stand: the next number is taken then.
    for (int attempt = 0; attempt < 64; ++attempt) {
        *name = folder.child(target.name() + kTempMarker + std::to_string(getpid()) + "-" +
                             std::to_string(g_serial.fetch_add(1)));
        if (unnamed) {
            if (platform::file_link_unnamed(fd, *name, &err)) return fd;
            if (err == platform::kFileErrExists) continue;
            // It cannot be named here: made under its name instead.
            platform::file_close(fd);
            unnamed = false;
        }
        fd = platform::file_open(*name, true, true, platform::Disposition::create_new, false, &err);
        if (fd < 0 && err == platform::kFileErrExists) continue;
        if (fd < 0) break;
        // Another host's clean-up that took the lock first gives it back at once: the maker
        // named in the copy runs.
        if (platform::file_lock(fd, true)) return fd;
        err = platform::kFileErrGeneric;
        platform::file_close(fd);
        platform::delete_file(*name, nullptr);
        break;
    }
    if (error) *error = err ? err : platform::kFileErrExists;
    return -1;
}

// The bytes and times of src, the open file being rewritten, into the copy dst; false with
// *error when it fails. Only the bytes the file holds when the copy starts are copied, so a
// file that keeps growing cannot fill the disk.
bool make_copy(int src, int dst, uint32_t* error) {
    platform::FileInfo fi;
    if (!platform::file_info_fd(src, &fi, error)) return false;
    static thread_local std::vector<uint8_t> buffer(1 << 16);
    for (uint64_t at = 0; at < fi.size;) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), fi.size - at));
        uint32_t got = 0, put = 0;
        const int64_t offset = static_cast<int64_t>(at);
        if (!platform::file_read(src, buffer.data(), want, offset, &got, error)) return false;
        if (got == 0) break;  // it shrank meanwhile
        if (!platform::file_write(dst, buffer.data(), got, offset, &put, error) || put != got) return false;
        at += got;
    }
    platform::file_set_times(dst, fi.last_access, fi.last_write, nullptr);
    return true;
}

// Whether this process has the file open already (a handle the title opened before the
// rewrite): such a handle reads the file in place, so the rewrite must be in place too.
bool open_in_process(const platform::RootedPath& path) {
    platform::FileInfo target;
    if (!platform::file_info_path(path, &target, nullptr)) return false;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        struct stat st;
        const int fd = std::atoi(e->d_name);
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || fd == dirfd(d) || fstat(fd, &st) != 0) continue;
        if (static_cast<uint64_t>(st.st_dev) == target.device && static_cast<uint64_t>(st.st_ino) == target.inode) {
            found = true;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

bool staging_applies(const platform::RootedPath& path) {
    const bool saves = path.root == save_root();
    if (path.rel.empty() || (!saves && path.root != user_data_root())) return false;
    // Partition images in the save root only ever grow; their size is fixed at start-up.
    const std::string& name = path.rel;
    if (saves && name.size() == 14 && name.compare(0, 9, "Partition") == 0 && name[9] >= '0' && name[9] <= '9' &&
        name.compare(10, 4, ".img") == 0)
        return false;
    return !open_in_process(path);
}

int staging_open(const platform::RootedPath& path, bool read, bool write, StagedStart start, bool read_only,
                 StagedRewritePtr* out, uint32_t* error) {
    std::lock_guard<std::mutex> g(g_lock);
    StagedRewritePtr r = find_locked(path);
    if (!r) {
        remove_stale_copies(path);
        // The file as it is; anything but a regular file is refused here, before any copy.
        int src = -1;
        uint32_t err = 0;
        if (start != StagedStart::new_only) {
            src = platform::file_open(path, true, false, platform::Disposition::open_existing, false, &err);
            if (src < 0 && (start == StagedStart::overwrite || err != platform::kFileErrNotFound)) {
                if (error) *error = err;
                return -1;
            }
        }
        if (src < 0) {
            // A new file. A link to nothing at its name is never followed to make what it names.
            bool taken = false;
            if (!platform::file_name_taken(path, &taken, error)) return -1;
            if (taken) {
                if (error) *error = start == StagedStart::new_only ? platform::kFileErrExists
                                                                   : platform::kFileErrAccessDenied;
                return -1;
            }
        }
        r = std::make_shared<StagedRewrite>();
        r->target = path;
        r->fresh = src < 0;
        r->replace = start != StagedStart::new_only;
        r->read_only = r->fresh && read_only;
        r->lock_fd = new_locked_copy(path, &r->temp, error);
        const bool copied = r->lock_fd >= 0 && (src < 0 || make_copy(src, r->lock_fd, error));
        platform::file_close(src);
        if (!copied) {
            if (r->lock_fd >= 0) drop_copy(r->lock_fd, r->temp);
            return -1;
        }
        g_active.push_back(r);
    }
    const int fd = platform::file_open(r->temp, read, write, platform::Disposition::open_existing, false, error);
    if (fd < 0) {
        if (r->users == 0) drop_locked(*r);
        return -1;
    }
    r->users++;
    *out = r;
    return fd;
}

StagedRewritePtr staging_find(const platform::RootedPath& path) {
    std::lock_guard<std::mutex> g(g_lock);
    return find_locked(path);
}

std::vector<std::string> staging_new_names(const platform::RootedPath& folder) {
    std::vector<std::string> names;
    const std::string key = folder.full();
    std::lock_guard<std::mutex> g(g_lock);
    for (const StagedRewritePtr& r : g_active)
        if (r->fresh && r->target.parent().full() == key) names.push_back(r->target.name());
    return names;
}

namespace {

std::atomic<bool (*)(int, uint32_t*)> g_sync_for_tests{nullptr};

bool sync_copy(int fd, uint32_t* error) {
    bool (*sync)(int, uint32_t*) = g_sync_for_tests.load(std::memory_order_acquire);
    return sync ? sync(fd, error) : platform::file_flush(fd, error);
}

// The first failure decides: it is the one the title was told of.
void note_failure_locked(StagedRewrite& r, uint32_t error, const char* cause) {
    if (r.finished || r.failure != 0) return;
    r.failure = error ? error : platform::kFileErrGeneric;
    r.failure_cause = cause;
}

// Puts the copy in place; false with *error and *cause when it cannot be, now or ever (a
// failure noted), and when it was put in place but its folder could not be synced (the rewrite
// is finished then).
bool commit_locked(StagedRewrite& r, uint32_t* error, const char** cause) {
    if (r.finished) return true;
    // Some file systems (network ones among them) tell of a full disk only at the fsync: a copy
    // whose bytes may not all be on the disk is not put in place. The copy's own descriptor
    // was open before any write, so its fsync reports every write-back failure of the copy.
    uint32_t err = 0;
    if (r.failure == 0 && !sync_copy(r.lock_fd, &err)) note_failure_locked(r, err, "the fsync of the new bytes failed");
    if (r.failure == 0 && r.read_only && !platform::file_make_read_only(r.lock_fd, &err))
        note_failure_locked(r, err, "it could not be made read-only");
    if (r.failure != 0) {
        *error = r.failure;
        *cause = r.failure_cause;
        return false;
    }
    if (!platform::rename_path(r.temp, r.target, r.replace, &err)) {
        *error = err;
        *cause = err == platform::kFileErrExists ? "another file took its name meanwhile"
                                                 : "it could not be renamed into place";
        return false;
    }
    forget_locked(r);
    if (sync_names(r.target.parent(), &err)) return true;
    *error = err;
    *cause = "its folder could not be synced";
    return false;
}

// The copy is in place, but a power cut may still take its name: the title is told of the failure.
void log_unsynced_locked(const StagedRewrite& r, uint32_t err) {
    kernel_log(kLogError, "FILE", "%s %s, but its folder could not be synced (err=%u): a power cut may still lose it",
               r.target.full().c_str(), r.fresh ? "was made" : "was rewritten", err);
}

}  // namespace

bool staging_commit(StagedRewrite& rewrite, int fd, uint32_t* error) {
    std::lock_guard<std::mutex> g(g_lock);
    // In place already: the flush is the file's own.
    if (rewrite.finished) return fd < 0 || platform::file_flush(fd, error);
    uint32_t err = 0;
    const char* cause = nullptr;
    if (commit_locked(rewrite, &err, &cause)) return true;
    if (rewrite.finished)
        log_unsynced_locked(rewrite, err);
    else if (rewrite.failure == 0)
        kernel_log(kLogWarn, "FILE", "%s not put in place at a flush: %s (err=%u); the last close tries again",
                   rewrite.target.full().c_str(), cause, err);
    if (error) *error = err;
    return false;
}

void staging_write_failed(StagedRewrite& rewrite, uint32_t error) {
    std::lock_guard<std::mutex> g(g_lock);
    note_failure_locked(rewrite, error, "a write of the new bytes failed");
}

uint32_t staging_failure(StagedRewrite& rewrite) {
    std::lock_guard<std::mutex> g(g_lock);
    return rewrite.finished ? 0 : rewrite.failure;
}

bool staging_abandon(StagedRewrite& rewrite) {
    std::lock_guard<std::mutex> g(g_lock);
    if (rewrite.finished) return false;
    drop_locked(rewrite);
    return true;
}

uint32_t staging_release(StagedRewrite& rewrite) {
    std::lock_guard<std::mutex> g(g_lock);
    if (rewrite.users > 0) rewrite.users--;
    uint32_t err = 0;
    const char* cause = nullptr;
    if (rewrite.users != 0 || commit_locked(rewrite, &err, &cause)) return 0;
    if (rewrite.finished) {
        log_unsynced_locked(rewrite, err);
        return err;
    }
    // Neither the old file nor the new one would be whole in its place: the old one stays, and
    // nothing of the new one is left beside it.
    if (rewrite.fresh)
        kernel_log(kLogError, "FILE", "new save %s given up: %s (err=%u); no save was made",
                   rewrite.target.full().c_str(), cause, err);
    else
        kernel_log(kLogError, "FILE", "rewrite of %s given up: %s (err=%u); the old save is kept",
                   rewrite.target.full().c_str(), cause, err);
    drop_locked(rewrite);
    return err;
}

void staging_withdraw(StagedRewrite& rewrite) {
    std::lock_guard<std::mutex> g(g_lock);
    if (rewrite.users > 0) rewrite.users--;
    if (rewrite.users == 0 && !rewrite.finished) drop_locked(rewrite);
}

void staging_sync_for_tests(bool (*sync)(int fd, uint32_t* error)) {
    g_sync_for_tests.store(sync, std::memory_order_release);
}

namespace {
std::atomic<bool (*)(const platform::RootedPath&, uint32_t*)> g_sync_names_for_tests{nullptr};
}  // namespace

bool sync_names(const platform::RootedPath& folder, uint32_t* error) {
    bool (*sync)(const platform::RootedPath&, uint32_t*) = g_sync_names_for_tests.load(std::memory_order_acquire);
    return sync ? sync(folder, error) : platform::folder_sync(folder, error);
}

bool make_folder_synced(const platform::RootedPath& path, bool* made, uint32_t* error) {
    *made = false;
    if (platform::path_is_dir(path)) return true;
    if (!platform::make_dir(path, error)) return false;
    *made = true;
    return sync_names(path.parent(), error);
}

void sync_names_for_tests(bool (*sync)(const platform::RootedPath& folder, uint32_t* error)) {
    g_sync_names_for_tests.store(sync, std::memory_order_release);
}

bool staged_file_info(const platform::RootedPath& path, platform::FileInfo* out, uint32_t* error) {
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (StagedRewritePtr r = find_locked(path)) return platform::file_info_fd(r->lock_fd, out, error);
    }
    return platform::file_info_path(path, out, error);
}

bool staging_is_temp_name(const std::string& name) { return name.find(kTempMarker) != std::string::npos; }
