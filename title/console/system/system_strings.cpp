// The system library's own string routines: copy and append (stdcall, over the C run-time's),
// and the formatted print (cdecl, at most 1,024 bytes as the library's limit has it).
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "host/kernel/rtl_guest.h"
#include "title/common/guest_bounds.h"
#include "title/console/system/system_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(CrtStrcat, 0x1DA750)  // strcat
GUEST_EXTERN(CrtStrcpy, 0x1DA740)  // strcpy

namespace guest::system {
namespace {
constexpr uint32_t kFormatLimit = 1024;

// dst = routine(dst, src), called as the library calls the run-time.
void string_call(Routine& rt, GuestVa routine, GuestVa from) {
    const GuestVa dst = stack_arg32(0), src = stack_arg32(1);
    push32(src);
    push32(dst);
    rt.call(routine, from);
    pop_args(8);
}
}  // namespace
}  // namespace guest::system

using namespace guest::system;

// LPSTR lstrcpyA(dst, src)
GUEST_FUNCTION(SysStrCopy, 0xFE10048C) {
    string_call(*this, gva::CrtStrcpy, gva::SysStrCopy);
    ret(8);
}

// LPSTR lstrcatA(dst, src)
GUEST_FUNCTION(SysStrAppend, 0xFE100490) {
    string_call(*this, gva::CrtStrcat, gva::SysStrAppend);
    ret(8);
}

// int wsprintfA(buffer, format, ...): the characters written (the output is cut at 1,023).
GUEST_FUNCTION(SysStrFormat, 0xFE100494) {
    const GuestVa buffer = stack_arg32(0);
    uint32_t size = bounds::room(buffer);
    if (size > kFormatLimit) size = kFormatLimit;
    const uint32_t n = guest_vsnprintf(buffer, size, stack_arg32(1), cpu.esp + 12);
    cpu.eax = n == rtl::kAccessViolation ? 0 : n;
    ret();
}
