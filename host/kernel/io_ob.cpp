/*
 * Serves the title's symbolic-link, device-object and IRP calls with link-table updates, heap
 * blocks or fixed answers. Creating and deleting a link copy the name out of guest memory with
 * read_object_string and pass it to the link table. Opening and querying a link do not consult
 * that table: they give one constant handle and one constant string. Blocks for devices and IRPs
 * come from heap_block, whose zero address is the sign of failure.
 */
#include "host/kernel/io_ob.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/file_object.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/xbox_paths.h"
#include "host/platform/log.h"

namespace {

// Every link answers the disc device: the title only asks where its own drive points.
constexpr char kLinkAnswer[] = "\\Device\\CdRom0";
// Excludes the terminator: the 15-byte array gives 14, the value stored in the guest string's
// length field.
constexpr uint32_t kLinkAnswerLength = sizeof kLinkAnswer - 1;
constexpr uint32_t kDeviceObjectSize = 56;
constexpr uint32_t kIrpBase = 40;
constexpr uint32_t kIrpStackLocation = 32;

LogLimit g_query_too_small{4};

// At most max characters of a guest OBJECT_STRING; false when the record itself is unusable.
bool read_object_string(GuestVa s, size_t max, std::string* out) {
    // Cleared first, so a caller that ignores a false result goes on with an empty name.
    out->clear();
    if (!guest_range_valid(s, 8)) return false;
    const uint16_t length = load16(s);
    const GuestVa buffer = load32(s + 4);
    // A null buffer counts as a usable, empty string, so callers that need a name must test for
    // empty themselves.
    if (!buffer) return true;
    const uint32_t n = guest_readable(buffer, std::min<uint32_t>(length, static_cast<uint32_t>(max)));
    out->assign(reinterpret_cast<const char*>(guest_ptr(buffer)), n);
    // c_str() ends in a NUL even when the guest bytes hold none, so strlen stays in bounds. Text
    // after an embedded NUL is dropped.
    out->resize(std::strlen(out->c_str()));
    return true;
}

// Gives 0 both when no heap hook is installed and when the hook itself returns 0, so callers have
// one failure to handle.
GuestVa heap_block(uint32_t size) {
    return g_kernel_hooks.heap_alloc ? g_kernel_hooks.heap_alloc(size, 16) : 0;
}

}  // namespace

NTSTATUS io_create_symbolic_link(GuestVa symbolic_link_name, GuestVa device_name) {
    if (!symbolic_link_name) return kStatusInvalidParameter;
    std::string name, target;
    if (!read_object_string(symbolic_link_name, 63, &name)) return kStatusInvalidParameter;
    // The target is optional: a null or unusable record leaves it empty and the link is still
    // attempted.
    if (device_name) read_object_string(device_name, 127, &target);
    if (name.empty()) return kStatusInvalidParameter;
    switch (symbolic_link_create(name.c_str(), target.c_str())) {
    case LinkResult::exists:
        kernel_log(kLogWarn, "IO", "IoCreateSymbolicLink: '%s' already exists", name.c_str());
        return kStatusObjectNameCollision;
    case LinkResult::full:
        kernel_log(kLogError, "IO", "IoCreateSymbolicLink: table full (%d), dropping '%s'", kSymbolicLinkCount,
                   name.c_str());
        return kStatusInsufficientResources;
    // Any result other than exists or full counts as success, so a new failure value in LinkResult
    // needs a case of its own above.
    default:
        kernel_log(kLogDebug, "IO", "IoCreateSymbolicLink: '%s' -> '%s'", name.c_str(), target.c_str());
        return kStatusSuccess;
    }
}

NTSTATUS io_delete_symbolic_link(GuestVa symbolic_link_name) {
    if (!symbolic_link_name) return kStatusInvalidParameter;
    std::string name;
    read_object_string(symbolic_link_name, 63, &name);
    if (symbolic_link_delete(name.c_str()) == LinkResult::ok) {
        kernel_log(kLogDebug, "IO", "IoDeleteSymbolicLink: '%s'", name.c_str());
        return kStatusSuccess;
    }
    kernel_log(kLogWarn, "IO", "IoDeleteSymbolicLink: '%s' not found", name.c_str());
    return kStatusObjectNameNotFound;
}

NTSTATUS nt_query_symbolic_link_object(uint32_t, GuestVa link_target, GuestVa returned_length) {
    // Stored before the buffer is examined, so a caller refused with kStatusBufferTooSmall still
    // learns the length.
    if (returned_length && guest_range_valid(returned_length, 4)) store32(returned_length, kLinkAnswerLength);
    if (link_target && guest_range_valid(link_target, 8)) {
        const uint16_t maximum = load16(link_target + 2);
        const GuestVa buffer = load32(link_target + 4);
        // Strictly greater because the terminator is written too: a maximum of 14 is refused, 15
        // is enough.
        if (buffer && maximum > kLinkAnswerLength && guest_range_valid(buffer, kLinkAnswerLength + 1)) {
            guest_write(buffer, kLinkAnswer, kLinkAnswerLength + 1);
            store16(link_target, kLinkAnswerLength);
            return kStatusSuccess;
        }
        if (log_limit_take(g_query_too_small)) {
            LOG_INFO(kernel, "NtQuerySymbolicLinkObject: buffer 0x%08X max=%u cannot hold %u bytes; returning "
                         "STATUS_BUFFER_TOO_SMALL",
                         buffer, maximum, kLinkAnswerLength + 1);
        }
    }
    return kStatusBufferTooSmall;
}

NTSTATUS nt_open_symbolic_link_object(GuestVa link_handle, GuestVa) {
    if (link_handle && guest_range_valid(link_handle, 4)) store32(link_handle, kSymbolicLinkHandle);
    return kStatusSuccess;
}

NTSTATUS nt_create_directory_object(GuestVa directory_handle, GuestVa) {
    if (directory_handle && guest_range_valid(directory_handle, 4)) store32(directory_handle, kDirectoryObjectHandle);
    return kStatusSuccess;
}

GuestVa io_allocate_irp(uint32_t stack_size, uint32_t) {
    // Only the low byte of stack_size counts: 3 gives 3 * 32 + 40 = 136 bytes, and the largest,
    // 255, gives 8200, so the later casts to 32 bits lose nothing.
    const uint64_t size = uint64_t{stack_size & 0xFF} * kIrpStackLocation + kIrpBase;
    const GuestVa irp = heap_block(static_cast<uint32_t>(size));
    if (!irp) {
        LOG_INFO(kernel, "IoAllocateIrp: %u bytes REFUSED", static_cast<uint32_t>(size));
    }
    return irp;
}

NTSTATUS io_create_device(GuestVa driver_object, uint32_t extension_size, GuestVa, uint32_t device_type, uint32_t,
                          GuestVa device_object) {
    if (!device_object) return kStatusInvalidParameter;
    // Keeps the sum below from wrapping: 0xFFFFFFF0 + 56 would come out as a 40-byte block.
    if (extension_size > 0x10000000u) return kStatusInsufficientResources;
    const GuestVa block = heap_block(extension_size + kDeviceObjectSize);
    if (!block) return kStatusInsufficientResources;
    // Fields not stored here rely on the block arriving zeroed.
    store16(block + 2, kDeviceObjectSize);
    store32(block + 4, 1);
    store32(block + 8, driver_object);
    // The extension shares the block and starts right behind the 56-byte object; a size of 0 gives
    // a null pointer instead.
    store32(block + 24, extension_size ? block + kDeviceObjectSize : 0);
    store8(block + 28, static_cast<uint8_t>(device_type));
    store8(block + 29, 1);
    if (guest_range_valid(device_object, 4)) store32(device_object, block);
    return kStatusSuccess;
}

NTSTATUS ob_reference_object_by_name(GuestVa object_name, uint32_t, GuestVa, GuestVa, GuestVa object) {
    if (!object_name) return kStatusInvalidParameter;
    // Cleared before the failure is returned, so a caller that skips the status check finds a null
    // object.
    if (object && guest_range_valid(object, 4)) store32(object, 0);
    std::string name;
    read_object_string(object_name, 0xFFFF, &name);
    kernel_log(kLogWarn, "OB", "ObReferenceObjectByName: '%.*s' (not found - stubbed)", static_cast<int>(name.size()),
               name.c_str());
    return kStatusObjectNameNotFound;
}
