#pragma once
// What the system library's routines share: the thread's last error, and the guest-stack locals
// and file steps of its calls into the kernel. Each push_ helper reserves its bytes below esp
// (the caller puts esp back) and returns their address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/system/system_names.h"

namespace guest::system {
// The calling thread's last error, as the library's routines leave it (per thread).
void set_last_error(uint32_t code);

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
// The next entry of an open folder (the first with restart) matching the counted mask (0 for
// every entry) as FILE_DIRECTORY_INFORMATION into kDirectoryEntryBytes at info; the status.
inline constexpr uint32_t kDirectoryEntryBytes = 0x240;
uint32_t query_directory(uint32_t dir, GuestVa info, GuestVa mask, bool restart, GuestVa from);
// Sets the thread's last error from a kernel status (through RtlNtStatusToDosError) and gives
// the status back.
uint32_t set_error_from_status(uint32_t status, GuestVa from);
}  // namespace guest::system
