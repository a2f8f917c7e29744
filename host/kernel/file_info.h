#pragma once
// Directory listings, file and volume information, and the changes the title makes to files
// (position, size, times, delete, rename, flush) on host files.
#include <cstdint>
#include <string>

#include "host/kernel/file_open.h"

// Record sizes of the information classes.
inline constexpr uint32_t kDirectoryInfoFixed = 64;  // FILE_DIRECTORY_INFORMATION without its name
inline constexpr uint32_t kBasicInfoSize = 40;
inline constexpr uint32_t kStandardInfoSize = 24;
inline constexpr uint32_t kPositionInfoSize = 8;
inline constexpr uint32_t kNetworkOpenInfoSize = 56;
inline constexpr uint32_t kFsSizeInfoSize = 24;

// One entry per call. mask: console text of the search pattern (null: every entry); it is
// used only when a search starts.
NTSTATUS nt_query_directory_host(FileObject* dir, HostIoStatus* io, GuestVa buffer, uint32_t length,
                                 uint32_t info_class, const std::string* mask, bool restart);
NTSTATUS nt_query_information_host(FileObject* file, HostIoStatus* io, GuestVa buffer, uint32_t length,
                                   uint32_t info_class);
NTSTATUS nt_set_information_host(FileObject* file, HostIoStatus* io, GuestVa buffer, uint32_t length,
                                 uint32_t info_class);
NTSTATUS rename_file_host(FileObject* file, const HostObjectAttributes& target, bool replace);
NTSTATUS delete_file_host(const HostObjectAttributes& attrs);

// Exports.
NTSTATUS nt_query_directory_file(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                                 GuestVa io_status_block, GuestVa file_information, uint32_t length,
                                 uint32_t info_class, GuestVa file_name, uint32_t restart_scan);
NTSTATUS nt_query_full_attributes_file(GuestVa object_attributes, GuestVa file_information);
NTSTATUS nt_query_information_file(uint32_t file_handle, GuestVa io_status_block, GuestVa file_information,
                                   uint32_t length, uint32_t info_class);
NTSTATUS nt_query_volume_information_file(uint32_t file_handle, GuestVa io_status_block, GuestVa fs_information,
                                          uint32_t length, uint32_t info_class);
NTSTATUS nt_set_information_file(uint32_t file_handle, GuestVa io_status_block, GuestVa file_information,
                                 uint32_t length, uint32_t info_class);
NTSTATUS nt_delete_file(GuestVa object_attributes);
NTSTATUS nt_flush_buffers_file(uint32_t file_handle, GuestVa io_status_block);
NTSTATUS nt_fs_control_file(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                            GuestVa io_status_block, uint32_t fs_control_code, GuestVa input_buffer,
                            uint32_t input_length, GuestVa output_buffer, uint32_t output_length);
uint32_t fsc_get_cache_size();
NTSTATUS fsc_set_cache_size(uint32_t pages);
