#include "host/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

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

std::string parent_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void fill_info(const struct stat& st, FileInfo* out) {
    out->is_dir = S_ISDIR(st.st_mode);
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

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(static_cast<uint8_t>(a[i])) != upper_ascii(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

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

}  // namespace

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
    int flags = O_CLOEXEC;
    flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
    case Disposition::create_new: flags |= O_CREAT | O_EXCL; break;
    case Disposition::create_always: flags |= O_CREAT | O_TRUNC; break;
    case Disposition::open_always: flags |= O_CREAT; break;
    case Disposition::truncate_existing: flags |= O_TRUNC; break;
    case Disposition::open_existing: break;
    }
    // Truncating needs write access; the console refuses such an open the same way.
    if ((flags & O_TRUNC) && !write) {
        flags = (flags & ~O_ACCMODE) | O_RDWR;
    }
    if (path_is_dir(path)) return fail(error, kFileErrAccessDenied), -1;
    const int fd = ::open(path.c_str(), flags, read_only ? 0444 : 0666);
    if (fd < 0) return fail(error, file_error_from_errno(errno, path)), -1;
    if (error) *error = kFileErrNone;
    return fd;
}

int dir_open(const std::string& path, uint32_t* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(error, file_error_from_errno(errno, path)), -1;
    return fd;
}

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

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool path_is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_is_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int file_open_regular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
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

bool make_dir(const std::string& path, uint32_t* error) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    if (errno == EEXIST && path_is_dir(path)) return true;
    return fail(error, errno == EEXIST ? kFileErrExists : file_error_from_errno(errno, path));
}

bool make_dirs(const std::string& path) {
    if (path.empty()) return false;
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (!path_is_dir(part) && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return path_is_dir(path);
}

bool delete_file(const std::string& path, uint32_t* error) {
    if (path_is_dir(path)) return fail(error, kFileErrAccessDenied);
    if (::unlink(path.c_str()) != 0) return fail(error, file_error_from_errno(errno, path));
    return true;
}

bool remove_dir(const std::string& path, uint32_t* error) {
    if (::rmdir(path.c_str()) != 0) return fail(error, file_error_from_errno(errno, path));
    return true;
}

bool dir_is_empty(const std::string& path) {
    std::vector<std::string> names;
    return dir_list(path, &names, nullptr) && names.empty();
}

bool rename_path(const std::string& from, const std::string& to, bool replace, uint32_t* error) {
    if (!replace && from != to) {
        // Atomic where the file system supports it: nothing that appears at to meanwhile is lost.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EINVAL && errno != ENOSYS) return fail(error, file_error_from_errno(errno, to));
        if (path_exists(to)) return fail(error, kFileErrExists);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(error, file_error_from_errno(errno, to));
    return true;
}

bool dir_list(const std::string& path, std::vector<std::string>* names, uint32_t* error) {
    names->clear();
    DIR* d = ::opendir(path.c_str());
    if (!d) return fail(error, file_error_from_errno(errno, path));
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names->emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const uint8_t x = upper_ascii(static_cast<uint8_t>(a[i])), y = upper_ascii(static_cast<uint8_t>(b[i]));
            if (x != y) return x < y;
        }
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return true;
}

bool disk_space(const std::string& path, uint64_t* total, uint64_t* available) {
    struct statvfs s;
    if (::statvfs(path.c_str(), &s) != 0) return false;
    *total = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
    *available = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
    return true;
}

bool file_grow_to(const std::string& path, uint64_t size, uint32_t* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(error, file_error_from_errno(errno, path));
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && static_cast<uint64_t>(st.st_size) < size) ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    const int e = errno;
    ::close(fd);
    return ok ? true : fail(error, file_error_from_errno(e, path));
}

bool file_write_at_path(const std::string& path, uint64_t offset, const void* data, size_t n, uint32_t* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return fail(error, file_error_from_errno(errno, path));
    const ssize_t w = ::pwrite(fd, data, n, static_cast<off_t>(offset));
    const int e = errno;
    ::close(fd);
    if (w != static_cast<ssize_t>(n)) return fail(error, w < 0 ? file_error_from_errno(e, path) : kFileErrDiskFull);
    return true;
}

std::string resolve_case(const std::string& base, const std::string& rel) {
    std::string out = base;
    bool folder_known = true;  // out names an existing folder so far
    size_t i = 0;
    while (i <= rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        std::string part = rel.substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        if (folder_known) {
            const std::string exact = out + "/" + part;
            if (!path_exists(exact)) {
                std::vector<std::string> names;
                if (dir_list(out, &names, nullptr)) {
                    for (const std::string& n : names)
                        if (equal_ignoring_case(n, part)) {
                            part = n;
                            break;
                        }
                }
            }
        }
        out += "/";
        out += part;
        folder_known = folder_known && path_is_dir(out);
    }
    return out;
}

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

}  // namespace platform
