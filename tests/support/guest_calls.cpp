/*
 * Calls translated guest routines on the shared cpu state and checks what they leave behind. The
 * call_guest variants go through checked_call, which pushes the arguments and a return address,
 * looks the routine up, runs it and compares the stack pointer and kept registers; enter_guest
 * makes the same check on a stack its caller has laid out.
 */
#include "tests/support/guest_calls.h"

#include <gtest/gtest.h>

#include "host/core/translated.h"
#include "tests/support/convention_exceptions.h"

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
        // The failed expectation does not stop the test, so the pushes are undone and the caller
        // gets 0.
        cpu.esp = esp0;
        return 0;
    }
    const KeptRegisters before = kept_registers();
    fn();
    // With two arguments and esp0 at 0x1000, g_last_args is 0xFF8: a cdecl routine must end there,
    // one that removes its arguments at 0x1000.
    expect_convention_kept(va, before, callee_pops ? esp0 : g_last_args);
    cpu.esp = esp0;
    return cpu.eax;
}
}  // namespace

KeptRegisters kept_registers() { return {cpu.ebx, cpu.esi, cpu.edi, cpu.ebp}; }

void expect_convention_kept(GuestVa va, const KeptRegisters& before, uint32_t esp) {
    EXPECT_EQ(cpu.esp, esp) << "stack not balanced by the routine at 0x" << std::hex << va;
    const unsigned changes = convention_changes(va);
    const struct {
        const char* name;
        unsigned bit;
        uint32_t was, is;
    } kept[] = {{"ebx", kChangesEbx, before.ebx, cpu.ebx},
                {"esi", kChangesEsi, before.esi, cpu.esi},
                {"edi", kChangesEdi, before.edi, cpu.edi},
                {"ebp", kChangesEbp, before.ebp, cpu.ebp}};
    for (const auto& r : kept)
        if (!(changes & r.bit)) {
            EXPECT_EQ(r.is, r.was) << "the routine at 0x" << std::hex << va << " did not keep " << r.name;
        }
}

void enter_guest(GuestVa va, uint32_t esp) {
    const GuestFn fn = dispatch_lookup(va);
    ASSERT_NE(fn, nullptr) << std::hex << va;
    const KeptRegisters before = kept_registers();
    fn();
    expect_convention_kept(va, before, esp);
}

uint32_t call_guest(GuestVa va, std::initializer_list<uint32_t> args) { return checked_call(va, args, false); }

uint32_t call_guest_stdcall(GuestVa va, std::initializer_list<uint32_t> args) { return checked_call(va, args, true); }

uint32_t call_guest_thiscall(GuestVa va, GuestVa object, std::initializer_list<uint32_t> args) {
    cpu.ecx = object;
    return checked_call(va, args, true);
}

double call_guest_f(GuestVa va, std::initializer_list<uint32_t> args) {
    const uint32_t top0 = cpu.x87_top;
    call_guest(va, args);
    // The top counts down modulo 8 on a push, so from 0 it must end at 7.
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

// Reads the stack slots after the call, so it sees what the routine left in them, and only until
// later pushes overwrite them.
uint32_t last_arg(unsigned n) { return load32(g_last_args + 4 * n); }
