// The console C run-time's memory routines that title code calls by guest address: cdecl,
// the destination returned in eax, the caller pops its arguments.
#include <cstdint>
#include <cstring>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"

namespace guest::crt {
namespace {
// Bytes of [a, a + n) that lie below the end of the 32-bit guest space. A range that would
// run past it (the guest would have faulted) is cut there instead of reaching host memory
// beyond the window.
uint32_t clamp_to_space(GuestVa a, uint32_t n) {
    const uint64_t room = (uint64_t{1} << 32) - a;
    return n < room ? n : static_cast<uint32_t>(room);
}
}  // namespace
}  // namespace guest::crt

using namespace guest::crt;

// void* memcpy(void* dst, const void* src, size_t n). Overlapping ranges are moved as memmove
// does, which is what the callers get from the run-time's forward copy for the ranges they
// pass and never worse.
GUEST_FUNCTION(CrtMemcpy, 0x1DA8D0) {
    GuestVa dst = stack_arg32(0), src = stack_arg32(1);
    uint32_t n = stack_arg32(2);
    n = clamp_to_space(dst, clamp_to_space(src, n));
    std::memmove(guest_ptr(dst), guest_ptr(src), n);
    guest_barrier();
    cpu.eax = dst;
    ret();
}

// void* memset(void* dst, int c, size_t n)
GUEST_FUNCTION(CrtMemset, 0x1DAD80) {
    GuestVa dst = stack_arg32(0);
    uint32_t c = stack_arg32(1), n = clamp_to_space(dst, stack_arg32(2));
    std::memset(guest_ptr(dst), static_cast<int>(c & 0xFF), n);
    guest_barrier();
    cpu.eax = dst;
    ret();
}

// int memcmp(const void* a, const void* b, size_t n): -1, 0 or 1 by the first differing byte,
// compared unsigned; 0 for n = 0. The bytes compared stay inside the guest space.
GUEST_FUNCTION(CrtMemcmp, 0xFE10005C) {
    const GuestVa a = stack_arg32(0), b = stack_arg32(1);
    const uint32_t n = clamp_to_space(a, clamp_to_space(b, stack_arg32(2)));
    const int r = n == 0 ? 0 : std::memcmp(guest_ptr(a), guest_ptr(b), n);
    guest_barrier();
    cpu.eax = r < 0 ? 0xFFFFFFFFu : r > 0 ? 1u : 0u;
    ret();
}
