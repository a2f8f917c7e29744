#pragma once
// Keeping the bytes of the run's copies that the medium has not yet taken under a bound. The
// system would otherwise hold a whole file (or, for a prepared install, hundreds of megabytes)
// in its cache and write it out only at the sync before the rename: on a slow medium (a USB
// stick, an SD card, a network share) that sync takes many seconds, no signal ends the program
// while it runs, and no progress line comes. With the bound, each wait is for little, a stop ends
// the tool within the bound's time, and a progress line is never further ahead of the medium
// than the bound.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace talvero_import {

// How a copy's bytes are brought to the medium while it is written.
//  ranges    the write-back of each block is started as soon as it is written, and the range
//            a bound behind is waited for (sync_file_range): no flush of the medium's cache,
//            so the bound costs nothing where the system writes a range on request.
//  datasync  an fdatasync every bound: where a range written back is not yet on the medium (a
//            FUSE file system such as ntfs-3g, NFS, SMB, ZFS, ...) or sync_file_range is
//            refused. Each such sync also flushes the medium's cache, hence the larger bound.
enum class SyncWay : uint8_t { ranges, datasync };

constexpr uint64_t kRangesBound = uint64_t{8} << 20;
constexpr uint64_t kDatasyncBound = uint64_t{16} << 20;

// The way for a file open as fd, from the kind of file system it lies on.
SyncWay sync_way_for(int fd);

// A copy of a prepared install that was written and renamed into its stage folder without its
// sync, which the end of the import does.
struct StagedCopy {
    std::string path;
    bool synced = false;  // an fdatasync after its last write already brought it whole to the medium
};

struct WriteBack {
    // The most bytes of all copies together not yet known to be on the medium; 0 for the way's
    // own bound (the tests' build sets a small one).
    uint64_t bound_override = 0;

    // The copy being written.
    int fd = -1;
    SyncWay way = SyncWay::ranges;
    uint64_t settled = 0;  // its bytes from 0 up to here have reached the medium
    uint64_t written = 0;

    // Earlier copies of a prepared install whose last bytes have not been waited for, oldest
    // first: an index into the run's staged copies and the range still to wait for.
    struct Tail {
        size_t staged;
        SyncWay way;
        uint64_t from, to;
    };
    std::deque<Tail> tails;
    uint64_t tail_bytes = 0;

    uint64_t bound() const {
        if (bound_override != 0) return bound_override;
        return way == SyncWay::ranges ? kRangesBound : kDatasyncBound;
    }
    uint64_t unsettled() const { return tail_bytes + (written - settled); }
};

struct ImportState;

// Starts pacing the copy newly made as fd.
void pace_copy(ImportState& s, int fd);
// Before n more bytes are written at the copy's end: waits until the run's unsynced bytes leave
// room for them, the earlier copies' first. False with s.failure naming the file whose sync failed.
bool make_room(ImportState& s, uint64_t n);
// After n bytes were written at the copy's end: starts their write-back. False with s.failure
// when the system reports the medium's failure.
bool start_write_back(ImportState& s, uint64_t n);
// The copy is done with: synced whole before its rename, or failed (its bytes go with it).
void end_pacing(ImportState& s);
// The copy was renamed into its stage unsynced (a prepared install): its unsynced bytes join the
// earlier copies'. staged indexes the run's staged copies.
void leave_unsynced(ImportState& s, size_t staged);
// Whether the current copy is whole on the medium already (an fdatasync after its last write).
bool copy_settled(const ImportState& s);

}  // namespace talvero_import
