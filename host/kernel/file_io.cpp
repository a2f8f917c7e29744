/*
 * Moves bytes between host files and guest memory, then reports each result through the console's
 * status block, events and APCs. The guest-facing read and write calls funnel into
 * transfer_export, which checks guest addresses, resets the file's event, moves the data with
 * host_transfer or segment_transfer, fills the status block and hands over to io_complete. Whether
 * a handle counts as asynchronous depends solely on its having an entry in g_events, a table
 * guarded by g_events_lock. That answer decides whether an APC is queued or run at once, and
 * whether a call may answer pending. Guest routines run through call_guest_routine, which protects
 * the interrupted code's registers.
 */
#include "host/kernel/file_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_config.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/missing_files.h"
#include "host/kernel/rtl_guest.h"
#include "host/platform/files.h"
#include "host/platform/log.h"

namespace {

// A handle of 0 marks a free slot, which is why the functions on this table turn handle 0 away
// first.
struct CompletionEvent {
    uint32_t handle = 0;
    platform::WaitablePtr event;
};
CompletionEvent g_events[kFileCompletionEvents];
std::mutex g_events_lock;

// Inclusive upper bound of the addresses io_apc_call accepts as kernel thunks.
constexpr GuestVa kKernelRangeEnd = 0xFE0005E7;
constexpr uint32_t kSegmentPage = 4096;

// A file that found no free slot in the table has no event, so it is treated as synchronous.
bool file_is_async(uint32_t handle) { return handle && file_event_for(handle) != nullptr; }

void set_file_event(uint32_t handle) {
    if (platform::WaitablePtr e = file_event_for(handle)) platform::event_set(e.get());
}

// Called before a transfer starts, so that a wait on the file cannot be satisfied by the
// completion of an earlier one.
void reset_file_event(uint32_t handle) {
    if (platform::WaitablePtr e = file_event_for(handle)) platform::event_reset(e.get());
}

// Unpacks a queued entry into the arguments of io_apc_call, to fit the hook that
// kernel_files_connect installs.
void hook_io_apc_call(const IoApcEntry& apc) { io_apc_call(apc.routine, apc.context, apc.io_status_block); }

enum class Direction { read, write };

// One contiguous transfer. The outcome goes into *io as well as the return value, and both status
// and count are reset first, so an early return never leaves stale values there.
NTSTATUS host_transfer(Direction dir, FileObject* file, HostIoStatus* io, void* buffer, uint32_t length,
                       const int64_t* offset) {
    if (!io) return kStatusInvalidParameter;
    io->status = kStatusSuccess;
    io->information = 0;
    if (!file) return io->status = kStatusInvalidHandle;
    // A copy that a write or its fsync failed for never lands: a later write is told so at once.
    if (dir == Direction::write && file->staged)
        if (const uint32_t failure = staging_failure(*file->staged)) return io->status = status_from_file_error(failure);
    // Needed for reads too: a file opened for overwrite still holds its old bytes until this
    // point, and a read must not return them.
    apply_pending_truncation(*file);
    // Both a null offset and a negative one become -1, which selects the current file position. An
    // offset of 0 is a real position, the start of the file.
    const int64_t at = offset && *offset >= 0 ? *offset : -1;
    uint32_t done = 0, err = 0;
    const bool ok = dir == Direction::read ? platform::file_read(file->fd, buffer, length, at, &done, &err)
                                           : platform::file_write(file->fd, buffer, length, at, &done, &err);
    if (!ok) {
        if (dir == Direction::write) {
            kernel_log(kLogWarn, "FILE", "NtWriteFile(handle=%p, len=%u) failed err=%u", static_cast<void*>(file),
                       length, err);
            LOG_WARN(kernel, "[FILE] NtWriteFile FAILED len=%u err=%u", length, err);
            // A rewrite that lacks these bytes never replaces the file.
            if (file->staged) staging_write_failed(*file->staged, err);
        }
        // The host error goes to the log and the staging state; the caller gets one general status
        // and a count of 0, even if the host call moved some bytes.
        return io->status = kStatusUnsuccessful;
    }
    io->information = done;
    // Only an empty read counts as end of file. Asking for 100 bytes with 40 left succeeds with a
    // count of 40, the next read reports end of file, and a read of length 0 succeeds.
    if (dir == Direction::read && done == 0 && length != 0) io->status = kStatusEndOfFile;
    return io->status;
}

// A scatter/gather transfer: the segment array holds one 64-bit page address per 4096 bytes.
NTSTATUS segment_transfer(Direction dir, FileObject* file, HostIoStatus* io, GuestVa segments, uint32_t length,
                          const int64_t* offset) {
    io->status = kStatusSuccess;
    io->information = 0;
    uint32_t total = 0;
    const int64_t* at = offset;
    // Each pass handles one page. For length 10000 the chunks are 4096, 4096 and 1808 bytes, taken
    // from the entries at byte offsets 0, 8 and 16. The index stays right because a chunk that
    // comes up short ends the loop.
    while (total < length) {
        // Guest addresses are 32 bits wide, so only the low half of the 64-bit entry is read.
        const GuestVa page = load32(segments + 8 * (total / kSegmentPage));
        const uint32_t chunk = std::min(kSegmentPage, length - total);
        // The pages are checked here one at a time, since the caller has checked only the array
        // that lists them. Pages moved before a bad one stay moved and are still counted in the
        // information field.
        if (!guest_buffer_check(page, chunk, dir == Direction::read ? "NtReadFileScatter" : "NtWriteFileGather")) {
            io->status = kStatusAccessViolation;
            break;
        }
        HostIoStatus part;
        host_transfer(dir, file, &part, guest_ptr(page), chunk, at);
        at = nullptr;  // later pages follow at the file position
        total += part.information;
        if (part.status != kStatusSuccess) {
            // End of file after some data is a success with a short count: reading 12288 bytes
            // from an 8192-byte file fills two pages, meets the end on the third and reports 8192.
            // With nothing read, end of file is the answer. Other failures are reported even after
            // partial progress.
            if (total == 0 || part.status != kStatusEndOfFile) io->status = part.status;
            break;
        }
        if (part.information < chunk) break;
    }
    io->information = total;
    return io->status;
}

void trace_transfer(Direction dir, uint32_t event, GuestVa apc, GuestVa buffer, uint32_t length,
                    const int64_t* offset, const HostIoStatus& io) {
    if (dir == Direction::read) {
        // Shows at most the first four bytes that were read; positions past the count print as 00.
        uint8_t b[4] = {};
        for (uint32_t i = 0; i < 4 && i < io.information; ++i) b[i] = load8(buffer + i);
        if (offset)
            LOG_INFO(kernel, "[READ] from=0x%08X ev=%08X apc=%08X @%lld want=%u got=%u st=0x%08X  %02X %02X %02X %02X",
                         kernel_caller(), event, apc, static_cast<long long>(*offset), length, io.information,
                         io.status, b[0], b[1], b[2], b[3]);
        else
            LOG_INFO(kernel, "[READ] from=0x%08X @seq want=%u got=%u st=0x%08X  %02X %02X %02X %02X",
                         kernel_caller(), length, io.information, io.status, b[0], b[1], b[2], b[3]);
    } else if (offset) {
        LOG_INFO(kernel, "[WRITE] from=0x%08X ev=%08X apc=%08X @%lld want=%u got=%u st=0x%08X",
                     kernel_caller(), event, apc, static_cast<long long>(*offset), length, io.information, io.status);
    } else {
        LOG_INFO(kernel, "[WRITE] from=0x%08X ev=%08X apc=%08X @seq want=%u got=%u st=0x%08X",
                     kernel_caller(), event, apc, length, io.information, io.status);
    }
}

// Shared body of the four exports. A bad buffer or offset address is refused before the file's
// event is reset, and without any completion being signalled.
NTSTATUS transfer_export(Direction dir, bool segmented, uint32_t handle, uint32_t event, GuestVa apc,
                         uint32_t apc_context, GuestVa iosb, GuestVa buffer, uint32_t length, GuestVa byte_offset) {
    const FileObjectPtr file = file_object_for(handle);
    const char* name = dir == Direction::read ? (segmented ? "NtReadFileScatter" : "NtReadFile")
                                              : (segmented ? "NtWriteFileGather" : "NtWriteFile");
    // One 8-byte segment per page; counted in 64 bits so a length near 4 GB cannot wrap to none.
    const uint32_t span =
        segmented ? static_cast<uint32_t>(8 * ((uint64_t{length} + kSegmentPage - 1) / kSegmentPage)) : length;
    if (!guest_buffer_check(buffer, span, name) || (byte_offset && !guest_buffer_check(byte_offset, 8, name))) {
        write_io_status(iosb, kStatusAccessViolation, 0);
        return kStatusAccessViolation;
    }
    reset_file_event(handle);
    int64_t offset = 0;
    if (byte_offset) offset = static_cast<int64_t>(load64(byte_offset));
    const int64_t* at = byte_offset ? &offset : nullptr;
    HostIoStatus io;
    NTSTATUS st = segmented ? segment_transfer(dir, file.get(), &io, buffer, length, at)
                            : host_transfer(dir, file.get(), &io, guest_ptr(buffer), length, at);
    if (!segmented) trace_transfer(dir, event, apc, buffer, length, at, io);
    // The status block must be filled before io_complete, because an APC run from there may read
    // it at once.
    write_io_status(iosb, io.status, io.information);
    io_complete(handle, event, apc, apc_context, iosb);
    // Pending replaces failures as well as successes, so the guest finds the real outcome in the
    // status block.
    if (async_io_answers_pending() && file_is_async(handle)) st = kStatusPending;
    return st;
}

// Calls a guest routine with the given stack words (first argument first) and a zero return
// address, keeping the caller's registers; the guest CPU lock is entered around it.
void call_guest_routine(GuestFn fn, const uint32_t* args, int n, bool keep_eax) {
    const uint32_t eax = cpu.eax, ecx = cpu.ecx, edx = cpu.edx, ebx = cpu.ebx, esi = cpu.esi, edi = cpu.edi,
                   esp = cpu.esp;
    // Pushed last to first, so the first argument ends up next to the return address. For three
    // arguments the stack from the top reads 0, args[0], args[1], args[2].
    for (int i = n; i-- > 0;) push32(args[i]);
    push32(0);
    if (g_rtl_hooks.cpu_enter_callback) g_rtl_hooks.cpu_enter_callback();
    fn();
    if (g_rtl_hooks.cpu_leave_callback) g_rtl_hooks.cpu_leave_callback();
    // With keep_eax false, whatever the routine left in EAX stays visible to the caller.
    if (keep_eax) cpu.eax = eax;
    cpu.ecx = ecx;
    cpu.edx = edx;
    cpu.ebx = ebx;
    cpu.esi = esi;
    cpu.edi = edi;
    // Restoring ESP drops the pushed words whether or not the routine removed its own arguments.
    cpu.esp = esp;
}

}  // namespace

// Gives the handle an event unless it already has one. A full table is not reported: the file then
// simply behaves as synchronous.
void file_event_register(uint32_t handle) {
    if (!handle) return;
    std::lock_guard<std::mutex> g(g_events_lock);
    // The whole table is searched before a slot is taken, since a free slot may come before the
    // handle's existing entry and would otherwise produce a duplicate.
    for (const CompletionEvent& e : g_events)
        if (e.handle == handle) return;
    for (CompletionEvent& e : g_events) {
        if (e.handle) continue;
        e.event = platform::event_create(true, false);
        // The handle is stored only once the event exists, so a failed creation leaves the slot
        // free.
        if (e.event) e.handle = handle;
        return;
    }
}

// Returns a copy of the pointer made under the lock, so callers can use the event after the lock
// is released, even if the slot is cleared meanwhile.
platform::WaitablePtr file_event_for(uint32_t handle) {
    if (!handle) return nullptr;
    std::lock_guard<std::mutex> g(g_events_lock);
    for (const CompletionEvent& e : g_events)
        if (e.handle == handle && e.event) return e.event;
    return nullptr;
}

// Frees the slot, so a later file that receives the same handle value does not inherit this event
// and pass for asynchronous.
void file_event_close(uint32_t handle) {
    if (!handle) return;
    std::lock_guard<std::mutex> g(g_events_lock);
    for (CompletionEvent& e : g_events)
        if (e.handle == handle) e = CompletionEvent{};
}

void file_events_clear() {
    std::lock_guard<std::mutex> g(g_events_lock);
    for (CompletionEvent& e : g_events) e = CompletionEvent{};
}

bool async_io_answers_pending() {
    return kernel_config().async_io;
}

// For host callers. The event is set on success only, so a read that meets end of file leaves it
// alone; io_complete, by contrast, signals whatever the status was.
NTSTATUS nt_read_file_host(FileObject* file, platform::Waitable* event, HostIoStatus* io, void* buffer,
                           uint32_t length, const int64_t* offset) {
    const NTSTATUS st = host_transfer(Direction::read, file, io, buffer, length, offset);
    if (st == kStatusSuccess && event) platform::event_set(event);
    return st;
}

NTSTATUS nt_write_file_host(FileObject* file, platform::Waitable* event, HostIoStatus* io, const void* buffer,
                            uint32_t length, const int64_t* offset) {
    const NTSTATUS st = host_transfer(Direction::write, file, io, const_cast<void*>(buffer), length, offset);
    if (st == kStatusSuccess && event) platform::event_set(event);
    return st;
}

// Events are set before the APC is handled, so a routine run from here already finds them
// signalled.
void io_complete(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context, GuestVa iosb) {
    if (event)
        if (HostHandle e = handle_table_resolve(event); e && e->waitable) platform::event_set(e->waitable.get());
    if (file_handle) set_file_event(file_handle);
    if (!apc_routine) return;
    // The queue holds 16 entries. When it is full the APC runs immediately instead of being lost,
    // which puts it ahead of those still waiting.
    if (!file_is_async(file_handle) || cpu.io_apc_count >= 16) {
        io_apc_call(apc_routine, apc_context, iosb);
        return;
    }
    cpu.io_apcs[cpu.io_apc_count++] = IoApcEntry{apc_routine, apc_context, iosb};
}

void io_apc_call(GuestVa routine, uint32_t context, GuestVa iosb) {
    GuestFn fn = dispatch_lookup(routine);
    if (!fn) fn = special_call_target(routine);
    // Thunk addresses are 4 bytes apart, so base + 12 selects slot 3. The slot has to be stored
    // before the call, as kernel_call_dispatch receives no arguments.
    if (!fn && routine >= kKernelThunkBase && routine <= kKernelRangeEnd) {
        cpu.kernel_slot = static_cast<int32_t>((routine - kKernelThunkBase) / 4);
        fn = kernel_call_dispatch;
    }
    if (!fn) {
        LOG_INFO(kernel, "file I/O APC 0x%08X unresolved (kernel ordinal %u)", routine, 0u);
        return;
    }
    const uint32_t args[3] = {context, iosb, 0};
    // EAX is kept because the APC interrupts other guest code, which must not see the routine's
    // result.
    call_guest_routine(fn, args, 3, true);
}

void kernel_files_connect() {
    // Starts from the hooks already installed and replaces three of them, so the rest survive the
    // install.
    KernelObjectHooks hooks = kernel_object_hooks();
    hooks.file_event_close = file_event_close;
    hooks.file_event_for_handle = file_event_for;
    hooks.io_apc_call = hook_io_apc_call;
    kernel_object_hooks_install(hooks);
    g_kernel_hooks.missing_file_summary = missing_file_exit_hook;
}

NTSTATUS nt_read_file(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                      GuestVa io_status_block, GuestVa buffer, uint32_t length, GuestVa byte_offset) {
    return transfer_export(Direction::read, false, file_handle, event, apc_routine, apc_context, io_status_block,
                           buffer, length, byte_offset);
}

NTSTATUS nt_write_file(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                       GuestVa io_status_block, GuestVa buffer, uint32_t length, GuestVa byte_offset) {
    return transfer_export(Direction::write, false, file_handle, event, apc_routine, apc_context, io_status_block,
                           buffer, length, byte_offset);
}

// The segment array travels in the buffer parameter; the segmented flag makes transfer_export
// treat it as a list of pages.
NTSTATUS nt_read_file_scatter(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                              GuestVa io_status_block, GuestVa segments, uint32_t length, GuestVa byte_offset) {
    return transfer_export(Direction::read, true, file_handle, event, apc_routine, apc_context, io_status_block,
                           segments, length, byte_offset);
}

NTSTATUS nt_write_file_gather(uint32_t file_handle, uint32_t event, GuestVa apc_routine, uint32_t apc_context,
                              GuestVa io_status_block, GuestVa segments, uint32_t length, GuestVa byte_offset) {
    return transfer_export(Direction::write, true, file_handle, event, apc_routine, apc_context, io_status_block,
                           segments, length, byte_offset);
}

// Takes the three words io_apc_call passes, with the context being the address of the title's
// completion routine. That routine is called with the status, the byte count and the status block.
uint32_t nt_user_io_apc_dispatcher(GuestVa apc_context, GuestVa io_status_block, uint32_t) {
    // Both stay 0 when the status block is absent or unmapped, and the routine is still called.
    uint32_t status = 0, information = 0;
    if (io_status_block && rtl::guest_range_ok(io_status_block, 8)) {
        status = load32(io_status_block);
        information = load32(io_status_block + 4);
    }
    GuestFn fn = dispatch_lookup(apc_context);
    if (!fn) fn = special_call_target(apc_context);
    if (!fn) {
        LOG_INFO(kernel, "NtUserIoApcDispatcher: completion routine 0x%08X not in dispatch",
                     apc_context);
        return 0;
    }
    const uint32_t args[3] = {status, information, io_status_block};
    call_guest_routine(fn, args, 3, false);
    return 0;
}
