#pragma once
// Facts of the system library shared by its routines and the C run-time's start-up.
#include <cstdint>

#include "host/core/guest_types.h"

// The title's word that holds the process heap handle, and the handle the start-up puts there.
inline constexpr GuestVa kProcessHeapWordVa = 0x3F723C;
inline constexpr uint32_t kProcessHeapHandle = 0x00480001;

// The calling thread's last error, as the library's routines leave it (per thread).
void sys_set_last_error(uint32_t code);

// Guest-stack locals of the library's calls into the kernel. Each reserves its bytes below esp
// (the caller puts esp back) and returns their address.
namespace syslib {
// An OBJECT_ATTRIBUTES over the 0-terminated console path at path (case-insensitive).
GuestVa push_object_attributes(GuestVa path);
// n zeroed bytes.
GuestVa push_local(uint32_t n);
// A copy of the host text with its terminator.
GuestVa push_text(const char* text, uint32_t length);
// The Win32 error code of a kernel status (RtlNtStatusToDosError); eax is kept.
uint32_t dos_error(uint32_t status, GuestVa from);
// Opens or creates path (a console path text) through NtCreateFile for synchronous I/O; the
// handle, or 0 with the kernel's status in *status when status is non-null.
uint32_t open_path(GuestVa path, uint32_t access, uint32_t disposition, uint32_t options, uint32_t* status,
                   GuestVa from);
// Reads or writes (NtReadFile / NtWriteFile ordinal) n bytes synchronously, at the start of
// the file or at its current position; the bytes moved, or -1.
int64_t transfer(uint32_t ordinal, uint32_t handle, GuestVa buffer, uint32_t n, bool at_start, GuestVa from);
// The next entry of an open folder (the first with restart) matching the counted mask (0 for
// every entry) as FILE_DIRECTORY_INFORMATION into kDirectoryEntryBytes at info; the status.
inline constexpr uint32_t kDirectoryEntryBytes = 0x240;
uint32_t query_directory(uint32_t dir, GuestVa info, GuestVa mask, bool restart, GuestVa from);
// Sets the thread's last error from a kernel status (through RtlNtStatusToDosError) and gives
// the status back.
uint32_t set_error_from_status(uint32_t status, GuestVa from);
}  // namespace syslib
