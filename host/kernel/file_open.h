#pragma once
// Opening and creating files: NtCreateFile, NtOpenFile and IoCreateFile on host files, with
// the console's dispositions, directory rules, raw disc device and deferred overwrite.
#include <cstdint>
#include <string>

#include "host/kernel/file_object.h"

// A guest OBJECT_ATTRIBUTES record read on the host. The name points into the calling
// thread's name buffer and stays valid until its next conversion.
struct HostObjectAttributes {
    FileObjectPtr root;        // a directory handle the name is relative to, or null
    bool root_given = false;   // a root handle other than 0 and the "\\??" value
    const char* name = nullptr;  // null when the record names nothing usable
    uint16_t length = 0;
    uint16_t maximum = 1;
    bool embedded_nul = false;  // a NUL inside the counted name: the name is refused
};
HostObjectAttributes object_attributes_to_host(GuestVa object_attributes);

// The host path an attributes record names.
PathResult host_path_from_attributes(const HostObjectAttributes& attrs, platform::RootedPath* out);

// Console access mask to the host's: data, attribute, delete and synchronize bits kept; an
// empty mask (or synchronize alone) reads.
uint32_t access_to_host(uint32_t desired_access);

struct HostIoStatus {
    NTSTATUS status = 0;
    uint32_t information = 0;
};

// The create step on the host: *out receives the open object on success.
NTSTATUS nt_create_file_host(FileObjectPtr* out, uint32_t desired_access, const HostObjectAttributes& attrs,
                             HostIoStatus* io, uint32_t file_attributes, uint32_t share_access,
                             uint32_t disposition, uint32_t options);

NTSTATUS open_file_bridge(GuestVa file_handle, uint32_t desired_access, GuestVa object_attributes,
                          GuestVa io_status_block, uint32_t file_attributes, uint32_t share_access,
                          uint32_t disposition, uint32_t options, bool log_success);

// Host error number of the last failed create step (for the log line).
uint32_t last_open_error();

// Exports.
NTSTATUS nt_create_file(GuestVa file_handle, uint32_t desired_access, GuestVa object_attributes,
                        GuestVa io_status_block, GuestVa allocation_size, uint32_t file_attributes,
                        uint32_t share_access, uint32_t disposition, uint32_t options);
NTSTATUS nt_open_file(GuestVa file_handle, uint32_t desired_access, GuestVa object_attributes,
                      GuestVa io_status_block, uint32_t share_access, uint32_t options);
NTSTATUS io_create_file(GuestVa file_handle, uint32_t desired_access, GuestVa object_attributes,
                        GuestVa io_status_block, GuestVa allocation_size, uint32_t file_attributes,
                        uint32_t share_access, uint32_t disposition, uint32_t options, uint32_t io_options);

// The movie window's start routine (null until that module installs it): returns 0 when a
// movie started. A title movie opened while ZUZAZE_FMV_HOST is set plays on the host.
struct FileHooks {
    int (*movie_start)(const char* host_path) = nullptr;
};
extern FileHooks g_file_hooks;
