// The kernel exports of handles, dispatcher objects, waits and critical sections, registered
// as bridges of the kernel call layer (one row per ordinal), and the services of that layer
// the object modules use.
#include "host/kernel/critical_sections.h"
#include "host/kernel/dispatcher_objects.h"
#include "host/kernel/handles.h"
#include "host/kernel/waits.h"

#include <cstdarg>
#include <span>

#include "host/kernel/kernel_bridge.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_log.h"

std::span<const KernelBridgeRow> kernel_exports_objects();

namespace {

// ObfReferenceObject and ObfDereferenceObject are fastcall: the object comes in ecx.
NTSTATUS obf_reference_object_ecx(Ecx object) { return obf_reference_object(object.value); }
NTSTATUS obf_dereference_object_ecx(Ecx object) { return obf_dereference_object(object.value); }

const KernelBridgeRow kRows[] = {
    KERNEL_BRIDGE(106, ke_initialize_device_queue),
    KERNEL_BRIDGE(108, ke_initialize_event),
    KERNEL_BRIDGE(110, ke_initialize_mutant),
    KERNEL_BRIDGE(111, ke_initialize_queue),
    KERNEL_BRIDGE(112, ke_initialize_semaphore),
    KERNEL_BRIDGE(123, ke_pulse_event),
    KERNEL_BRIDGE(131, ke_release_mutant),
    KERNEL_BRIDGE(132, ke_release_semaphore),
    KERNEL_BRIDGE(138, ke_reset_event),
    KERNEL_BRIDGE(145, ke_set_event),
    KERNEL_BRIDGE(146, ke_set_event_boost_priority),
    KERNEL_BRIDGE(158, ke_wait_for_multiple_objects),
    KERNEL_BRIDGE(159, ke_wait_for_single_object),
    KERNEL_BRIDGE(186, nt_clear_event),
    KERNEL_BRIDGE(187, nt_close),
    KERNEL_BRIDGE(189, nt_create_event),
    KERNEL_BRIDGE(192, nt_create_mutant),
    KERNEL_BRIDGE(193, nt_create_semaphore),
    KERNEL_BRIDGE(197, nt_duplicate_object),
    KERNEL_BRIDGE(205, nt_pulse_event),
    KERNEL_BRIDGE(221, nt_release_mutant),
    KERNEL_BRIDGE(222, nt_release_semaphore),
    KERNEL_BRIDGE(225, nt_set_event),
    KERNEL_BRIDGE(233, nt_wait_for_single_object),
    KERNEL_BRIDGE(234, nt_wait_for_single_object_ex),
    KERNEL_BRIDGE(235, nt_wait_for_multiple_objects_ex),
    KERNEL_BRIDGE(246, ob_reference_object_by_handle),
    KERNEL_BRIDGE(250, obf_dereference_object_ecx),
    KERNEL_BRIDGE(251, obf_reference_object_ecx),
    KERNEL_BRIDGE(277, rtl_enter_critical_section),
    KERNEL_BRIDGE(278, rtl_enter_critical_section),
    KERNEL_BRIDGE(291, rtl_initialize_critical_section),
    KERNEL_BRIDGE(294, rtl_leave_critical_section),
    KERNEL_BRIDGE(295, rtl_leave_critical_section),
    KERNEL_BRIDGE(306, rtl_try_enter_critical_section),
};

void log_line(int level, const char* category, const char* text) { kernel_log(level, category, "%s", text); }

bool call_traced() { return kernel_call_count() <= kernel_log_budget(); }

}  // namespace

std::span<const KernelBridgeRow> kernel_exports_objects() { return kRows; }

// Connects the object modules to the kernel call layer's log, log budget and guest-buffer
// check. The hooks of the threads, the file I/O and the guest CPU lock are added by those
// modules to the same record.
void kernel_objects_connect_call_layer() {
    KernelObjectHooks hooks = kernel_object_hooks();
    hooks.log = log_line;
    hooks.call_traced = call_traced;
    hooks.buffer_check = guest_buffer_check;
    kernel_object_hooks_install(hooks);
}
