// Linked into the tests' build of talvero_import only: moments that no line of the tool's output
// marks, at which a test needs the program to be killed or its folder to change, and the user's
// limits set before its main. Each is armed by a variable of the tool's environment and does
// nothing otherwise; the calls they stand in front of still go to the system, removals through
// the power-cut recorder (linked into the same build), so that they are recorded too.
//
//   TESTKIT_KILL_AT_UNLINK=<prefix>:<n>  the n-th removal of a file whose folder's path begins
//                                        with prefix kills the program (SIGKILL) before it is
//                                        done: a kill in the middle of a folder's removal.
//   TESTKIT_GONE_AT_LSTAT=<path>         the first look (lstat) at path removes it first, as
//                                        another run's swap would between a listing and the look.
//   TESTKIT_LIMIT=<limit>:<n>            a limit of the user's, set as the program starts, as a
//                                        shell's ulimit sets it before the program runs: nofile
//                                        (open descriptors), fsize (bytes of a file) or as_room
//                                        (bytes of address space beyond what the started
//                                        program already has mapped).
//   TESTKIT_FS_KIND=fuse                 every file system the program asks about (fstatfs) says
//                                        it is a FUSE one, where the copies are brought to the
//                                        medium by fdatasync rather than by ranges written back.
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/power_cut/record_hooks.h"

struct stat;

namespace {

// The path of the folder open as fd, or "" when it cannot be told.
std::string folder_path(int fd) {
    if (fd == AT_FDCWD) {
        char cwd[4096];
        return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
    }
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

void kill_at_unlink(int dirfd, const char* name) {
    static int removals = 0;
    const char* armed = std::getenv("TESTKIT_KILL_AT_UNLINK");
    if (!armed) return;
    const char* colon = std::strrchr(armed, ':');
    if (!colon) return;
    const std::string prefix(armed, colon);
    std::string path = name[0] == '/' ? std::string(name) : folder_path(dirfd) + "/" + name;
    if (path.compare(0, prefix.size(), prefix) != 0) return;
    if (++removals == std::atoi(colon + 1)) ::kill(::getpid(), SIGKILL);
}

// Bytes of address space mapped now (the first field of /proc/self/statm, in pages).
unsigned long long mapped_bytes() {
    unsigned long long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

__attribute__((constructor)) void limit_from_environment() {
    const char* armed = std::getenv("TESTKIT_LIMIT");
    const char* colon = armed ? std::strchr(armed, ':') : nullptr;
    if (!colon) return;
    const std::string name(armed, colon);
    const unsigned long long n = std::strtoull(colon + 1, nullptr, 10);
    rlimit limit{};
    int resource = -1;
    if (name == "nofile") resource = RLIMIT_NOFILE, limit.rlim_cur = n;
    if (name == "fsize") resource = RLIMIT_FSIZE, limit.rlim_cur = n;
    if (name == "as_room") resource = RLIMIT_AS, limit.rlim_cur = mapped_bytes() + n;
    limit.rlim_max = limit.rlim_cur;
    if (resource < 0 || ::setrlimit(resource, &limit) != 0) {
        std::fprintf(stderr, "testkit: TESTKIT_LIMIT=%s cannot be set\n", armed);
        std::_Exit(125);
    }
}

}  // namespace

extern "C" int unlinkat(int dirfd, const char* name, int flags) noexcept {
    if (!(flags & AT_REMOVEDIR)) kill_at_unlink(dirfd, name);
    return power_cut_unlinkat(dirfd, name, flags);
}

extern "C" int unlink(const char* name) noexcept {
    kill_at_unlink(AT_FDCWD, name);
    return power_cut_unlinkat(AT_FDCWD, name, 0);
}

extern "C" int lstat(const char* path, struct stat* st) noexcept {
    static bool done = false;
    const char* gone = std::getenv("TESTKIT_GONE_AT_LSTAT");
    if (gone && !done && std::strcmp(path, gone) == 0) {
        done = true;
        power_cut_unlinkat(AT_FDCWD, path, 0);
    }
    return static_cast<int>(::syscall(SYS_newfstatat, AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW));
}

extern "C" int fstatfs(int fd, struct statfs* fs) noexcept {
    const int rc = static_cast<int>(::syscall(SYS_fstatfs, fd, fs));
    const char* kind = std::getenv("TESTKIT_FS_KIND");
    if (rc == 0 && kind && std::strcmp(kind, "fuse") == 0) fs->f_type = FUSE_SUPER_MAGIC;
    return rc;
}
