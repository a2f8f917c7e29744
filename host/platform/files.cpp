#include "host/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta = 116444736000000000ull;

uint64_t filetime_of(const struct timespec& t) {
    if (t.tv_sec < 0) return kEpochDelta;
    return kEpochDelta + static_cast<uint64_t>(t.tv_sec) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
}

struct timespec timespec_of(uint64_t filetime) {
    struct timespec t{};
    if (filetime == 0) {
        t.tv_nsec = UTIME_OMIT;
        return t;
    }
    const uint64_t u = filetime > kEpochDelta ? filetime - kEpochDelta : 0;
    t.tv_sec = static_cast<time_t>(u / 10000000ull);
    t.tv_nsec = static_cast<long>((u % 10000000ull) * 100);
    return t;
}

}  // namespace

std::string parent_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

void fill_info(const struct stat& st, FileInfo* out) {
    out->is_dir = S_ISDIR(st.st_mode);
    out->is_regular = S_ISREG(st.st_mode);
    out->device = static_cast<uint64_t>(st.st_dev);
    out->inode = static_cast<uint64_t>(st.st_ino);
    out->size = out->is_dir ? 0 : static_cast<uint64_t>(st.st_size);
    // Linux keeps no creation time in struct stat; the last change of the inode is the
    // closest stable stand-in, and never later than the last write.
    out->last_write = filetime_of(st.st_mtim);
    out->last_access = filetime_of(st.st_atim);
    out->change = out->last_write;
    out->creation = std::min(filetime_of(st.st_ctim), out->last_write);
    uint32_t a = out->is_dir ? 0x10u : 0;
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) a |= 0x01u;
    out->attributes = a ? a : 0x80u;
}

bool fail(uint32_t* error, uint32_t value) {
    if (error) *error = value;
    return false;
}

uint8_t upper_ascii(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

bool mask_match(const char* n, const char* m) {
    while (*m) {
        if (*m == '*') {
            while (*m == '*') ++m;
            if (!*m) return true;
            for (const char* p = n; *p; ++p)
                if (mask_match(p, m)) return true;
            return mask_match(n + std::strlen(n), m);
        }
        if (!*n) return false;
        if (*m != '?' && upper_ascii(static_cast<uint8_t>(*m)) != upper_ascii(static_cast<uint8_t>(*n)))
            return false;
        ++m;
        ++n;
    }
    return *n == 0;
}

struct ReadJob {
    int fd;
};

ssize_t read_directly(void* dst, size_t n, FileFillFn fill, void* user) { return fill(dst, n, user); }

std::atomic<FileReadIntoFn> g_read_into{read_directly};

ssize_t read_fill(void* buffer, size_t n, void* user) {
    const int fd = static_cast<ReadJob*>(user)->fd;
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, static_cast<uint8_t*>(buffer) + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return got ? static_cast<ssize_t>(got) : -1;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// ---- Resolving below a root ----------------------------------------------------------------

std::atomic<bool> g_by_components{false};

// Closes a descriptor on every way out, keeping errno.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
        }
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// Without openat2: one component at a time, none of them followed when it is a link.
int open_by_components(int root, const std::string& rel, int flags, mode_t mode) {
    Fd dir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (dir.fd < 0) return -1;
    size_t i = 0;
    for (;;) {
        const size_t slash = rel.find('/', i);
        const std::string part = rel.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (part == "..") return errno = EXDEV, -1;
        if (slash == std::string::npos) {
            const int fd = ::openat(dir.fd, part.empty() ? "." : part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 || !(flags & O_PATH)) return fd;
            // A path-only open of a link gives the link itself.
            struct stat st;
            if (::fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode)) return fd;
            ::close(fd);
            return errno = ELOOP, -1;
        }
        Fd next(::openat(dir.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) {
            // A link where a folder belongs is refused as any link is, not taken for a file.
            struct stat st;
            if (errno == ENOTDIR && ::fstatat(dir.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                errno = ELOOP;
            return -1;
        }
        std::swap(dir.fd, next.fd);
        i = slash + 1;
    }
}

// rel opened below the folder root_fd (flags as openat's): no component, a symbolic link
// included, may lead out of it (EXDEV). -1 with errno.
int open_beneath(int root_fd, const std::string& rel, int flags, mode_t mode = 0) {
    if (!(flags & (O_CREAT | O_TMPFILE))) mode = 0;
    if (!g_by_components.load(std::memory_order_relaxed)) {
        struct open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = mode;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const char* name = rel.empty() ? "." : rel.c_str();
        // EAGAIN: a rename elsewhere raced the lookup; it is safe to look again.
        for (int round = 0; round < 16; ++round) {
            const long fd = ::syscall(SYS_openat2, root_fd, name, &how, sizeof how);
            if (fd >= 0) return static_cast<int>(fd);
            if (errno != EAGAIN && errno != EINTR) break;
        }
        // Kernels before 5.6, and sandboxes that filter the call, lack it.
        if (errno != ENOSYS && errno != EPERM) return -1;
        if (errno == ENOSYS) g_by_components.store(true, std::memory_order_relaxed);
    }
    return open_by_components(root_fd, rel, flags, mode);
}

// Where one operation takes place: a path as it is, or rel below an opened root.
class Place {
public:
    explicit Place(const std::string& path) : path_(path) {}
    explicit Place(const RootedPath& p)
        : path_(p.full()), rel_(p.rel), root_(::open(p.root.empty() ? "." : p.root.c_str(),
                                                     O_PATH | O_DIRECTORY | O_CLOEXEC)),
          rooted_(true) {}

    // The descriptor of the place (flags as open's); -1 with errno.
    int open(int flags, mode_t mode = 0) const {
        if (!rooted_) return ::open(path_.c_str(), flags | O_CLOEXEC, mode);
        if (root_.fd < 0) return -1;
        return open_beneath(root_.fd, rel_, flags, mode);
    }
    // The folder holding the place (opened path-only) and the place's name in it, for the
    // *at calls, which never follow a link in the name itself. -1 for a root.
    int open_folder(std::string* name) const {
        const std::string& p = rooted_ ? rel_ : path_;
        const size_t slash = p.find_last_of('/');
        *name = slash == std::string::npos ? p : p.substr(slash + 1);
        if (!rooted_) {
            const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
            return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (root_.fd < 0) return -1;
        if (rel_.empty()) return errno = EACCES, -1;  // the root itself is not the title's to move
        return open_beneath(root_.fd, slash == std::string::npos ? std::string() : rel_.substr(0, slash),
                            O_PATH | O_DIRECTORY);
    }
    const std::string& path() const { return path_; }
    bool rooted() const { return rooted_; }

private:
    std::string path_;  // the whole path
    std::string rel_;
    Fd root_;
    bool rooted_ = false;
};

// The error number of errno e at a place: a missing name is told apart from a missing folder,
// and a link that leads out of the root, or round in circles, is refused as access is.
uint32_t place_error(int e, const Place& at) {
    if (e == EXDEV || e == ELOOP) return kFileErrAccessDenied;
    if (e != ENOENT || !at.rooted()) return file_error_from_errno(e, at.path());
    std::string name;
    Fd folder(at.open_folder(&name));
    return folder.fd >= 0 ? kFileErrNotFound : kFileErrPathNotFound;
}

bool info_at(const Place& at, FileInfo* out, uint32_t* error) {
    Fd fd(at.open(O_PATH));
    struct stat st;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) return fail(error, place_error(errno, at));
    fill_info(st, out);
    return true;
}

// fd when it is a regular file, else closed (errno EISDIR for a folder, ENXIO otherwise).
int keep_if_regular(int fd) {
    struct stat st;
    int cause;
    if (::fstat(fd, &st) != 0)
        cause = errno;
    else if (S_ISREG(st.st_mode))
        return fd;
    else
        cause = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    ::close(fd);
    errno = cause;
    return -1;
}

// The one open of a file by disposition. Every open is non-blocking until the descriptor is
// known to be a regular file, so a pipe cannot hold it and a device is never handed out.
int open_file_at(const Place& at, bool read, bool write, Disposition disposition, bool read_only, uint32_t* error) {
    int flags = O_NONBLOCK | O_NOCTTY;
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    const bool truncate = disposition == Disposition::create_always || disposition == Disposition::truncate_existing;
    // Truncating needs write access; the console refuses such an open the same way.
    if (truncate && !write) flags = (flags & ~O_ACCMODE) | O_RDWR;
    const mode_t mode = read_only ? 0444 : 0666;
    int fd = -1;
    switch (disposition) {
    case Disposition::create_new: fd = at.open(flags | O_CREAT | O_EXCL, mode); break;
    case Disposition::open_existing:
    case Disposition::truncate_existing: fd = at.open(flags); break;
    case Disposition::create_always:
    case Disposition::open_always:
        // What is there, else a new file. O_CREAT alone would follow a link to nothing and
        // create its target, wherever that is; O_EXCL never follows one.
        for (int round = 0; round < 2; ++round) {
            fd = at.open(flags);
            if (fd >= 0 || errno != ENOENT) break;
            fd = at.open(flags | O_CREAT | O_EXCL, mode);
            if (fd >= 0 || errno != EEXIST) break;
            errno = ELOOP;  // the name is there and leads nowhere (unless it just appeared)
        }
        break;
    }
    if (fd < 0) {
        // A pipe without a reader or a socket, opened for writing.
        if (errno == ENXIO || errno == ENODEV) return fail(error, kFileErrAccessDenied), -1;
        return fail(error, place_error(errno, at)), -1;
    }
    if ((fd = keep_if_regular(fd)) < 0) return fail(error, kFileErrAccessDenied), -1;
    if ((truncate && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(error, file_error_from_errno(e, at.path())), -1;
    }
    if (error) *error = kFileErrNone;
    return fd;
}

int dir_open_at(const Place& at, uint32_t* error) {
    const int fd = at.open(O_RDONLY | O_DIRECTORY);
    if (fd < 0) return fail(error, place_error(errno, at)), -1;
    return fd;
}

bool make_dir_at(const Place& at, uint32_t* error) {
    std::string name;
    Fd folder(at.open_folder(&name));
    if (folder.fd < 0) {
        // A root: there when it is a folder.
        if (at.rooted() && errno == EACCES && name.empty()) {
            FileInfo fi;
            if (info_at(at, &fi, nullptr) && fi.is_dir) return true;
            return fail(error, kFileErrPathNotFound);
        }
        return fail(error, place_error(errno, at));
    }
    if (::mkdirat(folder.fd, name.c_str(), 0777) == 0) return true;
    const int e = errno;
    FileInfo fi;
    if (e == EEXIST && info_at(at, &fi, nullptr) && fi.is_dir) return true;
    return fail(error, e == EEXIST ? kFileErrExists : place_error(e, at));
}

bool unlink_at(const Place& at, bool folder_wanted, uint32_t* error) {
    std::string name;
    Fd folder(at.open_folder(&name));
    if (folder.fd < 0) return fail(error, place_error(errno, at));
    struct stat st;
    if (!folder_wanted && ::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return fail(error, kFileErrAccessDenied);
    if (::unlinkat(folder.fd, name.c_str(), folder_wanted ? AT_REMOVEDIR : 0) != 0)
        return fail(error, place_error(errno, at));
    return true;
}

bool rename_at(const Place& from, const Place& to, bool replace, uint32_t* error) {
    std::string from_name, to_name;
    Fd from_folder(from.open_folder(&from_name));
    if (from_folder.fd < 0) return fail(error, place_error(errno, from));
    Fd to_folder(to.open_folder(&to_name));
    if (to_folder.fd < 0) return fail(error, place_error(errno, to));
    const char* f = from_name.c_str();
    const char* t = to_name.c_str();
    if (!replace && from.path() != to.path()) {
        // Atomic where the file system supports it: nothing that appears at to meanwhile is lost.
        if (::renameat2(from_folder.fd, f, to_folder.fd, t, RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL && errno != ENOSYS) return fail(error, file_error_from_errno(errno, to.path()));
        struct stat st;
        if (::fstatat(to_folder.fd, t, &st, AT_SYMLINK_NOFOLLOW) == 0) return fail(error, kFileErrExists);
    }
    if (::renameat(from_folder.fd, f, to_folder.fd, t) != 0) return fail(error, file_error_from_errno(errno, to.path()));
    return true;
}

bool dir_list_at(const Place& at, std::vector<std::string>* names, uint32_t* error) {
    names->clear();
    const int fd = at.open(O_RDONLY | O_DIRECTORY);
    if (fd < 0) return fail(error, place_error(errno, at));
    DIR* d = ::fdopendir(fd);
    if (!d) {
        const int e = errno;
        ::close(fd);
        return fail(error, file_error_from_errno(e, at.path()));
    }
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names->emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names->begin(), names->end(), dir_name_before);
    return true;
}

}  // namespace

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(static_cast<uint8_t>(a[i])) != upper_ascii(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

bool dir_name_before(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = upper_ascii(static_cast<uint8_t>(a[i])), y = upper_ascii(static_cast<uint8_t>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string RootedPath::full() const {
    if (root.empty()) return rel;
    return rel.empty() ? root : root + "/" + rel;
}

RootedPath RootedPath::child(const std::string& n) const { return {root, rel.empty() ? n : rel + "/" + n}; }

RootedPath RootedPath::parent() const {
    const size_t slash = rel.find_last_of('/');
    return {root, slash == std::string::npos ? std::string() : rel.substr(0, slash)};
}

std::string RootedPath::name() const {
    const size_t slash = rel.find_last_of('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

void resolve_by_components_for_tests(bool on) { g_by_components.store(on); }

void set_file_read_into(FileReadIntoFn fn) { g_read_into.store(fn ? fn : read_directly, std::memory_order_release); }

uint32_t file_error_from_errno(int e, const std::string& path) {
    switch (e) {
    case ENOENT:
        return path_is_dir(parent_of(path)) ? kFileErrNotFound : kFileErrPathNotFound;
    case ENOTDIR:
        return kFileErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return kFileErrAccessDenied;
    case EMFILE:
    case ENFILE:
        return kFileErrTooManyOpen;
    case EEXIST:
        return kFileErrExists;
    case ENOSPC:
    case EDQUOT:  // the user's share of the disk is full
    case EFBIG:   // no room for the file at this size
        return kFileErrDiskFull;
    case ENOTEMPTY:
        return kFileErrDirNotEmpty;
    case ENAMETOOLONG:
        return kFileErrNameTooLong;
    case EBADF:
        return kFileErrInvalidHandle;
    case ETXTBSY:
    case EBUSY:
        return kFileErrSharing;
    default:
        return kFileErrGeneric;
    }
}

int file_open(const std::string& path, bool read, bool write, Disposition disposition, bool read_only,
              uint32_t* error) {
    return open_file_at(Place(path), read, write, disposition, read_only, error);
}

int file_open(const RootedPath& path, bool read, bool write, Disposition disposition, bool read_only,
              uint32_t* error) {
    return open_file_at(Place(path), read, write, disposition, read_only, error);
}

int dir_open(const std::string& path, uint32_t* error) { return dir_open_at(Place(path), error); }
int dir_open(const RootedPath& path, uint32_t* error) { return dir_open_at(Place(path), error); }

void file_close(int fd) {
    if (fd >= 0) ::close(fd);
}

bool file_info_fd(int fd, FileInfo* out, uint32_t* error) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(error, file_error_from_errno(errno, ""));
    fill_info(st, out);
    return true;
}

bool file_info_path(const std::string& path, FileInfo* out, uint32_t* error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return fail(error, file_error_from_errno(errno, path));
    fill_info(st, out);
    return true;
}

bool file_info_path(const RootedPath& path, FileInfo* out, uint32_t* error) { return info_at(Place(path), out, error); }

bool file_read(int fd, void* dst, uint32_t n, int64_t offset, uint32_t* done, uint32_t* error) {
    *done = 0;
    if (offset >= 0 && ::lseek(fd, offset, SEEK_SET) < 0) return fail(error, file_error_from_errno(errno, ""));
    if (n == 0) return true;
    ReadJob job{fd};
    const ssize_t r = g_read_into.load(std::memory_order_acquire)(dst, n, read_fill, &job);
    if (r < 0) return fail(error, file_error_from_errno(errno, ""));
    *done = static_cast<uint32_t>(r);
    return true;
}

bool file_write(int fd, const void* src, uint32_t n, int64_t offset, uint32_t* done, uint32_t* error) {
    *done = 0;
    if (offset >= 0 && ::lseek(fd, offset, SEEK_SET) < 0) return fail(error, file_error_from_errno(errno, ""));
    uint32_t put = 0;
    while (put < n) {
        const ssize_t w = ::write(fd, static_cast<const uint8_t*>(src) + put, n - put);
        if (w < 0) {
            if (errno == EINTR) continue;
            *done = put;
            return fail(error, file_error_from_errno(errno, ""));
        }
        put += static_cast<uint32_t>(w);
    }
    *done = put;
    return true;
}

bool file_position(int fd, int64_t* position) {
    const off_t p = ::lseek(fd, 0, SEEK_CUR);
    if (p < 0) return false;
    *position = p;
    return true;
}

bool file_seek(int fd, int64_t position) { return position >= 0 && ::lseek(fd, position, SEEK_SET) >= 0; }

bool file_set_size(int fd, uint64_t size, uint32_t* error) {
    if (size > static_cast<uint64_t>(INT64_MAX)) return fail(error, kFileErrGeneric);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail(error, file_error_from_errno(errno, ""));
    return true;
}

bool file_set_times(int fd, uint64_t last_access, uint64_t last_write, uint32_t* error) {
    const struct timespec times[2] = {timespec_of(last_access), timespec_of(last_write)};
    if (::futimens(fd, times) != 0) return fail(error, file_error_from_errno(errno, ""));
    return true;
}

bool file_flush(int fd, uint32_t* error) {
    if (::fsync(fd) != 0 && errno != EINVAL) return fail(error, file_error_from_errno(errno, ""));
    return true;
}

namespace {

bool folder_sync_at(const Place& at, uint32_t* error) {
    Fd fd(at.open(O_RDONLY | O_DIRECTORY));
    if (fd.fd < 0) return fail(error, place_error(errno, at));
    // EINVAL: a file system that keeps no folders of its own to sync (nothing to write).
    if (::fsync(fd.fd) != 0 && errno != EINVAL) return fail(error, file_error_from_errno(errno, at.path()));
    return true;
}

}  // namespace

bool folder_sync(const std::string& path, uint32_t* error) { return folder_sync_at(Place(path), error); }
bool folder_sync(const RootedPath& path, uint32_t* error) { return folder_sync_at(Place(path), error); }

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool path_exists(const RootedPath& path) {
    FileInfo fi;
    return file_info_path(path, &fi, nullptr);
}

bool path_is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_is_dir(const RootedPath& path) {
    FileInfo fi;
    return file_info_path(path, &fi, nullptr) && fi.is_dir;
}

bool path_is_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

std::atomic<bool> g_reopen_by_name{false};

// fd when it is the very file seen as `seen`, else closed (errno ENXIO): the name was swapped
// between the look and the open.
int keep_if_same(int fd, const struct stat& seen) {
    if (fd < 0) return -1;
    struct stat st;
    int cause = ENXIO;
    if (::fstat(fd, &st) != 0)
        cause = errno;
    else if (S_ISREG(st.st_mode) && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino)
        return fd;
    ::close(fd);
    errno = cause;
    return -1;
}

}  // namespace

void reopen_by_name_for_tests(bool on) { g_reopen_by_name.store(on); }

int file_open_regular(const std::string& path) {
    // Looked at before it is opened, as a write does: an open alone can start a device or
    // meet a pipe's writer. A path-only descriptor follows the links and opens nothing.
    Fd look(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st;
    if (look.fd < 0 || ::fstat(look.fd, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    // The file looked at is opened for reading through its descriptor's entry in /proc, so no
    // other file can take its place in between. O_NONBLOCK and O_NOCTTY stay as a second guard.
    constexpr int kRead = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = -1;
    if (!g_reopen_by_name.load()) {
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", look.fd);
        fd = ::open(self, kRead);
        if (fd >= 0 || errno != ENOENT) return keep_if_same(fd, st);
    }
    // No /proc (a container or chroot without it): the name is opened again and must still be
    // the regular file looked at. Only a swap in the moment between the two could make that open
    // meet something else, and the open neither waits nor is handed out then.
    return keep_if_same(::open(path.c_str(), kRead), st);
}

namespace {

// A stream over fd, or nullptr with fd closed and errno kept.
std::FILE* stream_of(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    if (!f) {
        const int cause = errno;
        ::close(fd);
        errno = cause;
    }
    return f;
}

}  // namespace

std::FILE* file_fopen_regular(const std::string& path) { return stream_of(file_open_regular(path), "rb"); }

bool file_readable_regular(const std::string& path) {
    const int fd = file_open_regular(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

namespace {

// Appends what fd holds, up to most bytes in all, to *out; false with errno set on a failed read.
bool read_up_to(int fd, std::string* out, size_t most) {
    char chunk[16384];
    while (out->size() < most) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, most - out->size()));
        if (n == 0) break;
        if (n > 0)
            out->append(chunk, static_cast<size_t>(n));
        else if (errno != EINTR)
            return false;
    }
    return true;
}

// Closes fd, keeping errno; result.
bool close_keeping_errno(int fd, bool result) {
    const int cause = errno;
    ::close(fd);
    errno = cause;
    return result;
}

}  // namespace

bool file_read_regular(const std::string& path, std::string* out, size_t limit) {
    out->clear();
    const int fd = file_open_regular(path);
    if (fd < 0) return false;
    return close_keeping_errno(fd, read_up_to(fd, out, limit));
}

bool file_read_regular_whole(const std::string& path, std::string* out, size_t limit, uint64_t* size) {
    out->clear();
    const int fd = file_open_regular(path);
    if (fd < 0) return false;
    const auto too_large = [&](uint64_t n) {
        if (size) *size = n;
        std::string().swap(*out);
        ::close(fd);
        errno = EFBIG;
        return false;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) return close_keeping_errno(fd, false);
    const uint64_t seen = static_cast<uint64_t>(st.st_size);
    if (seen > limit) return too_large(seen);
    out->reserve(static_cast<size_t>(seen));
    // One byte past the limit tells a file that grew from one that ends there.
    if (!read_up_to(fd, out, limit == SIZE_MAX ? limit : limit + 1)) return close_keeping_errno(fd, false);
    if (out->size() > limit) return too_large(std::max<uint64_t>(out->size(), seen));
    ::close(fd);
    return true;
}

int file_create_regular(const std::string& path, bool exclusive, mode_t mode) {
    // What already stands at the name is looked at first, so a device is never even opened (an
    // open alone can start one); the look after the open catches a swap in between.
    struct stat before;
    if (::lstat(path.c_str(), &before) == 0 && (exclusive || !S_ISREG(before.st_mode))) {
        errno = exclusive ? EEXIST : S_ISLNK(before.st_mode) ? ELOOP : S_ISDIR(before.st_mode) ? EISDIR : ENXIO;
        return -1;
    }
    // O_NONBLOCK: a pipe without a reader fails the open (ENXIO) instead of waiting for one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK |
                                            (exclusive ? O_EXCL : 0),
                          mode);
    if (fd < 0) return -1;
    struct stat st;
    int cause;
    if (::fstat(fd, &st) != 0)
        cause = errno;
    else if (!S_ISREG(st.st_mode))
        cause = ENXIO;
    // Emptied only once it is known to be a file: a device is never truncated.
    else if (!exclusive && st.st_size != 0 && ::ftruncate(fd, 0) != 0)
        cause = errno;
    else
        return fd;
    ::close(fd);
    errno = cause;
    return -1;
}

std::FILE* file_fopen_write_regular(const std::string& path) {
    return stream_of(file_create_regular(path, false), "wb");
}

bool file_replace_target(const std::string& path, std::string* target) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        *target = path;  // what stands there (or nothing) is the caller's to judge
        return true;
    }
    // realpath resolves the whole chain, and gives up on one longer than the system allows.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    *target = real;
    std::free(real);
    return true;
}

bool file_name_replaceable(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    return errno == ENOENT;
}

bool make_dir(const std::string& path, uint32_t* error) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno == EEXIST && path_is_dir(path)) return true;
    return fail(error, errno == EEXIST ? kFileErrExists : file_error_from_errno(errno, path));
}

bool make_dir(const RootedPath& path, uint32_t* error) { return make_dir_at(Place(path), error); }

bool make_dirs(const std::string& path) {
    if (path.empty()) return false;
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (!path_is_dir(part) && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return path_is_dir(path);
}

bool delete_file(const std::string& path, uint32_t* error) { return unlink_at(Place(path), false, error); }
bool delete_file(const RootedPath& path, uint32_t* error) { return unlink_at(Place(path), false, error); }
bool remove_dir(const std::string& path, uint32_t* error) { return unlink_at(Place(path), true, error); }
bool remove_dir(const RootedPath& path, uint32_t* error) { return unlink_at(Place(path), true, error); }

namespace {

template <typename Path>
bool lists_nothing(const Path& path) {
    std::vector<std::string> names;
    return dir_list(path, &names, nullptr) && names.empty();
}

}  // namespace

bool dir_is_empty(const std::string& path) { return lists_nothing(path); }
bool dir_is_empty(const RootedPath& path) { return lists_nothing(path); }

bool rename_path(const std::string& from, const std::string& to, bool replace, uint32_t* error) {
    return rename_at(Place(from), Place(to), replace, error);
}

bool rename_path(const RootedPath& from, const RootedPath& to, bool replace, uint32_t* error) {
    return rename_at(Place(from), Place(to), replace, error);
}

namespace {
std::atomic<bool> g_unnamed_off{false};
}  // namespace

void unnamed_files_off_for_tests(bool off) { g_unnamed_off.store(off); }

int file_create_unnamed(const RootedPath& folder, uint32_t* error) {
    if (g_unnamed_off.load(std::memory_order_relaxed)) return fail(error, kFileErrNotSupported), -1;
    const Place at(folder);
    const int fd = at.open(O_TMPFILE | O_RDWR, 0666);
    if (fd >= 0) return fd;
    // EOPNOTSUPP: a file system without unnamed files; EISDIR: a kernel without O_TMPFILE.
    if (errno == EOPNOTSUPP || errno == EISDIR) return fail(error, kFileErrNotSupported), -1;
    if (errno == ENOENT || errno == ENOTDIR) return fail(error, kFileErrPathNotFound), -1;
    return fail(error, place_error(errno, at)), -1;
}

bool file_link_unnamed(int fd, const RootedPath& path, uint32_t* error) {
    const Place at(path);
    std::string name;
    Fd folder(at.open_folder(&name));
    if (folder.fd < 0) return fail(error, place_error(errno, at));
    // The descriptor's own entry in /proc names the file; without /proc only a privileged
    // process may link a descriptor directly.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder.fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST && ::linkat(fd, "", folder.fd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    return fail(error, errno == EEXIST ? kFileErrExists : file_error_from_errno(errno, at.path()));
}

bool file_lock(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool file_name_taken(const RootedPath& path, bool* taken, uint32_t* error) {
    const Place at(path);
    std::string name;
    Fd folder(at.open_folder(&name));
    if (folder.fd < 0) return fail(error, place_error(errno, at));
    struct stat st;
    if (::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        *taken = true;
        return true;
    }
    if (errno != ENOENT) return fail(error, file_error_from_errno(errno, at.path()));
    *taken = false;
    return true;
}

bool file_make_read_only(int fd, uint32_t* error) {
    if (::fchmod(fd, 0444) != 0) return fail(error, file_error_from_errno(errno, ""));
    return true;
}

bool dir_list(const std::string& path, std::vector<std::string>* names, uint32_t* error) {
    return dir_list_at(Place(path), names, error);
}

bool dir_list(const RootedPath& path, std::vector<std::string>* names, uint32_t* error) {
    return dir_list_at(Place(path), names, error);
}

bool disk_space(const std::string& path, uint64_t* total, uint64_t* available) {
    struct statvfs s;
    if (::statvfs(path.c_str(), &s) != 0) return false;
    *total = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
    *available = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
    return true;
}

bool file_grow_to(const RootedPath& path, uint64_t size, uint32_t* error) {
    const int fd = file_open(path, false, true, Disposition::open_always, false, error);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && static_cast<uint64_t>(st.st_size) < size) ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    const int e = errno;
    ::close(fd);
    if (ok) return true;
    fail(error, file_error_from_errno(e, path.full()));
    errno = e;
    return false;
}

bool file_write_at_path(const RootedPath& path, uint64_t offset, const void* data, size_t n, uint32_t* error) {
    const int fd = file_open(path, false, true, Disposition::open_always, false, error);
    if (fd < 0) return false;
    // A short write goes on from where it stopped, so a failure comes with the system's cause.
    size_t done = 0;
    ssize_t w = 0;
    while (done < n && (w = ::pwrite(fd, static_cast<const uint8_t*>(data) + done, n - done,
                                     static_cast<off_t>(offset + done))) > 0)
        done += static_cast<size_t>(w);
    const int e = w < 0 ? errno : ENOSPC;
    ::close(fd);
    if (done == n) return true;
    fail(error, file_error_from_errno(e, path.full()));
    errno = e;
    return false;
}

namespace {

std::string child_of(const std::string& folder, const std::string& name) { return folder + "/" + name; }
RootedPath child_of(const RootedPath& folder, const std::string& name) { return folder.child(name); }

template <typename Path>
Path resolve_case_below(Path out, const std::string& rel) {
    bool folder_known = true;  // out names an existing folder so far
    size_t i = 0;
    while (i <= rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        std::string part = rel.substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        if (folder_known && !path_exists(child_of(out, part))) {
            std::vector<std::string> names;
            if (dir_list(out, &names, nullptr)) {
                for (const std::string& n : names)
                    if (same_name_ignoring_case(n, part)) {
                        part = n;
                        break;
                    }
            }
        }
        out = child_of(out, part);
        folder_known = folder_known && path_is_dir(out);
    }
    return out;
}

}  // namespace

std::string resolve_case(const std::string& base, const std::string& rel) { return resolve_case_below(base, rel); }

RootedPath resolve_case(const RootedPath& base, const std::string& rel) { return resolve_case_below(base, rel); }

bool name_matches_mask(const std::string& name, const std::string& mask) {
    if (mask == "*.*" || mask == "*") return true;
    return mask_match(name.c_str(), mask.c_str());
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    std::string out = cwd;
    if (path.empty() || path == ".") return out;
    if (out.size() > 1) out += "/";
    return out + path;
}

int file_open_regular_for_update(const std::string& path, mode_t mode) {
    // O_NONBLOCK: a pipe without a reader fails the open (ENXIO) instead of waiting for one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, mode);
    return fd < 0 ? -1 : keep_if_regular(fd);
}

}  // namespace platform
