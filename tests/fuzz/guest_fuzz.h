#pragma once
// What the fuzz targets over translated title code share: a guest window with a stack, calls of
// guest routines from the host, the stack arguments of a host fake, and checks that abort.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "host/core/guest_call.h"
#include "host/core/translated.h"
#include "tests/support/guest_window.h"

// Maps the window and points the guest stack at stack_top.
inline void fuzz_guest_start(GuestVa stack_top) {
    test_guest_window();
    guest_cpu_reset();
    cpu.esp = stack_top;
}

// The routine called with args; its eax.
inline uint32_t fuzz_call(GuestVa routine, std::initializer_list<uint32_t> args) {
    uint32_t eax = 0;
    guest_call(routine, args, 0, &eax);
    return eax;
}

// Stack argument n of the guest call a host fake is serving.
inline uint32_t fuzz_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// A breach names its line and aborts.
inline void fuzz_check_at(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}
#define FUZZ_CHECK(ok) fuzz_check_at(ok, __LINE__)
