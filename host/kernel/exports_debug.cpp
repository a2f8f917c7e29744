// Debug exports, the shared stubs and the host's own ordinals 374-378.
#include <cstdio>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/kernel/export_table.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/platform/log.h"

namespace {

constexpr uint32_t kDbgPrintMax = 512;

// DbgPrint prints its format string unformatted (the title's debug text is not worth a
// formatter over guest varargs), while the kernel calls are traced.
uint32_t dbg_print(GuestVa format) {
    if (!format || kernel_call_count() > kernel_log_budget()) return 0;
    char text[kDbgPrintMax + 1];
    const uint32_t limit = guest_readable(format, kDbgPrintMax);
    uint32_t n = 0;
    while (n < limit && (text[n] = static_cast<char>(load8(format + n))) != 0) ++n;
    LOG_INFO(title, "%.*s", static_cast<int>(n), text);
    return 0;
}

void break_into_debugger() {
    if (g_kernel_host.debugger_present()) g_kernel_host.debug_break();
}

uint32_t dbg_break_point() {
    kernel_log(kLogWarn, "HAL", "DbgBreakPoint called by title");
    break_into_debugger();
    return 0;
}

uint32_t dbg_break_point_with_status(uint32_t status) {
    break_into_debugger();
    return 0;
}

uint32_t ke_bug_check(uint32_t code) {
    LOG_INFO(kernel, "*** KeBugCheck: code=0x%08X ***", code);
    return 0;
}

uint32_t ke_bug_check_ex(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
    LOG_INFO(kernel, "*** KeBugCheckEx: code=0x%08X (0x%08X, 0x%08X, 0x%08X, 0x%08X) ***", code, p1,
                 p2, p3, p4);
    return 0;
}

uint32_t kd_debugger_not_present() { return 1; }

GuestVa ki_bug_check_data() { return kernel_data_base() + kKernelDataBugCheck; }

// Frees a guest heap block (ExFreePool and the other release exports).
uint32_t free_block(GuestVa block) {
    if (block && g_kernel_hooks.heap_free) g_kernel_hooks.heap_free(block);
    return 0;
}
uint32_t free_block2(GuestVa block, uint32_t) { return free_block(block); }

GuestVa host_allocate_zeroed(uint32_t size, uint32_t) {
    if (!size || !g_kernel_hooks.heap_alloc) return 0;
    GuestVa va = g_kernel_hooks.heap_alloc(size, 16);
    if (va) std::memset(guest_ptr(va), 0, size);
    return va;
}
uint32_t host_free(GuestVa block, uint32_t) { return free_block(block); }
uint32_t host_page_granularity() { return 0x10000; }
uint32_t host_return_first(uint32_t value, uint32_t) { return value; }

constexpr KernelBridgeRow kRows[] = {
    KERNEL_BRIDGE(5, dbg_break_point),
    KERNEL_BRIDGE(6, dbg_break_point_with_status),
    KERNEL_BRIDGE_CDECL(8, dbg_print),
    KERNEL_BRIDGE(95, ke_bug_check),
    KERNEL_BRIDGE(96, ke_bug_check_ex),
    KERNEL_BRIDGE(89, kd_debugger_not_present),
    KERNEL_BRIDGE(162, ki_bug_check_data),
    KERNEL_BRIDGE(17, free_block),
    KERNEL_BRIDGE(68, free_block),
    KERNEL_BRIDGE(72, free_block),
    KERNEL_BRIDGE(172, free_block2),
    KERNEL_BRIDGE(183, free_block2),
    KERNEL_BRIDGE(374, host_allocate_zeroed),
    KERNEL_BRIDGE(375, host_free),
    KERNEL_BRIDGE(376, host_page_granularity),
    KERNEL_BRIDGE(378, host_return_first),

    // Shared stubs: the export is accepted and answers 0. Each row names the argument count
    // of its export, so the guest stack stays balanced.
    KERNEL_STUB_ZERO(7, 3), KERNEL_STUB_ZERO(11, 3), KERNEL_STUB_ZERO(25, 3), KERNEL_STUB_ZERO(114, 3),
    KERNEL_STUB_ZERO(201, 3), KERNEL_STUB_ZERO(332, 3),

    KERNEL_STUB_ZERO(10, 2), KERNEL_STUB_ZERO(43, 2), KERNEL_STUB_ZERO(94, 2), KERNEL_STUB_ZERO(115, 2),
    KERNEL_STUB_ZERO(116, 2), KERNEL_STUB_ZERO(117, 2), KERNEL_STUB_ZERO(133, 2), KERNEL_STUB_ZERO(135, 2),
    KERNEL_STUB_ZERO(144, 2), KERNEL_STUB_ZERO(147, 2), KERNEL_STUB_ZERO(148, 2), KERNEL_STUB_ZERO(257, 2),
    KERNEL_STUB_ZERO(377, 2),

    KERNEL_STUB_ZERO(12, 1), KERNEL_STUB_ZERO(13, 1), KERNEL_STUB_ZERO(26, 1), KERNEL_STUB_ZERO(27, 1),
    KERNEL_STUB_ZERO(28, 1), KERNEL_STUB_ZERO(77, 1), KERNEL_STUB_ZERO(90, 1), KERNEL_STUB_ZERO(91, 1),
    KERNEL_STUB_ZERO(92, 1), KERNEL_STUB_ZERO(134, 1), KERNEL_STUB_ZERO(136, 1), KERNEL_STUB_ZERO(141, 1),
    KERNEL_STUB_ZERO(155, 1), KERNEL_STUB_ZERO(163, 1), KERNEL_STUB_ZERO(242, 1), KERNEL_STUB_ZERO(248, 1),
    KERNEL_STUB_ZERO(366, 1),

    KERNEL_STUB_ZERO(63, 5), KERNEL_STUB_ZERO(206, 5), KERNEL_STUB_ZERO(212, 5), KERNEL_STUB_ZERO(213, 5),
    KERNEL_STUB_ZERO(214, 5), KERNEL_STUB_ZERO(216, 5), KERNEL_STUB_ZERO(223, 5), KERNEL_STUB_ZERO(227, 5),
    KERNEL_STUB_ZERO(230, 5), KERNEL_STUB_ZERO(244, 5),

    // Answers 0 whatever it is asked: IRQL queries, debugger flags, critical regions, the
    // device lists, the shutdown registration. (KeGetCurrentIrql answers the tracked level and
    // is served with the IRQL exports.)
    KERNEL_STUB_ZERO(36, 0), KERNEL_STUB_ZERO(47, 2), KERNEL_STUB_ZERO(56, 0), KERNEL_STUB_ZERO(57, 0),
    KERNEL_STUB_ZERO(58, 0), KERNEL_STUB_ZERO(88, 0), KERNEL_STUB_ZERO(101, 0), KERNEL_STUB_ZERO(104, 0),
    KERNEL_STUB_ZERO(121, 0), KERNEL_STUB_ZERO(122, 0), KERNEL_STUB_ZERO(130, 0),
    KERNEL_STUB_ZERO(178, 3), KERNEL_STUB_ZERO(266, 5), KERNEL_STUB_ZERO(297, 2), KERNEL_STUB_ZERO(319, 3),
    KERNEL_STUB_ZERO(365, 0),

    // Software interrupts, interrupt disabling, the floating-point state and the key length.
    KERNEL_STUB_ZERO(38, 1), KERNEL_STUB_ZERO(48, 1), KERNEL_STUB_ZERO(39, 2), KERNEL_STUB_ZERO(139, 1),
    KERNEL_STUB_ZERO(142, 1), KERNEL_STUB_ZERO(343, 1),
};

}  // namespace

std::span<const KernelBridgeRow> kernel_exports_debug() { return kRows; }
