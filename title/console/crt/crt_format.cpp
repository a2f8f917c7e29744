// The C run-time's formatted output and input: cdecl. Output is formatted by the kernel's
// guest printf and never runs past the end of the destination's mapped region.
#include <cstdint>
#include <cstdio>

#include "host/core/guest_heap.h"
#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "host/kernel/rtl_guest.h"
#include "title/common/guest_bounds.h"
#include "title/console/crt/crt_names.h"
#include "title/console/crt/crt_state.h"

namespace guest::crt {
namespace {
// Characters written, or -1 when the format or an argument is not readable guest memory.
uint32_t format_into(GuestVa dst, GuestVa format, GuestVa args) {
    const uint32_t n = guest_vsnprintf(dst, bounds::room(dst), format, args);
    return n == rtl::kAccessViolation ? 0xFFFFFFFFu : n;
}
constexpr uint32_t kPrintfBuffer = 1024;
}  // namespace
}  // namespace guest::crt

using namespace guest::crt;

// int sprintf(char* buffer, const char* format, ...)
GUEST_FUNCTION(CrtSprintf, 0x1DBEB0) {
    cpu.eax = format_into(stack_arg32(0), stack_arg32(1), cpu.esp + 12);
    ret();
}

// int vsprintf(char* buffer, const char* format, va_list args)
GUEST_FUNCTION(CrtVsprintf, 0x1DBE29) {
    cpu.eax = format_into(stack_arg32(0), stack_arg32(1), stack_arg32(2));
    ret();
}

// int printf(const char* format, ...): to the host's standard output.
GUEST_FUNCTION(CrtPrintf, 0x1DAE85) {
    const GuestVa buffer = heap_alloc(kPrintfBuffer, 16);
    cpu.eax = 0xFFFFFFFFu;
    if (buffer) {
        const uint32_t n = guest_vsnprintf(buffer, kPrintfBuffer, stack_arg32(0), cpu.esp + 8);
        if (n != rtl::kAccessViolation) {
            std::fwrite(guest_ptr(buffer), 1, n, stdout);
            std::fflush(stdout);
            cpu.eax = n;
        }
        heap_free(buffer);
    }
    ret();
}

// int sscanf(const char* input, const char* format, ...)
GUEST_FUNCTION(CrtSscanf, 0x1DDE8F) {
    cpu.eax = crt::scan(stack_arg32(0), stack_arg32(1), cpu.esp + 12);
    ret();
}
