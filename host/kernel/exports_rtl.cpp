// The Rtl and interlocked exports as rows of the kernel's bridge table, and the services the
// run-time library takes from the kernel call layer (guest heap, kernel log).
//
// The kernel call layer's headers are in host/kernel; until that layer is part of the build
// this file has nothing to register and compiles to nothing.

#include <span>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/kernel/guest_printf.h"
#include "host/kernel/interlocked.h"
#include "host/kernel/kernel_bridge.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/kernel/rtl_exception.h"
#include "host/kernel/rtl_guest.h"
#include "host/kernel/rtl_memory.h"
#include "host/kernel/rtl_string.h"
#include "host/kernel/rtl_time.h"

// Listed among the areas of export_table.cpp.
std::span<const KernelBridgeRow> kernel_exports_rtl();

namespace {

// The register-argument (fastcall) interlocked exports: ecx, then edx.
uint32_t interlocked_increment_fast(Ecx addend) { return interlocked_increment(addend.value); }
uint32_t interlocked_decrement_fast(Ecx addend) { return interlocked_decrement(addend.value); }
uint32_t interlocked_exchange_fast(Ecx target, Edx value) { return interlocked_exchange(target.value, value.value); }
uint32_t interlocked_exchange_add_fast(Ecx addend, Edx value) {
    return interlocked_exchange_add(addend.value, value.value);
}
// InterlockedCompareExchange takes its comparand in eax as well.
void bridge_interlocked_compare_exchange() { cpu.eax = interlocked_compare_exchange(cpu.ecx, cpu.edx, cpu.eax); }

// The variadic printf forms: their arguments start at the stack slot after Format. The
// caller removes every argument, so the dispatcher pops nothing.
void bridge_rtl_snprintf() {
    GuestVa sp = cpu.esp;
    cpu.eax = rtl_snprintf(load32(sp), load32(sp + 4), load32(sp + 8), sp + 12);
}
void bridge_rtl_sprintf() {
    GuestVa sp = cpu.esp;
    cpu.eax = rtl_sprintf(load32(sp), load32(sp + 4), sp + 8);
}

GuestVa rtl_heap_alloc(uint32_t size, uint32_t align) {
    return g_kernel_hooks.heap_alloc ? g_kernel_hooks.heap_alloc(size, align) : 0;
}
void rtl_heap_free(GuestVa va) {
    if (g_kernel_hooks.heap_free) g_kernel_hooks.heap_free(va);
}
void rtl_kernel_log(int32_t level, const char* category, const char* text) { kernel_log(level, category, "%s", text); }

const KernelBridgeRow kRows[] = {
    // Interlocked operations, lists and the read-write lock.
    KernelBridgeRow{51, &bridge_interlocked_compare_exchange, 0},
    KERNEL_BRIDGE(52, interlocked_decrement_fast),
    KERNEL_BRIDGE(53, interlocked_increment_fast),
    KERNEL_BRIDGE(54, interlocked_exchange_fast),
    KERNEL_BRIDGE(55, interlocked_exchange_add_fast),
    KERNEL_BRIDGE(18, ex_initialize_read_write_lock),
    KERNEL_BRIDGE(19, ex_interlocked_add_large_integer),
    KERNEL_BRIDGE(20, ex_interlocked_add_large_statistic),
    KERNEL_BRIDGE(21, ex_interlocked_compare_exchange64),
    KERNEL_BRIDGE(32, exf_interlocked_insert_head_list),
    KERNEL_BRIDGE(33, exf_interlocked_insert_tail_list),
    KERNEL_BRIDGE(34, exf_interlocked_remove_head_list),
    // Counted strings.
    KERNEL_BRIDGE(289, rtl_init_ansi_string),
    KERNEL_BRIDGE(290, rtl_init_unicode_string),
    KERNEL_BRIDGE(274, rtl_create_unicode_string),
    KERNEL_BRIDGE(286, rtl_free_string),
    KERNEL_BRIDGE(287, rtl_free_string),
    KERNEL_BRIDGE(260, rtl_ansi_string_to_unicode_string),
    KERNEL_BRIDGE(308, rtl_unicode_string_to_ansi_string),
    KERNEL_BRIDGE(261, rtl_append_string_to_string),
    KERNEL_BRIDGE(262, rtl_append_string_to_string),
    KERNEL_BRIDGE(263, rtl_append_unicode_to_string),
    KERNEL_BRIDGE(272, rtl_copy_string),
    KERNEL_BRIDGE(273, rtl_copy_string),
    KERNEL_BRIDGE(299, rtl_multi_byte_to_unicode_n),
    KERNEL_BRIDGE(300, rtl_multi_byte_to_unicode_size),
    KERNEL_BRIDGE(310, rtl_unicode_to_multi_byte_n),
    KERNEL_BRIDGE(311, rtl_unicode_to_multi_byte_size),
    KERNEL_BRIDGE(315, rtl_upcase_unicode_to_multi_byte_n),
    KERNEL_BRIDGE(270, rtl_compare_string),
    KERNEL_BRIDGE(271, rtl_compare_unicode_string),
    KERNEL_BRIDGE(279, rtl_equal_string),
    KERNEL_BRIDGE(280, rtl_equal_unicode_string),
    KERNEL_BRIDGE(275, rtl_downcase_unicode_char),
    KERNEL_BRIDGE(313, rtl_upcase_unicode_char),
    KERNEL_BRIDGE(296, rtl_lower_char),
    KERNEL_BRIDGE(316, rtl_upper_char),
    KERNEL_BRIDGE(276, rtl_downcase_unicode_string),
    KERNEL_BRIDGE(314, rtl_upcase_unicode_string),
    KERNEL_BRIDGE(317, rtl_upper_string),
    // Integers and memory.
    KERNEL_BRIDGE(267, rtl_char_to_integer),
    KERNEL_BRIDGE(309, rtl_unicode_string_to_integer),
    KERNEL_BRIDGE(292, rtl_integer_to_char),
    KERNEL_BRIDGE(293, rtl_integer_to_unicode_string),
    KERNEL_BRIDGE(268, rtl_compare_memory),
    KERNEL_BRIDGE(269, rtl_compare_memory_ulong),
    KERNEL_BRIDGE(284, rtl_fill_memory),
    KERNEL_BRIDGE(285, rtl_fill_memory_ulong),
    KERNEL_BRIDGE(298, rtl_move_memory),
    KERNEL_BRIDGE(320, rtl_zero_memory),
    // Time, formatting, exceptions and arithmetic.
    KERNEL_BRIDGE(304, rtl_time_fields_to_time),
    KERNEL_BRIDGE(305, rtl_time_to_time_fields),
    KernelBridgeRow{361, &bridge_rtl_snprintf, 0},
    KernelBridgeRow{362, &bridge_rtl_sprintf, 0},
    KERNEL_BRIDGE_CDECL(363, rtl_vsnprintf),
    KERNEL_BRIDGE_CDECL(364, rtl_vsprintf),
    KERNEL_BRIDGE(302, rtl_raise_exception),
    KERNEL_BRIDGE(303, rtl_raise_status),
    KERNEL_BRIDGE(312, rtl_unwind),
    KERNEL_BRIDGE(264, rtl_assert),
    KERNEL_BRIDGE(352, rtl_rip),
    KERNEL_BRIDGE(265, rtl_capture_context),
    KERNEL_BRIDGE(288, rtl_get_callers_address),
    KERNEL_BRIDGE(301, rtl_nt_status_to_dos_error),
    KERNEL_BRIDGE(281, rtl_extended_integer_multiply),
    KERNEL_BRIDGE(282, rtl_extended_large_integer_divide),
    // RtlExtendedMagicDivide shares the divide routine and its 16 argument bytes; the
    // console's own contract (a magic multiplier and a shift) is not served.
    KERNEL_BRIDGE(283, rtl_extended_large_integer_divide),
    KERNEL_BRIDGE(307, rtl_ulong_byte_swap),
    KERNEL_BRIDGE(318, rtl_ushort_byte_swap),
};

}  // namespace

std::span<const KernelBridgeRow> kernel_exports_rtl() {
    // The table is built once at boot, before any guest code runs: the place to connect the
    // run-time library to the kernel's heap and log. Hooks a test or a module set stay.
    static const bool connected = [] {
        if (!g_rtl_hooks.heap_alloc) g_rtl_hooks.heap_alloc = rtl_heap_alloc;
        if (!g_rtl_hooks.heap_free) g_rtl_hooks.heap_free = rtl_heap_free;
        if (!g_rtl_hooks.log) g_rtl_hooks.log = rtl_kernel_log;
        return true;
    }();
    (void)connected;
    return kRows;
}
