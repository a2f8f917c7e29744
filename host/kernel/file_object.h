#pragma once
// The host object behind a guest file handle, and what every file export shares: the
// guest records they fill and the status of a host error.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/kernel/file_staging.h"
#include "host/kernel/handles.h"
#include "host/kernel/xbox_paths.h"

// Console create dispositions and options.
enum : uint32_t {
    kFileSupersede = 0,
    kFileOpen = 1,
    kFileCreate = 2,
    kFileOpenIf = 3,
    kFileOverwrite = 4,
    kFileOverwriteIf = 5,
};
enum : uint32_t {
    kFileDirectoryFile = 0x01,
    kFileNoIntermediateBuffering = 0x08,
    kFileSynchronousIoAlert = 0x10,
    kFileSynchronousIoNonalert = 0x20,
    kFileNonDirectoryFile = 0x40,
};
inline constexpr uint32_t kFileOpened = 1;
inline constexpr uint32_t kFileCreated = 2;
// Access bits that allow writing data: generic write, generic all, write data.
inline constexpr uint32_t kWriteAccessBits = 0x50000002;

// An open file or folder. Its host descriptor closes when the last reference goes (the last
// guest handle, or an operation still at work on it); a file opened for overwrite keeps its old
// bytes until the first use that must see it empty. A staged file's part in its rewrite ends
// with its last guest handle, whose close answers whether the copy could be put in place; so
// does a delete the title asked for, which that close makes and answers.
struct FileObject : HostObject {
    ~FileObject() override;
    void on_close() override;
    NTSTATUS on_last_close() override;
    // Ends this object's part in its rewrite, once (the last close, or the object's end when no
    // close came): 0, or the host error of a copy that could not be put in place.
    uint32_t finish_staged();
    // Ends it for an open that failed: nothing is put in place for it.
    void withdraw_staged();
    // The delete the title asked for (delete_on_close), once, at the last close (or at the
    // object's end when no close came), its folder synced: 0, or the host error.
    uint32_t delete_if_asked();

    int fd = -1;
    bool directory = false;
    uint32_t access = 0;          // the console access mask as mapped for the host
    std::mutex path_lock;         // path changes on rename
    platform::RootedPath path;    // host path, below the root of the drive it was opened on
    std::atomic<bool> pending_truncation{false};
    std::atomic<bool> delete_on_close{false};
    // Set while the file is being rewritten through a copy (fd is the copy's descriptor).
    StagedRewritePtr staged;
    std::atomic<bool> staged_done{false};
    bool nothing_to_delete = false;  // a new file given up before it was ever on the disk
    std::atomic<bool> delete_done{false};

    // Directory enumeration: a sorted snapshot of the names taken at the first query.
    std::mutex enum_lock;
    bool enum_started = false;
    std::vector<std::string> enum_names;
    size_t enum_next = 0;
    std::string enum_mask;

    platform::RootedPath rooted_path() {
        std::lock_guard<std::mutex> g(path_lock);
        return path;
    }
    std::string host_path() { return rooted_path().full(); }
};
using FileObjectPtr = std::shared_ptr<FileObject>;

// The file object a guest handle names, or null (other objects, fixed values, closed slots).
FileObjectPtr file_object_for(uint32_t handle);

// Deferred truncation: true when the file was waiting for it (and no longer is).
bool truncation_unregister(FileObject& file);
// Cuts the file to 0 bytes, keeping its position.
void truncate_to_zero(FileObject& file);
// Both, for every use that must see the overwritten file empty.
void apply_pending_truncation(FileObject& file);

// Status of a host file error (2 name not found, 3 path not found, 5 access denied, ...).
NTSTATUS status_from_file_error(uint32_t error);
// Status of a refused path translation.
NTSTATUS status_from_path_result(PathResult r);

// {Status, Information} into a guest I/O status block; nothing for 0 or an unmapped address.
void write_io_status(GuestVa iosb, NTSTATUS status, uint32_t information);

// A guest range that may be read: mapped guest memory at or above 0x1000.
bool guest_range_valid(GuestVa va, uint32_t length);

// The guest return address of the kernel call in progress, for trace lines.
inline GuestVa kernel_caller() { return cpu.kernel_call_return; }
