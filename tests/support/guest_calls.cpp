#include "tests/support/guest_calls.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/core/translated.h"

namespace {
GuestVa g_last_args = 0;
}  // namespace

uint32_t call_guest(GuestVa va, std::initializer_list<uint32_t> args) {
    const uint32_t esp0 = cpu.esp;
    std::vector<uint32_t> a(args);
    for (size_t i = a.size(); i-- > 0;) push32(a[i]);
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
    EXPECT_EQ(cpu.esp, g_last_args) << "stack not balanced";
    EXPECT_EQ(cpu.ebp, ebp0) << "ebp not restored";
    cpu.esp = esp0;
    return cpu.eax;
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
