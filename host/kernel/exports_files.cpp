// The kernel exports of files, paths and the I/O and object managers, registered as bridges of
// the kernel call layer (one row per ordinal).
#include <cstring>
#include <span>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/kernel/export_table.h"
#include "host/kernel/file_info.h"
#include "host/kernel/file_io.h"
#include "host/kernel/file_open.h"
#include "host/kernel/io_ob.h"
#include "host/kernel/kernel_bridge.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_log.h"

namespace {

constexpr NTSTATUS kStatusInvalidDeviceRequest = 0xC0000010;

// Offsets in the kernel data area of the object-type words the Ob data exports name.
constexpr uint32_t kObDirectoryObjectType = 0x540;
constexpr uint32_t kObpObjectHandleTable = 0x548;
constexpr uint32_t kObSymbolicLinkObjectType = 0x550;

NTSTATUS io_build_device_io_control_request(uint32_t, GuestVa, GuestVa, uint32_t, GuestVa, uint32_t, uint32_t,
                                            GuestVa, GuestVa io_status_block) {
    write_io_status(io_status_block, 0, 0);
    return 0;
}

NTSTATUS io_build_synchronous_fsd_request(uint32_t major, GuestVa, GuestVa, uint32_t length, GuestVa, GuestVa,
                                          GuestVa io_status_block) {
    write_io_status(io_status_block, 0, 0);
    kernel_log(kLogWarn, "IO", "IoBuildSynchronousFsdRequest: major=%u len=%u - no driver stack, returning NULL", major,
               length);
    return 0;
}

NTSTATUS io_initialize_irp(GuestVa irp, uint32_t packet_size, uint32_t) {
    const uint32_t n = packet_size & 0xFFFF;
    if (irp && guest_range_valid(irp, n)) std::memset(guest_ptr(irp), 0, n);
    return 0;
}

NTSTATUS io_invalid_device_request(GuestVa, GuestVa) { return kStatusInvalidDeviceRequest; }

NTSTATUS io_query_information_refused(GuestVa, uint32_t, uint32_t, GuestVa, GuestVa) { return kStatusInvalidParameter; }

NTSTATUS io_set_io_completion(GuestVa completion, uint32_t, uint32_t, uint32_t status, uint32_t) {
    kernel_log(kLogTrace, "IO", "IoSetIoCompletion: completion=%p status=0x%08X (stubbed)",
               reinterpret_cast<void*>(static_cast<uintptr_t>(completion)), status);
    return 0;
}

NTSTATUS io_synchronous_device_io_control_request(uint32_t ioctl, GuestVa device, GuestVa, uint32_t, GuestVa,
                                                  uint32_t, GuestVa returned_length, uint32_t) {
    if (returned_length && guest_range_valid(returned_length, 4)) store32(returned_length, 0);
    kernel_log(kLogTrace, "IO", "IoSynchronousDeviceIoControlRequest: ioctl=0x%08X device=%p (stubbed)", ioctl,
               reinterpret_cast<void*>(static_cast<uintptr_t>(device)));
    return 0;
}

NTSTATUS io_synchronous_fsd_request(uint32_t major, GuestVa device, GuestVa, uint32_t, GuestVa) {
    kernel_log(kLogTrace, "IO", "IoSynchronousFsdRequest: major=%u device=%p (stubbed)", major,
               reinterpret_cast<void*>(static_cast<uintptr_t>(device)));
    return 0;
}

NTSTATUS iof_call_driver(Ecx device, Edx irp) {
    kernel_log(kLogTrace, "IO", "IofCallDriver: device=%p irp=%p (stubbed)",
               reinterpret_cast<void*>(static_cast<uintptr_t>(device.value)),
               reinterpret_cast<void*>(static_cast<uintptr_t>(irp.value)));
    return 0;
}

// Share access is a driver's business; these leave eax as it was.
void share_access_untouched() {}

// Called as routines, the Ob data exports store their own address into their word.
template <uint32_t Offset>
GuestVa ob_type_word() {
    const GuestVa va = kernel_data_base() + Offset;
    store32(va, va);
    return va;
}

const KernelBridgeRow kRows[] = {
    KERNEL_BRIDGE(35, fsc_get_cache_size),
    KERNEL_BRIDGE(37, fsc_set_cache_size),
    KERNEL_BRIDGE(59, io_allocate_irp),
    KERNEL_STUB_ZERO(60, 7),
    KERNEL_BRIDGE(61, io_build_device_io_control_request),
    KERNEL_BRIDGE(62, io_build_synchronous_fsd_request),
    KERNEL_BRIDGE(65, io_create_device),
    KERNEL_BRIDGE(66, io_create_file),
    KERNEL_BRIDGE(67, io_create_symbolic_link),
    KERNEL_BRIDGE(69, io_delete_symbolic_link),
    KERNEL_BRIDGE(73, io_initialize_irp),
    KERNEL_BRIDGE(74, io_invalid_device_request),
    KERNEL_BRIDGE(75, io_query_information_refused),
    KERNEL_BRIDGE(76, io_query_information_refused),
    KERNEL_BRIDGE_RAW(78, share_access_untouched, 8),
    KERNEL_BRIDGE(79, io_set_io_completion),
    KERNEL_BRIDGE_RAW(80, share_access_untouched, 20),
    KERNEL_STUB_ZERO(81, 2),
    KERNEL_STUB_ZERO(82, 3),
    KERNEL_STUB_ZERO(83, 4),
    KERNEL_BRIDGE(84, io_synchronous_device_io_control_request),
    KERNEL_BRIDGE(85, io_synchronous_fsd_request),
    KERNEL_BRIDGE(86, iof_call_driver),
    KERNEL_STUB_ZERO(87, 0),
    KERNEL_BRIDGE(188, nt_create_directory_object),
    KERNEL_BRIDGE(190, nt_create_file),
    KERNEL_STUB_ZERO(191, 4),
    KERNEL_BRIDGE(195, nt_delete_file),
    KERNEL_BRIDGE(198, nt_flush_buffers_file),
    KERNEL_BRIDGE(200, nt_fs_control_file),
    KERNEL_BRIDGE(202, nt_open_file),
    KERNEL_BRIDGE(203, nt_open_symbolic_link_object),
    KERNEL_BRIDGE(207, nt_query_directory_file),
    KERNEL_STUB_ZERO(208, 7),
    KERNEL_STUB_ZERO(209, 4),
    KERNEL_BRIDGE(210, nt_query_full_attributes_file),
    KERNEL_BRIDGE(211, nt_query_information_file),
    KERNEL_BRIDGE(215, nt_query_symbolic_link_object),
    KERNEL_BRIDGE(218, nt_query_volume_information_file),
    KERNEL_BRIDGE(219, nt_read_file),
    KERNEL_BRIDGE(220, nt_read_file_scatter),
    KERNEL_BRIDGE(226, nt_set_information_file),
    KERNEL_BRIDGE(232, nt_user_io_apc_dispatcher),
    KERNEL_BRIDGE(236, nt_write_file),
    KERNEL_BRIDGE(237, nt_write_file_gather),
    KERNEL_STUB_ZERO(239, 7),
    KERNEL_BRIDGE(240, ob_type_word<kObDirectoryObjectType>),
    KERNEL_STUB_ZERO(241, 6),
    KERNEL_STUB_ZERO(243, 4),
    KERNEL_BRIDGE(245, ob_type_word<kObpObjectHandleTable>),
    KERNEL_BRIDGE(247, ob_reference_object_by_name),
    KERNEL_BRIDGE(249, ob_type_word<kObSymbolicLinkObjectType>),
    KERNEL_STUB_ZERO(359, 1),
};

}  // namespace

std::span<const KernelBridgeRow> kernel_exports_files() { return kRows; }
