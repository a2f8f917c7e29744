#include "tools/talvero_import/write_back.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/platform/files.h"
#include "tools/talvero_import/import_state.h"

namespace talvero_import {
namespace {

// File systems whose pages, once written back, are with a server or a program rather than on
// the medium, so that only an fsync or fdatasync brings them there.
constexpr unsigned long kZfsMagic = 0x2fc12fc1;
constexpr unsigned long kDatasyncKinds[] = {
    FUSE_SUPER_MAGIC,  NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC,  CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC, V9FS_MAGIC,
    CEPH_SUPER_MAGIC,  AFS_SUPER_MAGIC,  AFS_FS_MAGIC,     CODA_SUPER_MAGIC, kZfsMagic,
};

// sync_file_range's answer for a file system or kernel that does not do it: nothing was
// written, and fdatasync does the work instead.
bool range_refused(int e) { return e == ENOSYS || e == EINVAL || e == ESPIPE || e == EOPNOTSUPP; }

// Brings bytes [from, to) of fd to the medium (with datasync, every byte written so far).
// False with errno on a failure of the medium's.
bool settle(int fd, SyncWay* way, uint64_t from, uint64_t to) {
    if (*way == SyncWay::ranges) {
        if (::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0)
            return true;
        if (!range_refused(errno)) return false;
        *way = SyncWay::datasync;
    }
    for (;;) {
        if (::fdatasync(fd) == 0) return true;
        if (errno != EINTR) return errno == EINVAL;  // EINVAL: nothing there to sync
    }
}

// Waits for the oldest earlier copy's last bytes. False with s.failure on a failed sync.
bool settle_oldest_tail(ImportState& s) {
    WriteBack& w = s.write_back;
    WriteBack::Tail tail = w.tails.front();
    StagedCopy& staged = s.staged[tail.staged];
    const int fd = platform::file_open_regular(staged.path);
    const bool ok = fd >= 0 && settle(fd, &tail.way, tail.from, tail.to);
    const int e = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) {
        s.failure = {staged.path, e};
        return false;
    }
    // An fdatasync after the copy's last write leaves nothing for the end of the import to do.
    if (tail.way == SyncWay::datasync) staged.synced = true;
    w.tail_bytes -= tail.to - tail.from;
    w.tails.pop_front();
    return true;
}

}  // namespace

SyncWay sync_way_for(int fd) {
    struct statfs fs;
    // A file system that cannot be told: the way that holds on every one.
    if (::fstatfs(fd, &fs) != 0) return SyncWay::datasync;
    const unsigned long kind = static_cast<unsigned long>(fs.f_type) & 0xffffffffu;
    return std::find(std::begin(kDatasyncKinds), std::end(kDatasyncKinds), kind) != std::end(kDatasyncKinds)
               ? SyncWay::datasync
               : SyncWay::ranges;
}

void pace_copy(ImportState& s, int fd) {
    WriteBack& w = s.write_back;
    w.fd = fd;
    w.way = sync_way_for(fd);
    w.settled = w.written = 0;
}

bool make_room(ImportState& s, uint64_t n) {
    WriteBack& w = s.write_back;
    const uint64_t bound = std::max<uint64_t>(w.bound(), n);
    while (w.unsettled() + n > bound && !w.tails.empty())
        if (!settle_oldest_tail(s)) return false;
    if (w.unsettled() + n <= bound) return true;
    // The copy's own bytes: up to where the next n fit.
    const uint64_t upto = w.written + n - bound;
    if (!settle(w.fd, &w.way, w.settled, upto)) {
        s.failure = {std::string(), errno};
        return false;
    }
    w.settled = w.way == SyncWay::datasync ? w.written : upto;
    return true;
}

bool start_write_back(ImportState& s, uint64_t n) {
    WriteBack& w = s.write_back;
    const uint64_t from = w.written;
    w.written += n;
    if (w.way != SyncWay::ranges) return true;
    if (::sync_file_range(w.fd, static_cast<off_t>(from), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE) == 0) return true;
    if (range_refused(errno)) {
        w.way = SyncWay::datasync;
        return true;
    }
    s.failure = {std::string(), errno};
    return false;
}

void end_pacing(ImportState& s) {
    WriteBack& w = s.write_back;
    w.fd = -1;
    w.settled = w.written = 0;
}

bool copy_settled(const ImportState& s) {
    const WriteBack& w = s.write_back;
    return w.way == SyncWay::datasync && w.settled == w.written;
}

void leave_unsynced(ImportState& s, size_t staged) {
    WriteBack& w = s.write_back;
    if (w.settled < w.written) {
        w.tails.push_back({staged, w.way, w.settled, w.written});
        w.tail_bytes += w.written - w.settled;
    }
    end_pacing(s);
}

}  // namespace talvero_import
