/*
 * Ends the life of an open file: puts a staged copy in place or drops it, carries out a requested
 * delete, and applies a postponed truncation. The last close normally does the first two and
 * reports their errors; the destructor repeats the calls for objects that never had one. Atomic
 * flags let each step happen once, whichever path arrives first. The rest turns host errors into
 * console statuses and checks guest ranges.
 */
#include "host/kernel/file_object.h"

#include "host/core/guest_memory.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/rtl_guest.h"
#include "host/platform/files.h"

// The staged copy is settled first because that step decides nothing_to_delete, which
// delete_if_asked then reads. Errors found here have no caller to go to.
FileObject::~FileObject() {
    finish_staged();
    platform::file_close(fd);
    delete_if_asked();
}

uint32_t FileObject::delete_if_asked() {
    // The exchange comes last, so the single attempt is used up only when a delete is really due.
    if (!delete_on_close.load() || nothing_to_delete || delete_done.exchange(true)) return 0;
    const platform::RootedPath p = rooted_path();
    uint32_t err = 0;
    const bool ok = directory ? platform::remove_dir(p, &err) : platform::delete_file(p, &err);
    if (!ok) {
        kernel_log(kLogWarn, "FILE", "delete on close of %s failed err=%u", p.full().c_str(), err);
        // A failure without an error code becomes the generic one, since 0 would read as success.
        return err ? err : platform::kFileErrGeneric;
    }
    // The close answers once the name is gone from the disk, not only from the cache.
    if (!sync_names(p.parent(), &err)) {
        kernel_log(kLogError, "FILE", "delete on close of %s made, but its folder could not be synced (err=%u): a power cut may undo it",
                   p.full().c_str(), err);
        return err ? err : platform::kFileErrGeneric;
    }
    return 0;
}

uint32_t FileObject::finish_staged() {
    if (!staged || staged_done.exchange(true)) return 0;
    // A rewrite that is deleted is dropped; a new file dropped so was never on the disk.
    if (delete_on_close.load()) {
        // True only for a new file whose copy was dropped. When an existing file was being
        // rewritten, the old file is still there and delete_if_asked removes it.
        nothing_to_delete = staging_abandon(*staged) && staged->fresh;
        return 0;
    }
    return staging_release(*staged);
}

void FileObject::withdraw_staged() {
    // Claims the same flag as finish_staged, so the destructor cannot put the copy in place later.
    if (staged && !staged_done.exchange(true)) staging_withdraw(*staged);
}

void FileObject::on_close() {
    // A file opened for overwrite but never used must still end up empty.
    apply_pending_truncation(*this);
    std::lock_guard<std::mutex> g(enum_lock);
    enum_started = false;
    enum_names.clear();
}

NTSTATUS FileObject::on_last_close() {
    uint32_t err = finish_staged();
    // The delete is attempted even after a staging error, but the first error is the one reported.
    if (const uint32_t deleted = delete_if_asked(); err == 0) err = deleted;
    return err ? status_from_file_error(err) : kStatusSuccess;
}

FileObjectPtr file_object_for(uint32_t handle) {
    return std::dynamic_pointer_cast<FileObject>(handle_table_resolve(handle));
}

// The exchange lets only one caller take on the truncation.
bool truncation_unregister(FileObject& file) { return file.pending_truncation.exchange(false); }

void truncate_to_zero(FileObject& file) {
    int64_t position = 0;
    if (!platform::file_position(file.fd, &position)) position = 0;
    uint32_t err = 0;
    if (!platform::file_set_size(file.fd, 0, &err)) kernel_log(kLogWarn, "FILE", "overwrite: truncate failed err=%u", err);
    // With the position at 100 in a 500-byte file, the size becomes 0 and the position stays 100.
    platform::file_seek(file.fd, position);
}

void apply_pending_truncation(FileObject& file) {
    if (truncation_unregister(file)) truncate_to_zero(file);
}

NTSTATUS status_from_file_error(uint32_t error) {
    switch (error) {
    case platform::kFileErrNone: return kStatusSuccess;
    case platform::kFileErrNotFound: return kStatusObjectNameNotFound;
    case platform::kFileErrPathNotFound: return kStatusObjectPathNotFound;
    case platform::kFileErrTooManyOpen: return kStatusTooManyOpenedFiles;
    case platform::kFileErrAccessDenied: return kStatusAccessDenied;
    case platform::kFileErrInvalidHandle: return kStatusInvalidHandle;
    case platform::kFileErrExists:
    case 183: return kStatusObjectNameCollision;
    case platform::kFileErrDiskFull: return kStatusDiskFull;
    case platform::kFileErrDirNotEmpty: return kStatusDirectoryNotEmpty;
    case platform::kFileErrNameTooLong: return kStatusObjectNameInvalid;
    // Unlisted errors still map to a failure, never to success.
    default: return kStatusUnsuccessful;
    }
}

// Meant for refused paths only: a result of ok would also come out as path not found.
NTSTATUS status_from_path_result(PathResult r) {
    return r == PathResult::bad_name ? kStatusObjectNameInvalid : kStatusObjectPathNotFound;
}

void write_io_status(GuestVa iosb, NTSTATUS status, uint32_t information) {
    if (!iosb || !rtl::guest_range_ok(iosb, 8)) return;
    store32(iosb, status);
    store32(iosb + 4, information);
}

// The lower bound rejects null and small offsets from it.
bool guest_range_valid(GuestVa va, uint32_t length) { return va >= 0x1000 && rtl::guest_range_ok(va, length); }
