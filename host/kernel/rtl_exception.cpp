/*
 * Answers the guest's exception calls on the host. Raising an exception or a status only logs and
 * returns to the caller, with no search for a handler. Unwinding does the real work: it walks the
 * registration records linked from the word at fs_base, unlinks them one by one and runs their
 * handlers on the guest stack. Assertions and rips become log lines, and the context and caller
 * queries write zeros where the address is mapped.
 */
#include "host/kernel/rtl_exception.h"

#include <atomic>
#include <cfenv>
#include <cstdio>
#include <cstring>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/kernel/rtl_guest.h"
#include "host/platform/log.h"

using namespace rtl;

namespace {

// A guest text argument of a log line: "?" for a zero or unmapped address, at most 255
// characters.
const char* guest_text(GuestVa va, char (&buf)[256]) {
    uint32_t n;
    if (va == 0 || !guest_strlen8(va, sizeof buf - 1, n)) return "?";
    guest_read(va, buf, n);
    buf[n] = 0;
    return buf;
}

constexpr GuestVa kEndOfChain = 0xFFFFFFFF;
constexpr uint32_t kMaxUnwindRecords = 64;

// The host routine of a handler address: a translated function, a special target, or a
// kernel import (which selects its slot on the way).
GuestFn resolve_handler(GuestVa handler) {
    // The kernel import comes last because that lookup also selects a slot, which must not happen
    // for an address the others resolve.
    if (GuestFn fn = dispatch_lookup(handler)) return fn;
    if (GuestFn fn = special_call_target(handler)) return fn;
    return kernel_thunk_target(handler);
}

}  // namespace

void rtl_raise_exception(GuestVa exception_record) {
    static std::atomic<int> calls{0};
    uint32_t code = 0;
    // A null or unmapped record leaves the code 0, which is logged like another code.
    if (exception_record != 0 && guest_range_ok(exception_record, 4)) code = load32(exception_record);
    int n = calls.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n <= 10) {
        LOG_INFO(kernel, "RtlRaiseException: record=0x%08X code=0x%08X (#%d)", exception_record, code,
                     n);
    }
    if (code >= 0xC0000090 && code <= 0xC0000096) std::feclearexcept(FE_ALL_EXCEPT);
}

void rtl_raise_status(uint32_t status) {
    LOG_INFO(kernel, "RtlRaiseStatus: 0x%08X (swallowed)", status);
}

void rtl_unwind(GuestVa target_frame, GuestVa target_ip, GuestVa exception_record, uint32_t return_value) {
    GuestVa tib = cpu.fs_base;
    if (!guest_range_ok(tib, 4)) return;
    GuestVa head = load32(tib);

    bool own_record = exception_record == 0;
    if (own_record) {
        // Without a caller's record, one is carved from the guest stack, so handlers run below it.
        // Each way out from here must give the same bytes back to esp.
        cpu.esp -= kExceptionRecordSize;
        exception_record = cpu.esp;
        if (!guest_range_ok(exception_record, kExceptionRecordSize)) {
            cpu.esp += kExceptionRecordSize;
            return;
        }
        std::memset(guest_ptr(exception_record), 0, kExceptionRecordSize);
        store32(exception_record, kStatusUnwind);
    }
    if (guest_range_ok(exception_record, 8)) {
        uint32_t flags = kExceptionUnwinding | (target_frame == 0 ? kExceptionExitUnwind : 0);
        store32(exception_record + 4, load32(exception_record + 4) | flags);
    }

    // Records must lie on the main guest stack, 4-aligned and rising.
    GuestVa stack_base = 0;
    uint32_t stack_size = 0;
    // The minimum of 16 keeps the upper bound in the loop from wrapping below the stack base.
    // Without a known main stack no handler runs.
    bool have_stack = g_rtl_hooks.main_stack && g_rtl_hooks.main_stack(&stack_base, &stack_size) && stack_size >= 16;
    GuestVa previous = 0;
    GuestVa rec = head;
    for (uint32_t walked = 0; have_stack && walked < kMaxUnwindRecords; ++walked) {
        if (rec == 0 || rec == kEndOfChain || rec == target_frame || rec % 4 != 0) break;
        // Strictly rising addresses rule out a looping chain. With a base of 0x00100000 and a size
        // of 0x10000, the last record accepted is at 0x0010FFF0.
        if (rec < stack_base || rec > stack_base + stack_size - 16 || rec <= previous) break;
        GuestVa next = load32(rec);
        GuestVa handler = load32(rec + 4);
        // Unlinked before its handler runs, so a nested unwind starts at the next record. Both
        // words were read beforehand, because the handler may overwrite the record.
        store32(tib, next);
        if (GuestFn fn = handler ? resolve_handler(handler) : nullptr) {
            if (g_rtl_hooks.cpu_enter_callback) g_rtl_hooks.cpu_enter_callback();
            uint32_t saved_esp = cpu.esp;
            // handler(ExceptionRecord, EstablisherFrame, 0, 0), return address 0
            cpu.esp -= 20;
            store32(cpu.esp, 0);
            store32(cpu.esp + 4, exception_record);
            store32(cpu.esp + 8, rec);
            store32(cpu.esp + 12, 0);
            store32(cpu.esp + 16, 0);
            fn();
            // The handler's result is ignored; whatever it popped, the arguments are gone.
            cpu.esp = saved_esp;
            if (g_rtl_hooks.cpu_leave_callback) g_rtl_hooks.cpu_leave_callback();
        }
        previous = rec;
        rec = next;
    }

    // The target becomes the head even when the walk stopped early. With target 0 the head stays
    // at the last link stored by the walk.
    if (target_frame != 0 && target_frame != kEndOfChain) store32(tib, target_frame);
    if (own_record) cpu.esp += kExceptionRecordSize;
}

void rtl_assert(GuestVa failed_assertion, GuestVa file_name, uint32_t line_number) {
    char a[256], f[256];
    // Each text needs its own buffer, since both must live until the line is formatted.
    rtl_log(0, "RTL", "RtlAssert: %s:%u %s", guest_text(file_name, f), line_number, guest_text(failed_assertion, a));
}

void rtl_rip(GuestVa api_name, GuestVa expression, GuestVa message) {
    char a[256], e[256], m[256];
    rtl_log(0, "RTL", "RtlRip: %s - %s: %s", guest_text(api_name, a), guest_text(expression, e),
            guest_text(message, m));
}

// No registers are captured: the guest gets a record of zeros, and an unmapped one is left alone.
void rtl_capture_context(GuestVa context_record) {
    if (context_record != 0 && guest_range_ok(context_record, kContextRecordSize))
        std::memset(guest_ptr(context_record), 0, kContextRecordSize);
}

void rtl_get_callers_address(GuestVa callers_address, GuestVa callers_caller) {
    // The two outputs are checked separately, so a bad address for one does not keep the other
    // from being cleared.
    if (callers_address != 0 && guest_range_ok(callers_address, 4)) store32(callers_address, 0);
    if (callers_caller != 0 && guest_range_ok(callers_caller, 4)) store32(callers_caller, 0);
}
