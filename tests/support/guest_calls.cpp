#include "tests/support/guest_calls.h"

#include <gtest/gtest.h>

#include "host/core/translated.h"

namespace {
GuestVa g_last_args = 0;

// The call of every checked helper: esp must come back above the return address (cdecl) or
// above the arguments too (the routine removes them).
uint32_t checked_call(GuestVa va, std::initializer_list<uint32_t> args, bool callee_pops) {
    const uint32_t esp0 = cpu.esp;
    guest::push_args(args);
    g_last_args = cpu.esp;
    push32(kTestReturn);
    GuestFn fn = dispatch_lookup(va);
    EXPECT_NE(fn, nullptr) << std::hex << va;
    if (!fn) {
        cpu.esp = esp0;
        return 0;
    }
    const uint32_t ebp0 = cpu.ebp;
    fn();
    EXPECT_EQ(cpu.esp, callee_pops ? esp0 : g_last_args)
        << "stack not balanced by the routine at " << std::hex << va << (callee_pops ? " (it removes its arguments)" : "");
    EXPECT_EQ(cpu.ebp, ebp0) << "ebp not restored";
    cpu.esp = esp0;
    return cpu.eax;
}
}  // namespace

uint32_t call_guest(GuestVa va, std::initializer_list<uint32_t> args) { return checked_call(va, args, false); }

uint32_t call_guest_stdcall(GuestVa va, std::initializer_list<uint32_t> args) { return checked_call(va, args, true); }

uint32_t call_guest_thiscall(GuestVa va, GuestVa object, std::initializer_list<uint32_t> args) {
    cpu.ecx = object;
    return checked_call(va, args, true);
}

double call_guest_f(GuestVa va, std::initializer_list<uint32_t> args) {
    const uint32_t top0 = cpu.x87_top;
    call_guest(va, args);
    EXPECT_EQ(cpu.x87_top, (top0 - 1) & 7) << "one value expected on the x87 stack";
    double v = st(0);
    cpu.x87_top = top0;
    return v;
}

void call_guest_v(GuestVa va, std::initializer_list<uint32_t> args) {
    const uint32_t top0 = cpu.x87_top;
    call_guest(va, args);
    EXPECT_EQ(cpu.x87_top, top0) << "x87 stack not balanced";
}

uint32_t last_arg(unsigned n) { return load32(g_last_args + 4 * n); }
