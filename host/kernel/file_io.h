#pragma once
// Reads and writes of guest files, and the console's completion protocol around them. Every
// transfer runs synchronously on the calling thread; a file opened for asynchronous I/O gets
// a completion event, its APCs wait in the thread's queue for an alertable wait, and (unless
// ZUZAZE_ASYNC_IO is "0") its calls answer STATUS_PENDING after the data has moved.
#include <cstdint>

#include "host/kernel/file_open.h"
#include "host/platform/waitable.h"

// Asynchronous files: 64 entries of {guest handle value, manual-reset event}.
inline constexpr int kFileCompletionEvents = 64;
void file_event_register(uint32_t handle);
platform::WaitablePtr file_event_for(uint32_t handle);  // null: a synchronous file
void file_event_close(uint32_t handle);
void file_events_clear();
bool async_io_answers_pending();

NTSTATUS nt_read_file_host(FileObject* file, platform::Waitable* event, HostIoStatus* io, void* buffer,
                           uint32_t length, const int64_t* offset);
NTSTATUS nt_write_file_host(FileObject* file, platform::Waitable* event, HostIoStatus* io, const void* buffer,
                            uint32_t length, const int64_t* offset);

// Sets the events and runs (or queues) the APC of a finished operation.
void io_complete(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context, GuestVa iosb);
// Calls a guest I/O APC as (context, iosb, 0).
void io_apc_call(GuestVa routine, uint32_t context, GuestVa iosb);

// Installs file_event_close, file_event_for_handle and io_apc_call into the kernel object
// hooks; called once at start-up after the call layer is connected.
void kernel_files_connect();

// Exports.
NTSTATUS nt_read_file(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                      GuestVa io_status_block, GuestVa buffer, uint32_t length, GuestVa byte_offset);
NTSTATUS nt_write_file(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                       GuestVa io_status_block, GuestVa buffer, uint32_t length, GuestVa byte_offset);
NTSTATUS nt_read_file_scatter(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                              GuestVa io_status_block, GuestVa segments, uint32_t length, GuestVa byte_offset);
NTSTATUS nt_write_file_gather(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                              GuestVa io_status_block, GuestVa segments, uint32_t length, GuestVa byte_offset);
uint32_t nt_user_io_apc_dispatcher(GuestVa apc_context, GuestVa io_status_block, uint32_t reserved);
