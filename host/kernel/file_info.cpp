/*
 * Carries out the title's file queries and changes as host file operations. The entry points that
 * take guest addresses check the guest buffer, turn the handle into a file object and report the
 * outcome in the guest's status block where the call has one. The query and set workers behind
 * them access guest records directly, so they rely on that check having been made. A directory
 * search keeps its name list and cursor in the file object between calls, under a lock. Files
 * being rewritten have a staged copy, which listings, renames, deletes and flushes must take into
 * account. Renames and deletes report success only after the affected folders are synced.
 */
#include "host/kernel/file_info.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/kernel/file_io.h"
#include "host/kernel/file_text.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/missing_files.h"
#include "host/kernel/rtl_guest.h"
#include "host/platform/files.h"
#include "host/platform/log.h"

namespace {

// Holds the number the title last set, so that it can be read back; no cache is sized from it
// here.
std::atomic<uint32_t> g_cache_size{16};

// Size of the rename record: a replace flag at 0, a root handle at 4, a name length at 8 and the
// name's address at 12, each within a four-byte slot.
constexpr uint32_t kRenameRecordMin = 16;
constexpr uint32_t kRenameNameMax = 1024;

// Rounds up to whole 4096-byte blocks: 0 stays 0, 1 becomes 4096, 4096 stays and 4097 becomes
// 8192.
uint64_t allocation_of(uint64_t size) { return (size + 4095) & ~uint64_t{4095}; }

// The four times, the sizes and the attributes of FILE_NETWORK_OPEN_INFORMATION (the layout
// the directory record shares from its time fields on).
void put_times(GuestVa at, const platform::FileInfo& fi) {
    // The four times take 32 bytes, so a caller's next field starts at its own offset plus 32. The
    // directory record passes offset 8 and continues at 40.
    store64(at, fi.creation);
    store64(at + 8, fi.last_access);
    store64(at + 16, fi.last_write);
    store64(at + 24, fi.change);
}

// Sets both status fields and hands the status back, so that a worker can report and return in one
// statement.
NTSTATUS done(HostIoStatus* io, NTSTATUS status, uint32_t information) {
    io->status = status;
    io->information = information;
    return status;
}

// Reads a counted string: a 16-bit length at 0 and the address of the characters at 4. The flag
// separates "no mask", which lists everything, from a mask that was supplied but is empty. An
// unreadable descriptor or buffer counts as no mask.
std::string mask_text(GuestVa file_name, bool* given) {
    *given = false;
    if (!file_name || !guest_range_valid(file_name, 8)) return {};
    const uint16_t length = load16(file_name);
    const GuestVa buffer = load32(file_name + 4);
    if (!buffer || !guest_range_valid(buffer, length)) return {};
    *given = true;
    // The length decides where the text ends, as a counted guest string need not have a
    // terminator.
    return std::string(reinterpret_cast<const char*>(guest_ptr(buffer)), length);
}

}  // namespace

// Returns one entry per call. The first call, or a restart, builds a sorted and filtered list of
// names, and later calls walk through it. The mask is read only while building, so a different
// mask on a later call has no effect without a restart.
NTSTATUS nt_query_directory_host(FileObject* dir, HostIoStatus* io, GuestVa buffer, uint32_t length,
                                 uint32_t info_class, const std::string* mask, bool restart) {
    if (!io || !buffer) return kStatusInvalidParameter;
    io->information = 0;
    if (!dir) return done(io, kStatusInvalidHandle, 0);
    if (info_class != 1) return done(io, kStatusInvalidInfoClass, 0);
    if (length < kDirectoryInfoFixed) return done(io, kStatusInfoLengthMismatch, 0);

    // Held for the whole call, so two threads sharing the object cannot rebuild the list under
    // each other or be given the same entry.
    std::lock_guard<std::mutex> g(dir->enum_lock);
    if (restart || !dir->enum_started) {
        const platform::RootedPath path = dir->rooted_path();
        std::vector<std::string> names;
        // A folder that cannot be listed is treated as empty; only names of new staged files can
        // then appear.
        if (!platform::dir_list(path, &names, nullptr)) names.clear();
        // New files being made here are the title's already, though not on the disk yet.
        for (std::string& n : staging_new_names(path)) names.push_back(std::move(n));
        // Sorting has to precede unique, which drops only neighbouring duplicates. A name found
        // both on the disk and among the staged files is then listed once.
        std::sort(names.begin(), names.end(), platform::dir_name_before);
        names.erase(std::unique(names.begin(), names.end()), names.end());
        // The title's mask is converted to UTF-8 because it is matched against host names.
        const std::string pattern = mask ? ansi_to_utf8(*mask) : std::string("*");
        dir->enum_names.clear();
        for (std::string& n : names)
            if (!staging_is_temp_name(n) && platform::name_matches_mask(n, pattern)) dir->enum_names.push_back(std::move(n));
        dir->enum_next = 0;
        dir->enum_started = true;
    }
    while (dir->enum_next < dir->enum_names.size()) {
        // The cursor moves on before the entry is looked up, so a name that has vanished is not
        // tried again by the next call.
        const std::string name = dir->enum_names[dir->enum_next++];
        platform::FileInfo fi;
        // An entry removed since the listing was taken is skipped.
        if (!staged_file_info(dir->rooted_path().child(name), &fi, nullptr)) continue;
        std::string ansi = utf8_to_ansi(name);
        // Names are cut to 259 bytes, counted after the conversion to ANSI, where a character may
        // take fewer bytes than in UTF-8.
        if (ansi.size() > 259) ansi.resize(259);
        const uint32_t n = static_cast<uint32_t>(ansi.size());
        // Clears the whole buffer so that fields not set below, and any space after the name, read
        // as zero. The next-entry offset also stays zero, since one call yields one record.
        std::memset(guest_ptr(buffer), 0, length);
        store32(buffer, 0);
        store32(buffer + 4, 0);
        put_times(buffer + 8, fi);
        store64(buffer + 40, fi.size);
        store64(buffer + 48, allocation_of(fi.size));
        store32(buffer + 56, fi.attributes);
        // This is a byte count without a terminator; a reader must use it to find the end of the
        // name.
        store32(buffer + 60, n);
        if (length >= kDirectoryInfoFixed + n) guest_write(buffer + kDirectoryInfoFixed, ansi.data(), n);
        return done(io, kStatusSuccess, kDirectoryInfoFixed + n);
    }
    // The end: the next call without a restart starts a new search.
    dir->enum_started = false;
    dir->enum_names.clear();
    // A search that matches nothing gets this same status on its first call.
    return done(io, kStatusNoMoreFiles, 0);
}

NTSTATUS nt_query_information_host(FileObject* file, HostIoStatus* io, GuestVa buffer, uint32_t length,
                                   uint32_t info_class) {
    if (!io || !buffer) return kStatusInvalidParameter;
    if (!file) return done(io, kStatusInvalidHandle, 0);
    uint32_t size = 0;
    // Picks the record size first, so that one length test covers the writes of each class below.
    // An unknown class stops here, before the file is touched.
    switch (info_class) {
    case 4: size = kBasicInfoSize; break;
    case 5: size = kStandardInfoSize; break;
    case 14: size = kPositionInfoSize; break;
    case 34: size = kNetworkOpenInfoSize; break;
    default:
        kernel_log(kLogWarn, "FILE", "NtQueryInformationFile: unhandled class %d", static_cast<int>(info_class));
        return done(io, kStatusNotImplemented, 0);
    }
    // The records are written whole or not at all.
    if (length < size) return done(io, kStatusInfoLengthMismatch, 0);
    // The position needs only the descriptor, so it is answered before the pending truncation and
    // the file lookup that the other classes need.
    if (info_class == 14) {
        int64_t position = 0;
        if (!platform::file_position(file->fd, &position)) return done(io, kStatusUnsuccessful, 0);
        store64(buffer, static_cast<uint64_t>(position));
        return done(io, kStatusSuccess, size);
    }
    // A truncation still waiting is applied first, or the size read next would be the old one.
    apply_pending_truncation(*file);
    platform::FileInfo fi;
    if (!platform::file_info_fd(file->fd, &fi, nullptr)) return done(io, kStatusUnsuccessful, 0);
    switch (info_class) {
    case 4:
        put_times(buffer, fi);
        store32(buffer + 32, fi.attributes);
        store32(buffer + 36, 0);
        break;
    // This record has the allocation before the size and no times. The link count is a constant 1,
    // and the delete byte reflects the mark that class 13 sets.
    case 5:
        store64(buffer, allocation_of(fi.size));
        store64(buffer + 8, fi.size);
        store32(buffer + 16, 1);
        store8(buffer + 20, file->delete_on_close.load() ? 1 : 0);
        store8(buffer + 21, fi.is_dir ? 1 : 0);
        store16(buffer + 22, 0);
        break;
    // Only class 34 can get here: 14 has returned already and unknown classes were refused by the
    // first switch.
    default:
        put_times(buffer, fi);
        store64(buffer + 32, allocation_of(fi.size));
        store64(buffer + 40, fi.size);
        store32(buffer + 48, fi.attributes);
        store32(buffer + 52, 0);
        break;
    }
    return done(io, kStatusSuccess, size);
}

NTSTATUS nt_set_information_host(FileObject* file, HostIoStatus* io, GuestVa buffer, uint32_t length,
                                 uint32_t info_class) {
    if (!io || !buffer) return kStatusInvalidParameter;
    if (!file) return done(io, kStatusInvalidHandle, 0);
    // Smallest length accepted for each class. Class 4 needs 36 bytes, which reach through the
    // attributes at offset 32 but leave out the padding word after them.
    static constexpr struct {
        uint32_t info_class, size;
    } kSizes[] = {{4, 36}, {13, 1}, {14, 8}, {19, 8}, {20, 8}};
    bool known = false;
    for (const auto& s : kSizes) {
        if (s.info_class != info_class) continue;
        known = true;
        if (length < s.size) return done(io, kStatusInfoLengthMismatch, 0);
    }
    if (!known) {
        LOG_INFO(kernel, "[FILE] NtSetInformationFile: unhandled class %d", static_cast<int>(info_class));
        return done(io, kStatusNotImplemented, 0);
    }
    uint32_t err = 0;
    switch (info_class) {
    // Only the last access time at offset 8 and the last write time at 16 are taken from the
    // record.
    case 4:
        // The host keeps no settable creation time; attributes are not applied.
        if (!platform::file_set_times(file->fd, load64(buffer + 8), load64(buffer + 16), &err)) {
            kernel_log(kLogWarn, "FILE", "set file time failed: err=%u", err);
            return done(io, status_from_file_error(err), 0);
        }
        break;
    // Only sets or clears the mark; nothing is removed here. A folder with entries is refused
    // before the store, so its earlier mark stays as it was, and a zero byte withdraws a delete
    // asked for before.
    case 13: {
        const bool del = load8(buffer) != 0;
        const platform::RootedPath path = file->rooted_path();
        if (del) {
            kernel_log(kLogInfo, "FILE", "delete %s", path.full().c_str());
            if (file->directory && !platform::dir_is_empty(path)) {
                kernel_log(kLogWarn, "FILE", "SetFileDispositionInfo failed: err=%u", platform::kFileErrDirNotEmpty);
                return done(io, kStatusDirectoryNotEmpty, 0);
            }
        }
        file->delete_on_close.store(del);
        break;
    }
    // The offset is absolute, counted from the start of the file.
    case 14: {
        const int64_t offset = static_cast<int64_t>(load64(buffer));
        if (!platform::file_seek(file->fd, offset)) {
            kernel_log(kLogWarn, "FILE", "SetFilePosition failed: offset=%lld err=%u", static_cast<long long>(offset),
                       platform::kFileErrGeneric);
            return done(io, kStatusUnsuccessful, 0);
        }
        break;
    }
    case 19:
    case 20: {
        if (!(file->access & kWriteAccessBits)) return done(io, kStatusAccessDenied, 0);
        const uint64_t size = load64(buffer);
        int64_t position = 0;
        // The position is noted before any resizing, because each path below seeks back to it or
        // to a place derived from it.
        platform::file_position(file->fd, &position);
        platform::FileInfo fi;
        // Class 19 sets the allocation. For a 10000-byte file, 8192 cuts it to 8192 bytes, while
        // 12288 leaves it at 10000.
        if (info_class == 19) {
            apply_pending_truncation(*file);
            // An allocation below the end of the file cuts it there; a larger one only reserves.
            if (!platform::file_info_fd(file->fd, &fi, &err)) return done(io, status_from_file_error(err), 0);
            if (size < fi.size && !platform::file_set_size(file->fd, size, &err))
                return done(io, status_from_file_error(err), 0);
            platform::file_seek(file->fd, position);
            break;
        }
        // Class 20 sets the exact size, which may also grow the file. A truncation still waiting
        // is dropped first, as the size given here replaces it.
        truncation_unregister(*file);
        if (!platform::file_set_size(file->fd, size, &err)) {
            kernel_log(kLogWarn, "FILE", "SetEndOfFile failed: size=%lld err=%u access=0x%08X %s",
                       static_cast<long long>(size), err, file->access, file->host_path().c_str());
            // A failed resize still puts the position back where the title had it.
            platform::file_seek(file->fd, position);
            return done(io, err == platform::kFileErrAccessDenied ? kStatusAccessDenied : kStatusUnsuccessful, 0);
        }
        // As on the console the position ends at the new end when that is before it.
        platform::file_seek(file->fd, size >= static_cast<uint64_t>(position) ? position : static_cast<int64_t>(size));
        // With the position at 500, a new size of 200 leaves it at 200, while a new size of 800
        // leaves it at 500.
        break;
    }
    }
    return done(io, kStatusSuccess, 0);
}

// The order matters: resolve the target, sync the data, rename, update the object's path, then
// sync the folders. The steps before the rename can fail without changing either name.
NTSTATUS rename_file_host(FileObject* file, const HostObjectAttributes& target, bool replace) {
    if (!target.name || !target.name[0]) return kStatusInvalidParameter;
    if (!file) return kStatusInvalidHandle;
    const platform::RootedPath current = file->rooted_path();
    if (current.full().empty() || current.full().size() > kHostPathMax) return kStatusInvalidHandle;
    // A drive's root folder is not the title's to move.
    if (current.rel.empty()) return kStatusAccessDenied;
    platform::RootedPath to;
    // A root, a backslash or a colon marks a console path, which is resolved as a whole. A bare
    // name stays in the file's present folder, so renaming a.sav to b.sav there needs no path from
    // the title.
    const bool console = target.root_given || std::strchr(target.name, '\\') || std::strchr(target.name, ':');
    if (console) {
        const PathResult r = host_path_from_attributes(target, &to);
        if (r != PathResult::ok) return status_from_path_result(r);
    } else {
        const PathResult r = join_host_relative(current.parent(), target.name, target.length, &to);
        if (r != PathResult::ok) return kStatusObjectNameInvalid;
    }
    uint32_t err = 0;
    // The bytes reach the disk before the name does, so a power cut never leaves the name over
    // a save whose bytes it took: a file being rewritten is put in place first (its copy
    // synced), any other file is synced.
    const bool synced = file->staged ? staging_commit(*file->staged, file->fd, &err)
                                     : file->directory || platform::file_flush(file->fd, &err);
    // Nothing has been renamed yet, so the file keeps its old name when its bytes cannot be
    // synced.
    if (!synced) return status_from_file_error(err);
    // Without replace, an existing target makes this fail and the title is told of a name
    // collision.
    if (!platform::rename_path(current, to, replace, &err)) {
        return err == platform::kFileErrExists     ? kStatusObjectNameCollision
               : err == platform::kFileErrAccessDenied ? kStatusAccessDenied
                                                       : kStatusUnsuccessful;
    }
    {
        // The path is replaced only after the rename succeeded, and under its lock because
        // assigning it is not atomic. Later operations on this open file start from the new name.
        std::lock_guard<std::mutex> g(file->path_lock);
        file->path = to;
    }
    LOG_INFO(kernel, "[FILE] rename %s -> %s", current.full().c_str(), to.full().c_str());
    // The new name, and the old one's removal, last once both folders are synced.
    const bool other_folder = current.parent().full() != to.parent().full();
    // The target folder is synced first, so the new name is on the disk before the old one's
    // removal. Within one folder a single sync covers both. A failure here is returned although
    // the rename stands and the object already carries the new path.
    if (!sync_names(to.parent(), &err) || (other_folder && !sync_names(current.parent(), &err))) {
        kernel_log(kLogError, "FILE", "rename %s -> %s made, but a folder could not be synced (err=%u): a power cut may undo it",
                   current.full().c_str(), to.full().c_str(), err);
        return status_from_file_error(err);
    }
    return kStatusSuccess;
}

// A new file that exists only as a staged copy is dropped without touching the disk. If it cannot
// be abandoned, the ordinary delete below is tried.
NTSTATUS delete_file_host(const HostObjectAttributes& attrs) {
    platform::RootedPath path;
    const PathResult r = host_path_from_attributes(attrs, &path);
    if (r != PathResult::ok) return status_from_path_result(r);
    kernel_log(kLogInfo, "FILE", "delete %s", path.full().c_str());
    // A new file that is not on the disk yet is its copy alone.
    if (StagedRewritePtr rewrite = staging_find(path); rewrite && rewrite->fresh && staging_abandon(*rewrite))
        return kStatusSuccess;
    uint32_t err = 0;
    const bool ok = platform::path_is_dir(path) ? platform::remove_dir(path, &err) : platform::delete_file(path, &err);
    if (!ok) return status_from_file_error(err);
    // Looks for a staged copy again after the delete and drops it, so that a later commit cannot
    // bring the name back. This waits for success, since a failed delete must leave the rewrite
    // intact.
    if (StagedRewritePtr rewrite = staging_find(path)) staging_abandon(*rewrite);
    // The title is told once the name is gone from the disk, not only from the cache.
    if (!sync_names(path.parent(), &err)) {
        kernel_log(kLogError, "FILE", "delete of %s made, but its folder could not be synced (err=%u): a power cut may undo it",
                   path.full().c_str(), err);
        // The error is returned although the name has already been removed from the folder.
        return status_from_file_error(err);
    }
    return kStatusSuccess;
}

// Runs the search to its end before returning, even for an asynchronous handle, then signals
// completion through the event or APC the title supplied.
NTSTATUS nt_query_directory_file(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                                 GuestVa io_status_block, GuestVa file_information, uint32_t length,
                                 uint32_t info_class, GuestVa file_name, uint32_t restart_scan) {
    // An unknown handle gives a null object, which the worker turns into an invalid-handle status.
    const FileObjectPtr dir = file_object_for(file_handle);
    if (file_information && !guest_buffer_check(file_information, length, "NtQueryDirectoryFile")) {
        write_io_status(io_status_block, kStatusAccessViolation, 0);
        return kStatusAccessViolation;
    }
    bool mask_given = false;
    const std::string mask = mask_text(file_name, &mask_given);
    const bool async = file_event_for(file_handle) != nullptr;
    // Reset before the work starts, so that a waiter is not released by the signal of an earlier
    // operation.
    if (async) platform::event_reset(file_event_for(file_handle).get());
    HostIoStatus io;
    // The restart flag is a one-byte boolean in a 32-bit argument. Masking ignores the upper bits,
    // so 0xFFFFFF00 counts as false.
    NTSTATUS st = nt_query_directory_host(dir.get(), &io, file_information, length, info_class,
                                          mask_given ? &mask : nullptr, (restart_scan & 0xFF) != 0);
    // The status block is filled before io_complete, because a thread woken by the completion may
    // read it at once.
    write_io_status(io_status_block, io.status, io.information);
    LOG_INFO(kernel, "[DIR] QueryDirectory ev=%08X apc=%08X class=%u len=%u st=0x%08X info=%u async=%d", event,
                 apc_routine, info_class, length, st, io.information, async ? 1 : 0);
    io_complete(file_handle, event, apc_routine, apc_context, io_status_block);
    // Only the return value becomes pending; the real outcome is already in the status block and
    // in the log line above.
    if (async_io_answers_pending() && async) st = kStatusPending;
    return st;
}

NTSTATUS nt_query_full_attributes_file(GuestVa object_attributes, GuestVa file_information) {
    const HostObjectAttributes attrs = object_attributes_to_host(object_attributes);
    if (!attrs.name) return kStatusObjectPathNotFound;
    NTSTATUS st = kStatusSuccess;
    platform::RootedPath path;
    platform::FileInfo fi;
    uint32_t err = 0;
    PathResult r = PathResult::ok;
    // Each test runs only when the ones before it passed. Failures fall through to the record at
    // the end, except an unmapped output buffer, which returns at once since it says nothing about
    // the file.
    if (!file_information) {
        st = kStatusInvalidParameter;
    } else if (!guest_buffer_check(file_information, 52, "NtQueryFullAttributesFile")) {
        return kStatusAccessViolation;
    } else if ((r = host_path_from_attributes(attrs, &path)) != PathResult::ok) {
        st = status_from_path_result(r);
    } else if (!staged_file_info(path, &fi, &err)) {
        st = (err == platform::kFileErrNotFound || err == platform::kFileErrPathNotFound) ? kStatusObjectNameNotFound
                                                                                          : kStatusUnsuccessful;
    } else {
        put_times(file_information, fi);
        store64(file_information + 32, allocation_of(fi.size));
        store64(file_information + 40, fi.size);
        // The attributes end at byte 52, the length checked above. The padding word that class 34
        // clears is left alone here.
        store32(file_information + 48, fi.attributes);
    }
    // Notes which name the title asked for and why it failed, including failures other than a
    // missing file.
    if (st != kStatusSuccess) missing_file_record(attrs.name, st, 0, kFileOpen, 0, true);
    return st;
}

// The buffer is checked before the handle is looked up, so a call with both wrong reports the
// access violation.
NTSTATUS nt_query_information_file(uint32_t file_handle, GuestVa io_status_block, GuestVa file_information,
                                   uint32_t length, uint32_t info_class) {
    if (!guest_buffer_check(file_information, length, "NtQueryInformationFile")) {
        write_io_status(io_status_block, kStatusAccessViolation, 0);
        return kStatusAccessViolation;
    }
    const FileObjectPtr file = file_object_for(file_handle);
    HostIoStatus io;
    const NTSTATUS st = nt_query_information_host(file.get(), &io, file_information, length, info_class);
    write_io_status(io_status_block, io.status, io.information);
    return st;
}

NTSTATUS nt_query_volume_information_file(uint32_t, GuestVa io_status_block, GuestVa fs_information,
                                          uint32_t length, uint32_t info_class) {
    if (!guest_buffer_check(fs_information, length, "NtQueryVolumeInformationFile")) {
        write_io_status(io_status_block, kStatusAccessViolation, 0);
        return kStatusAccessViolation;
    }
    // Class 3, the volume's size information, is the only one answered. The file handle is
    // ignored, so the figures are the same for each file.
    if (info_class != 3) {
        kernel_log(kLogWarn, "FILE", "NtQueryVolumeInformationFile: unhandled class %d", static_cast<int>(info_class));
        write_io_status(io_status_block, kStatusNotImplemented, 0);
        return kStatusNotImplemented;
    }
    if (!fs_information || length < kFsSizeInfoSize) {
        write_io_status(io_status_block, kStatusInfoLengthMismatch, 0);
        return kStatusInfoLengthMismatch;
    }
    // The saves live on the user-data root's volume, so that is the room the title is told of.
    uint64_t total = 0, available = 0;
    const std::string where = paths_initialised() ? user_data_root() : std::string(".");
    // Used when the host cannot tell its disk space. At 16384 bytes a unit they amount to 16 GiB
    // in total and 8 GiB free.
    uint64_t total_units = 0x100000, available_units = 0x80000;
    if (platform::disk_space(where, &total, &available)) {
        // A shift by 14 divides by 16384, which must equal the 32 sectors of 512 bytes reported
        // below. Part units are dropped, so 40000 free bytes count as 2 units.
        total_units = total >> 14;
        available_units = available >> 14;
    }
    store64(fs_information, total_units);
    store64(fs_information + 8, available_units);
    store32(fs_information + 16, 32);
    store32(fs_information + 20, 512);
    write_io_status(io_status_block, kStatusSuccess, kFsSizeInfoSize);
    return kStatusSuccess;
}

NTSTATUS nt_set_information_file(uint32_t file_handle, GuestVa io_status_block, GuestVa file_information,
                                 uint32_t length, uint32_t info_class) {
    const FileObjectPtr file = file_object_for(file_handle);
    if (!guest_buffer_check(file_information, length, "NtSetInformationFile")) {
        write_io_status(io_status_block, kStatusAccessViolation, 0);
        return kStatusAccessViolation;
    }
    // Rename is handled here because its record holds a handle and a guest address that must be
    // resolved first. The other classes carry their values in the record itself.
    if (info_class != 10) {
        HostIoStatus io;
        const NTSTATUS st = nt_set_information_host(file.get(), &io, file_information, length, info_class);
        write_io_status(io_status_block, io.status, io.information);
        return st;
    }
    NTSTATUS st = kStatusSuccess;
    if (length < kRenameRecordMin) {
        st = kStatusInfoLengthMismatch;
    } else {
        const uint16_t name_length = load16(file_information + 8);
        const GuestVa name_buffer = load32(file_information + 12);
        // Accepts lengths from 1 to 1023 whose bytes are all in guest memory.
        if (name_length == 0 || name_length >= kRenameNameMax || !guest_range_valid(name_buffer, name_length)) {
            st = kStatusObjectNameInvalid;
        } else {
            HostObjectAttributes target;
            // The guest name is counted and may lack a terminator, so it is copied out and one is
            // added before C string functions see it.
            guest_read(name_buffer, cpu.object_name, name_length);
            cpu.object_name[name_length] = 0;
            target.name = cpu.object_name;
            // Measured again because the counted name may contain a zero byte: ten bytes holding
            // "a.sav", a zero and four more give a length of 5.
            target.length = static_cast<uint16_t>(std::strlen(cpu.object_name));
            const uint32_t root = load32(file_information + 4);
            // Zero or the DosDevices handle means the name stands on its own. For another handle
            // root_given is set even if no object is found, so the name is not mistaken for one in
            // the present folder.
            if (root != 0 && root != kDosDevicesRootHandle) {
                target.root_given = true;
                target.root = file_object_for(root);
            }
            st = rename_file_host(file.get(), target, load8(file_information) != 0);
            if (st != kStatusSuccess) {
                LOG_INFO(kernel, "[FILE] rename to %s -> 0x%08X FAILED", cpu.object_name, st);
            }
        }
    }
    // The rename's outcome, good or bad, reaches the status block here, with zero as the
    // information value.
    write_io_status(io_status_block, st, 0);
    return st;
}

// This call has no file handle or status block, so the return value alone tells the title the
// result.
NTSTATUS nt_delete_file(GuestVa object_attributes) {
    const HostObjectAttributes attrs = object_attributes_to_host(object_attributes);
    if (!attrs.name) return kStatusObjectPathNotFound;
    return delete_file_host(attrs);
}

NTSTATUS nt_flush_buffers_file(uint32_t file_handle, GuestVa io_status_block) {
    const FileObjectPtr file = file_object_for(file_handle);
    // Stays the answer when the handle has no file object; the branches below replace it.
    NTSTATUS st = kStatusInvalidHandle;
    uint32_t err = 0;
    // A flush of a file being rewritten puts the new bytes in place.
    if (file && file->staged)
        st = staging_commit(*file->staged, file->fd, &err) ? kStatusSuccess : status_from_file_error(err);
    else if (file)
        st = platform::file_flush(file->fd, &err) ? kStatusSuccess : status_from_file_error(err);
    write_io_status(io_status_block, st, 0);
    return st;
}

// Refuses each control code alike. The status block is written too, so a title that reads only the
// block sees the refusal.
NTSTATUS nt_fs_control_file(uint32_t, uint32_t, GuestVa, uint32_t, GuestVa io_status_block, uint32_t code, GuestVa,
                            uint32_t, GuestVa, uint32_t) {
    LOG_INFO(kernel, "[FILE] NtFsControlFile(0x%X) - stub", code);
    write_io_status(io_status_block, kStatusNotSupported, 0);
    return kStatusNotSupported;
}

uint32_t fsc_get_cache_size() { return g_cache_size.load(); }

// Accepts whatever count is given, including zero.
NTSTATUS fsc_set_cache_size(uint32_t pages) {
    g_cache_size.store(pages);
    return kStatusSuccess;
}
