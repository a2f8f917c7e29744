#include "host/kernel/file_staging.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <vector>

#include "host/kernel/kernel_log.h"
#include "host/kernel/xbox_paths.h"

namespace {

// Copies are named "<file>.zuzaze-partial-<pid>-<n>" so a listing can leave them out and a
// rewrite can clear the ones a killed run left behind.
constexpr const char* kTempMarker = ".zuzaze-partial-";

std::mutex g_lock;
std::vector<StagedRewritePtr> g_active;  // rewrites not yet finished
std::atomic<uint32_t> g_serial{0};

StagedRewritePtr find_locked(const platform::RootedPath& path) {
    const std::string key = path.full();
    for (const StagedRewritePtr& r : g_active)
        if (r->target.full() == key) return r;
    return nullptr;
}

void forget_locked(StagedRewrite& r) {
    r.finished = true;
    g_active.erase(std::remove_if(g_active.begin(), g_active.end(),
                                  [&](const StagedRewritePtr& p) { return p.get() == &r; }),
                   g_active.end());
}

// Copies left by a run that was killed during a rewrite of this file.
void remove_stale_copies(const platform::RootedPath& path) {
    const platform::RootedPath folder = path.parent();
    std::vector<std::string> names;
    if (!platform::dir_list(folder, &names, nullptr)) return;
    const std::string prefix = path.name() + kTempMarker;
    for (const std::string& n : names)
        if (n.compare(0, prefix.size(), prefix) == 0) platform::delete_file(folder.child(n), nullptr);
}

// The copy of the bytes and times of src, the open file being rewritten; false with *error
// (and no copy left) when it fails. Only the bytes the file holds when the copy starts are
// copied, so a file that keeps growing cannot fill the disk.
bool make_copy(int src, const platform::RootedPath& temp, uint32_t* error) {
    platform::FileInfo fi;
    if (!platform::file_info_fd(src, &fi, error)) return false;
    const int dst = platform::file_open(temp, true, true, platform::Disposition::create_new, false, error);
    if (dst < 0) return false;
    bool ok = true;
    static thread_local std::vector<uint8_t> buffer(1 << 16);
    for (uint64_t at = 0; at < fi.size;) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), fi.size - at));
        uint32_t got = 0, put = 0;
        const int64_t offset = static_cast<int64_t>(at);
        if (!platform::file_read(src, buffer.data(), want, offset, &got, error)) {
            ok = false;
            break;
        }
        if (got == 0) break;  // it shrank meanwhile
        if (!platform::file_write(dst, buffer.data(), got, offset, &put, error) || put != got) {
            ok = false;
            break;
        }
        at += got;
    }
    if (ok) platform::file_set_times(dst, fi.last_access, fi.last_write, nullptr);
    platform::file_close(dst);
    if (!ok) platform::delete_file(temp, nullptr);
    return ok;
}

// The folder's entry for the renamed file reaches the disk.
void sync_folder(const platform::RootedPath& folder) {
    const int fd = platform::dir_open(folder, nullptr);
    if (fd < 0) return;
    platform::file_flush(fd, nullptr);
    platform::file_close(fd);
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

int staging_open(const platform::RootedPath& path, bool read, bool write, bool read_only, StagedRewritePtr* out,
                 uint32_t* error) {
    std::lock_guard<std::mutex> g(g_lock);
    StagedRewritePtr r = find_locked(path);
    if (!r) {
        remove_stale_copies(path);
        // The file as it is, or a new empty one: the overwrite creates it, and its name is there
        // from the open on. Anything but a regular file is refused here, before any copy.
        const int src = platform::file_open(path, true, false, platform::Disposition::open_always, read_only, error);
        if (src < 0) return -1;
        r = std::make_shared<StagedRewrite>();
        r->target = path;
        r->temp = path.parent().child(path.name() + kTempMarker + std::to_string(getpid()) + "-" +
                                      std::to_string(g_serial.fetch_add(1)));
        const bool copied = make_copy(src, r->temp, error);
        platform::file_close(src);
        if (!copied) return -1;
        g_active.push_back(r);
    }
    const int fd = platform::file_open(r->temp, read, write, platform::Disposition::open_existing, false, error);
    if (fd < 0) {
        if (r->users == 0) {
            platform::delete_file(r->temp, nullptr);
            forget_locked(*r);
        }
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

namespace {

std::atomic<bool (*)(int, uint32_t*)> g_sync_for_tests{nullptr};

bool sync_copy(int fd, uint32_t* error) {
    bool (*sync)(int, uint32_t*) = g_sync_for_tests.load(std::memory_order_acquire);
    return sync ? sync(fd, error) : platform::file_flush(fd, error);
}

// The first failure decides: it is the one the title was told of.
void note_failure_locked(StagedRewrite& r, uint32_t error) {
    if (!r.finished && r.failure == 0) r.failure = error ? error : platform::kFileErrGeneric;
}

bool commit_locked(StagedRewrite& r, int fd, uint32_t* error) {
    if (r.finished) return true;
    // Some file systems (network ones among them) tell of a full disk only at the fsync: a copy
    // whose bytes may not all be on the disk is not put in place.
    uint32_t err = 0;
    if (r.failure == 0 && fd >= 0 && !sync_copy(fd, &err)) note_failure_locked(r, err);
    if (r.failure != 0) {
        if (error) *error = r.failure;
        return false;
    }
    if (!platform::rename_path(r.temp, r.target, true, &err)) {
        kernel_log(kLogWarn, "FILE", "rewrite of %s not put in place: err=%u (kept as %s)", r.target.full().c_str(),
                   err, r.temp.full().c_str());
        if (error) *error = err;
        return false;
    }
    sync_folder(r.target.parent());
    forget_locked(r);
    return true;
}

}  // namespace

bool staging_commit(StagedRewrite& rewrite, int fd, uint32_t* error) {
    std::lock_guard<std::mutex> g(g_lock);
    // In place already: the flush is the file's own.
    if (rewrite.finished) return fd < 0 || platform::file_flush(fd, error);
    return commit_locked(rewrite, fd, error);
}

void staging_write_failed(StagedRewrite& rewrite, uint32_t error) {
    std::lock_guard<std::mutex> g(g_lock);
    note_failure_locked(rewrite, error);
}

void staging_abandon(StagedRewrite& rewrite) {
    std::lock_guard<std::mutex> g(g_lock);
    if (rewrite.finished) return;
    platform::delete_file(rewrite.temp, nullptr);
    forget_locked(rewrite);
}

void staging_release(StagedRewrite& rewrite, int fd) {
    std::lock_guard<std::mutex> g(g_lock);
    if (rewrite.users > 0) rewrite.users--;
    if (rewrite.users != 0 || commit_locked(rewrite, fd, nullptr) || rewrite.failure == 0) return;
    // Neither the old file nor the new one would be whole in its place: the old one stays.
    kernel_log(kLogWarn, "FILE", "rewrite of %s given up: a write or flush of the new bytes failed (err=%u); the old "
               "file is kept",
               rewrite.target.full().c_str(), rewrite.failure);
    platform::delete_file(rewrite.temp, nullptr);
    forget_locked(rewrite);
}

void staging_sync_for_tests(bool (*sync)(int fd, uint32_t* error)) {
    g_sync_for_tests.store(sync, std::memory_order_release);
}

bool staged_file_info(const platform::RootedPath& path, platform::FileInfo* out, uint32_t* error) {
    platform::RootedPath at = path;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (StagedRewritePtr r = find_locked(path)) at = r->temp;
    }
    return platform::file_info_path(at, out, error);
}

bool staging_is_temp_name(const std::string& name) { return name.find(kTempMarker) != std::string::npos; }
