#include "tests/power_cut/record.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/power_cut/record_hooks.h"

namespace {

// Files larger than this are recorded by their size alone (a partition image's holes, say).
constexpr uint64_t kLargestKept = uint64_t{64} << 20;

struct Recorder {
    std::string root;    // canonical, without a trailing '/'
    std::string record;  // the record's folder
    int events = -1;     // record/events, appended to
    int said_fd = -1;
    dev_t device = 0;    // root's file system, for syncfs
    uint64_t count = 0;
    std::set<std::string> stored;  // content ids written to record/content
    // The slow medium: nanoseconds each byte a sync brings to the medium costs, and how far each
    // file (by inode) is on the medium already (from its first byte).
    uint64_t ns_per_byte = 0;
    std::map<uint64_t, uint64_t> on_medium;
};

std::atomic<bool> g_armed{false};
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
Recorder* g_recorder = nullptr;  // under g_mutex

// The recorder's own file work goes straight to the kernel, so none of it is recorded or
// passes through anything that stands in front of the C library.
int raw_open(int dir, const char* name, int flags, mode_t mode = 0) {
    return static_cast<int>(::syscall(SYS_openat, dir, name, flags | O_CLOEXEC, mode));
}
void raw_close(int fd) { ::syscall(SYS_close, fd); }
bool raw_write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const long w = ::syscall(SYS_write, fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2 + 1);
    out += '_';  // an empty text still makes a field
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads the whole of fd (a regular file of at most kLargestKept bytes).
bool read_all(int fd, std::string* out) {
    out->clear();
    char chunk[65536];
    for (;;) {
        const long n = ::syscall(SYS_read, fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(chunk, static_cast<size_t>(n));
    }
}

// The id of a file's bytes, stored in the record once: "f<hash>-<size>", "z<size>" for a file
// too large to keep, "u<size>" when it could not be read.
std::string content_id(Recorder& r, int fd, uint64_t size) {
    if (size > kLargestKept) return "z" + std::to_string(size);
    std::string bytes;
    if (!read_all(fd, &bytes)) return "u" + std::to_string(size);
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char id[48];
    std::snprintf(id, sizeof id, "f%016llx-%zu", static_cast<unsigned long long>(h), bytes.size());
    if (r.stored.insert(id).second) {
        const std::string path = r.record + "/content/" + id;
        const int out = raw_open(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (out >= 0) {
            raw_write_all(out, bytes.data(), bytes.size());
            raw_close(out);
        }
    }
    return id;
}

// One line of the listing for every entry below the folder dir (rel its path below the root).
void list_folder(Recorder& r, int dir, const std::string& rel, std::string* out) {
    const int dup = raw_open(dir, ".", O_RDONLY | O_DIRECTORY);
    if (dup < 0) return;
    DIR* d = ::fdopendir(dup);
    if (!d) {
        raw_close(dup);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::string path = rel.empty() ? name : rel + "/" + name;
        char type = 'o';
        std::string id = "-", link;
        if (S_ISDIR(st.st_mode)) {
            type = 'd';
        } else if (S_ISREG(st.st_mode)) {
            type = 'f';
            const int fd = raw_open(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
            id = fd >= 0 ? content_id(r, fd, static_cast<uint64_t>(st.st_size)) : "u" + std::to_string(st.st_size);
            if (fd >= 0) raw_close(fd);
        } else if (S_ISLNK(st.st_mode)) {
            type = 'l';
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(dir, name.c_str(), target, sizeof target);
            if (n > 0) link.assign(target, static_cast<size_t>(n));
        }
        char head[96];
        std::snprintf(head, sizeof head, "T\t%c\t%llu\t%o\t%llu\t", type, static_cast<unsigned long long>(st.st_ino),
                      static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned long long>(st.st_size));
        *out += head + id + "\t" + hex(path) + "\t" + hex(link) + "\n";
        if (type == 'd') {
            const int sub = raw_open(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub >= 0) {
                list_folder(r, sub, path, out);
                raw_close(sub);
            }
        }
    }
    ::closedir(d);
}

// Appends one event and the root's listing after it. Under g_mutex.
void append_event(Recorder& r, const char* kind, const std::string& text, uint64_t ino, const std::string& id) {
    std::string out;
    char head[64];
    std::snprintf(head, sizeof head, "E\t%llu\t%s\t", static_cast<unsigned long long>(r.count++), kind);
    out += head + hex(text) + "\t" + std::to_string(ino) + "\t" + id + "\n";
    struct stat st;
    const int root = raw_open(AT_FDCWD, r.root.c_str(), O_RDONLY | O_DIRECTORY);
    if (root >= 0 && ::fstat(root, &st) == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "R\t%llu\n", static_cast<unsigned long long>(st.st_ino));
        out += line;
        list_folder(r, root, "", &out);
    }
    if (root >= 0) raw_close(root);
    out += ".\n";
    raw_write_all(r.events, out.data(), out.size());
}

// path with "//", "." and ".." folded away, as far as words alone tell.
std::string lexically_normal(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string fd_path(int fd) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The absolute path that name (below the folder dirfd) names.
std::string absolute(int dirfd, const char* name) {
    if (!name) return std::string();
    if (name[0] == '/') return lexically_normal(name);
    std::string base;
    if (dirfd == AT_FDCWD) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) base = cwd;
    } else {
        base = fd_path(dirfd);
    }
    if (base.empty()) return std::string();
    return lexically_normal(base + "/" + name);
}

bool below_root(const Recorder& r, const std::string& path) {
    return path.size() >= r.root.size() && path.compare(0, r.root.size(), r.root) == 0 &&
           (path.size() == r.root.size() || path[r.root.size()] == '/');
}

// Runs f with the recorder locked when it is armed; errno is kept for the caller.
template <typename F>
void while_armed(F f) {
    if (!g_armed.load(std::memory_order_acquire)) return;
    const int e = errno;
    pthread_mutex_lock(&g_mutex);
    if (g_recorder) f(*g_recorder);
    pthread_mutex_unlock(&g_mutex);
    errno = e;
}

void after_name_call(const char* call, int dir1, const char* name1, int dir2, const char* name2) {
    while_armed([&](Recorder& r) {
        const std::string a = absolute(dir1, name1), b = name2 ? absolute(dir2, name2) : std::string();
        if (!below_root(r, a) && !below_root(r, b)) return;
        append_event(r, "name", std::string(call) + " " + a + (name2 ? " " + b : std::string()), 0, "-");
    });
}

// The slow medium: a sync that brought the file's bytes [from, to) there (those before `from`
// that it held already are not written again) makes the writer wait ns_per_byte for each, and as
// with a real sync no stop ends it before then: the signals that stop a program are held
// meanwhile and act as soon as it returns.
// Charges the slow medium's cost of bytes [from, to) of the file, waiting outside the lock.
void paid_for(uint64_t inode, uint64_t from, uint64_t to) {
    uint64_t ns = 0;
    while_armed([&](Recorder& r) {
        uint64_t& done = r.on_medium[inode];
        if (from == 0 && to < done) done = 0;  // a new file that got a removed one's number
        if (from > done || to <= done) return;
        ns = (to - done) * r.ns_per_byte;
        done = to;
    });
    if (ns == 0) return;
    const int e = errno;
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, sig);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    timespec left{static_cast<time_t>(ns / 1000000000u), static_cast<long>(ns % 1000000000u)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = e;
}

void after_sync(const char* call, int fd) {
    bool cost = false;
    uint64_t inode = 0, size = 0;
    while_armed([&](Recorder& r) {
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) return;
        const std::string path = fd_path(fd);
        if (!below_root(r, path)) return;
        if (S_ISREG(st.st_mode)) {
            cost = true;
            inode = st.st_ino;
            size = static_cast<uint64_t>(st.st_size);
        }
        std::string id = "-";
        if (S_ISREG(st.st_mode)) {
            // Read through a descriptor of its own: the writer's may be write-only, and its
            // position is the writer's.
            char self[64];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
            const int rd = raw_open(AT_FDCWD, self, O_RDONLY | O_NONBLOCK);
            id = rd >= 0 ? content_id(r, rd, static_cast<uint64_t>(st.st_size)) : "u" + std::to_string(st.st_size);
            if (rd >= 0) raw_close(rd);
        }
        append_event(r, "sync", std::string(call) + " " + path, static_cast<uint64_t>(st.st_ino), id);
    });
    // Outside the recorder's lock, which the writer's other threads may need meanwhile.
    if (cost) paid_for(inode, 0, size);
}

// sync_file_range with SYNC_FILE_RANGE_WAIT_AFTER: the file's bytes [from, to) were written back.
// No sync in the sense of the power-cut model (the file's size and the medium's cache are not
// written), but the bytes are out of the system's cache.
void after_range(int fd, uint64_t from, uint64_t to) {
    bool cost = false;
    uint64_t inode = 0;
    while_armed([&](Recorder& r) {
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
        const std::string path = fd_path(fd);
        if (!below_root(r, path)) return;
        cost = true;
        inode = st.st_ino;
        append_event(r, "range",
                     "sync_file_range " + std::to_string(from) + " " + std::to_string(to) + " " + path,
                     static_cast<uint64_t>(st.st_ino), "-");
    });
    if (cost) paid_for(inode, from, to);
}

void after_sync_all(const char* call, int fd) {
    while_armed([&](Recorder& r) {
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != r.device)) return;
        append_event(r, "syncall", call, 0, "-");
    });
}

// Armed from the environment before main, for a program the test starts.
__attribute__((constructor)) void arm_from_environment() {
    const char* root = std::getenv("POWER_CUT_ROOT");
    const char* record = std::getenv("POWER_CUT_RECORD");
    if (root && record) power_cut::record_start(root, record, 1);
    if (const char* cost = std::getenv("POWER_CUT_NS_PER_BYTE")) power_cut::record_slow_medium(std::strtoull(cost, nullptr, 10));
}

}  // namespace

namespace power_cut {

bool record_start(const std::string& root, const std::string& record, int said_fd) {
    record_stop();
    char real[PATH_MAX];
    struct stat st;
    if (!::realpath(root.c_str(), real) || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    ::syscall(SYS_mkdirat, AT_FDCWD, record.c_str(), 0755);
    ::syscall(SYS_mkdirat, AT_FDCWD, (record + "/content").c_str(), 0755);
    const int events = raw_open(AT_FDCWD, (record + "/events").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (events < 0) return false;
    auto* r = new Recorder;
    r->root = real;
    if (r->root.size() > 1 && r->root.back() == '/') r->root.pop_back();
    r->record = record;
    r->events = events;
    r->said_fd = said_fd;
    r->device = st.st_dev;
    pthread_mutex_lock(&g_mutex);
    g_recorder = r;
    append_event(*r, "start", "", 0, "-");
    pthread_mutex_unlock(&g_mutex);
    g_armed.store(true, std::memory_order_release);
    return true;
}

void record_slow_medium(uint64_t ns_per_byte) {
    while_armed([&](Recorder& r) { r.ns_per_byte = ns_per_byte; });
}

void record_mark(const std::string& label) {
    while_armed([&](Recorder& r) { append_event(r, "mark", label, 0, "-"); });
}

void record_stop() {
    g_armed.store(false, std::memory_order_release);
    pthread_mutex_lock(&g_mutex);
    Recorder* r = g_recorder;
    g_recorder = nullptr;
    pthread_mutex_unlock(&g_mutex);
    if (!r) return;
    raw_close(r->events);
    delete r;
}

}  // namespace power_cut

// ---- What stands in front of the C library -------------------------------------------------

extern "C" {

void power_cut_record_said(int fd, const void* bytes, long n) {
    if (n <= 0) return;
    while_armed([&](Recorder& r) {
        if (fd == r.said_fd) append_event(r, "said", std::string(static_cast<const char*>(bytes), n), 0, "-");
    });
}

int power_cut_unlinkat(int dir, const char* name, int flags) {
    const int rc = static_cast<int>(::syscall(SYS_unlinkat, dir, name, flags));
    if (rc == 0) after_name_call((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", dir, name, AT_FDCWD, nullptr);
    return rc;
}

int fsync(int fd) {
    const int rc = static_cast<int>(::syscall(SYS_fsync, fd));
    if (rc == 0) after_sync("fsync", fd);
    return rc;
}

int fdatasync(int fd) {
    const int rc = static_cast<int>(::syscall(SYS_fdatasync, fd));
    if (rc == 0) after_sync("fdatasync", fd);
    return rc;
}

int sync_file_range(int fd, off64_t from, off64_t count, unsigned int flags) {
    const int rc = static_cast<int>(::syscall(SYS_sync_file_range, fd, from, count, flags));
    if (rc == 0 && (flags & SYNC_FILE_RANGE_WAIT_AFTER)) {
        const int e = errno;
        struct stat st;
        // A count of 0 reaches to the file's end.
        const uint64_t to = count != 0 ? static_cast<uint64_t>(from + count)
                            : ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size)
                                                    : static_cast<uint64_t>(from);
        errno = e;
        after_range(fd, static_cast<uint64_t>(from), to);
    }
    return rc;
}

int syncfs(int fd) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_syncfs, fd));
    if (rc == 0) after_sync_all("syncfs", fd);
    return rc;
}

void sync() noexcept {
    ::syscall(SYS_sync);
    after_sync_all("sync", -1);
}

int rename(const char* from, const char* to) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
    if (rc == 0) after_name_call("rename", AT_FDCWD, from, AT_FDCWD, to);
    return rc;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, 0));
    if (rc == 0) after_name_call("rename", from_dir, from, to_dir, to);
    return rc;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
    if (rc == 0) after_name_call("rename", from_dir, from, to_dir, to);
    return rc;
}

int link(const char* from, const char* to) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
    if (rc == 0) after_name_call("link", AT_FDCWD, to, AT_FDCWD, nullptr);
    return rc;
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
    if (rc == 0) after_name_call("link", to_dir, to, AT_FDCWD, nullptr);
    return rc;
}

int symlink(const char* target, const char* name) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_symlinkat, target, AT_FDCWD, name));
    if (rc == 0) after_name_call("symlink", AT_FDCWD, name, AT_FDCWD, nullptr);
    return rc;
}

int symlinkat(const char* target, int dir, const char* name) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_symlinkat, target, dir, name));
    if (rc == 0) after_name_call("symlink", dir, name, AT_FDCWD, nullptr);
    return rc;
}

__attribute__((weak)) int unlink(const char* name) noexcept { return power_cut_unlinkat(AT_FDCWD, name, 0); }

__attribute__((weak)) int unlinkat(int dir, const char* name, int flags) noexcept {
    return power_cut_unlinkat(dir, name, flags);
}

int rmdir(const char* name) noexcept { return power_cut_unlinkat(AT_FDCWD, name, AT_REMOVEDIR); }

int remove(const char* name) noexcept {
    const int rc = power_cut_unlinkat(AT_FDCWD, name, 0);
    if (rc == 0 || errno != EISDIR) return rc;
    return power_cut_unlinkat(AT_FDCWD, name, AT_REMOVEDIR);
}

int mkdir(const char* name, mode_t mode) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_mkdirat, AT_FDCWD, name, mode));
    if (rc == 0) after_name_call("mkdir", AT_FDCWD, name, AT_FDCWD, nullptr);
    return rc;
}

int mkdirat(int dir, const char* name, mode_t mode) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_mkdirat, dir, name, mode));
    if (rc == 0) after_name_call("mkdir", dir, name, AT_FDCWD, nullptr);
    return rc;
}

}  // extern "C"
