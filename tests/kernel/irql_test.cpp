// Per-thread IRQL: the gate taken at DISPATCH_LEVEL and given back at the lowering (with the
// pending interrupts delivered first), the TIB mirror, the raise bookkeeping with the gate on
// and off, and the interrupt exports.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/kernel/interrupt_gate.h"
#include "host/kernel/irql.h"
#include "host/platform/host_thread.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"

namespace {

// Each test starts without the switches, hooks and thread count an earlier one left.
using InterruptExports = GuestThreadsTest;
using Irql = GuestThreadsTest;
using IrqlGateOff = GuestThreadsTest;

constexpr GuestVa kInterruptObject = 0x00200000;  // guest RAM above the title in the layout

std::atomic<int> g_isr_runs{0};
std::atomic<unsigned long> g_isr_thread{0};
uint32_t g_isr_args[2];
uint32_t g_isr_irql;
// The value the ISR returns in eax. connect_isr does not reset it, so a test that depends on the
// result sets it first.
uint32_t g_isr_eax = 1;

// Plays the guest's interrupt routine and records what it was called with. It pops 12 bytes as the
// callee: the return address and two 4-byte arguments.
void isr_routine() {
    g_isr_runs.fetch_add(1);
    g_isr_thread = host_thread_id();
    g_isr_args[0] = guest_arg(0);
    g_isr_args[1] = guest_arg(1);
    g_isr_irql = cpu.irql;
    cpu.eax = g_isr_eax;
    cpu.esp += 12;
}

// Clears the run records, makes kTestRoutine0 callable and only then connects the object, so an
// interrupt on the vector finds a routine to run.
GuestVa connect_isr(uint32_t vector, uint32_t context) {
    g_isr_runs = 0;
    g_isr_thread = 0;
    dispatch_replace(kTestRoutine0, as_fake<isr_routine>);
    ke_initialize_interrupt(kInterruptObject, kTestRoutine0, context, vector, 0, 0, 0);
    EXPECT_EQ(ke_connect_interrupt(kInterruptObject), 1u);
    return kInterruptObject;
}

// Host-side handler that forwards to whatever guest ISR is connected on vector 3, so the test must
// connect its routine on that same vector.
void vblank_like_source() { call_guest_isr(3); }

TEST_F(Irql, RaiseToDispatchHoldsTheGateAndTheLoweringDeliversAPostedInterrupt) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    layout_on_this_thread();
    connect_isr(3, 0xC0);
    irq_register_isr(kIrqVblank, vblank_like_source);

    EXPECT_EQ(kf_raise_irql(2), 0u);
    EXPECT_EQ(ke_get_current_irql(), 2u);
    EXPECT_EQ(load8(cpu.fs_base + kTibIrqlOffset), 2u);
    EXPECT_EQ(gate_holder(), host_thread_id());
    EXPECT_EQ(irql_raise_depth(), 1);
    EXPECT_TRUE(irql_is_raised());

    // The post comes from another thread while this one holds the gate. It returns 0 and the ISR
    // does not run there; the interrupt stays pending.
    std::thread([] { EXPECT_EQ(irq_post(kIrqVblank), 0); }).join();
    EXPECT_EQ(g_isr_runs.load(), 0);
    // The lowering runs the pending ISR on this thread. The routine sees level 16, and once the
    // call returns the level is 0 and the gate is free.
    kf_lower_irql(0);
    EXPECT_EQ(g_isr_runs.load(), 1);
    EXPECT_EQ(g_isr_thread.load(), host_thread_id());
    EXPECT_EQ(g_isr_irql, 16u);
    EXPECT_EQ(gate_holder(), 0u);
    EXPECT_EQ(ke_get_current_irql(), 0u);
    EXPECT_EQ(load8(cpu.fs_base + kTibIrqlOffset), 0u);
    EXPECT_EQ(irql_raise_depth(), 0);
}

TEST_F(Irql, AnotherThreadRaisingWaitsForTheGate) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    layout_on_this_thread();
    // The gate is taken before the other thread starts, so that thread is certain to find it held.
    ke_raise_irql_to_dpc_level();
    std::atomic<bool> raised{false};
    std::thread other([&] {
        layout_on_this_thread();
        cpu.fs_base = thread_tib_create();  // each thread mirrors its IRQL into its own TIB
        kf_raise_irql(2);
        raised = true;
        kf_lower_irql(0);
    });
    // Waiting for the waiter count proves the other thread is blocked inside its raise. Without
    // it, a false flag could just mean that the thread had not got that far.
    EXPECT_TRUE(eventually([] { return gate_waiters() == 1; }, "the other thread waiting for the gate"));
    EXPECT_FALSE(raised.load());
    // This must come before the join: the other thread cannot finish until the gate is released,
    // so joining first would deadlock.
    kf_lower_irql(0);
    other.join();
    EXPECT_TRUE(raised.load());
}

TEST_F(Irql, LoweringAboveTheCurrentLevelWithTheGateOnOnlySetsTheLevel) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    layout_on_this_thread();
    // The level is 0 here, so this lowering actually moves it up. With the gate on, it neither
    // counts as a raise nor takes the gate.
    kf_lower_irql(2);
    EXPECT_EQ(ke_get_current_irql(), 2u);
    EXPECT_EQ(irql_raise_depth(), 0);
    EXPECT_EQ(gate_holder(), 0u);
}

TEST_F(IrqlGateOff, LoweringAboveTheCurrentLevelCountsARaiseAndNothingTakesTheGate) {
    switch_unset("ZUZAZE_DISPATCH_GATE");
    layout_on_this_thread();
    kf_lower_irql(2);
    EXPECT_EQ(ke_get_current_irql(), 2u);
    EXPECT_EQ(irql_raise_depth(), 1);
    EXPECT_EQ(gate_holder(), 0u);
    kf_raise_irql(5);
    EXPECT_EQ(gate_holder(), 0u);
    // The level has gone 0, 2, 5, and this single lowering to 0 is enough to bring the depth back
    // to 0.
    kf_lower_irql(0);
    EXPECT_EQ(irql_raise_depth(), 0);
}

TEST_F(InterruptExports, CallGuestIsrPassesObjectAndContextAndReadsBitZero) {
    layout_on_this_thread();
    const GuestVa object = connect_isr(5, 0xABCD);
    EXPECT_EQ(interrupt_object_for_vector(5), object);
    EXPECT_EQ(load8(object + 24), 1u);
    const uint32_t esp = cpu.esp;

    struct Case {
        uint32_t eax;
        int result;
    } cases[] = {{1, 1}, {2, 0}, {3, 1}, {0, 0}};
    // Only bit zero of eax decides: 2 is binary 10 and gives 0, while 3 is binary 11 and gives 1.
    for (const Case& c : cases) {
        g_isr_eax = c.eax;
        EXPECT_EQ(call_guest_isr(5), c.result) << c.eax;
    }
    EXPECT_EQ(g_isr_args[0], object);
    EXPECT_EQ(g_isr_args[1], 0xABCDu);
    EXPECT_EQ(g_isr_irql, 16u);
    // Level and stack pointer are back to their values before the calls, although the routine ran
    // at 16 and popped its own arguments.
    EXPECT_EQ(cpu.irql, 0u);
    EXPECT_EQ(cpu.esp, esp);
    // Minus one means that no routine ran, which differs from a routine that ran and returned 0.
    // Vector 40 is above the table, and this test connects nothing on 6.
    EXPECT_EQ(call_guest_isr(40), -1);
    EXPECT_EQ(call_guest_isr(6), -1);

    // A routine nothing serves is not callable.
    store32(object, kUnknownRoutine);
    // The routine address is the object's first word and is looked at when the call is made, so
    // changing it after connecting takes effect.
    EXPECT_EQ(call_guest_isr(5), -1);
}

TEST_F(InterruptExports, VectorAboveTheTableIsNotConnected) {
    layout_on_this_thread();
    ke_initialize_interrupt(kInterruptObject, kTestRoutine0, 0, 33, 0, 0, 0);
    // Connecting vector 33 still returns 1, but the connected flag at +24 stays 0 and no object is
    // recorded, so the disconnect that follows returns 0.
    EXPECT_EQ(ke_connect_interrupt(kInterruptObject), 1u);
    EXPECT_EQ(load8(kInterruptObject + 24), 0u);
    EXPECT_EQ(interrupt_object_for_vector(33), 0u);
    EXPECT_EQ(ke_disconnect_interrupt(kInterruptObject), 0u);

    connect_isr(7, 0);
    EXPECT_EQ(ke_disconnect_interrupt(kInterruptObject), 1u);
    // Disconnecting reports whether the object was connected: 1 the first time, 0 once the flag is
    // clear.
    EXPECT_EQ(ke_disconnect_interrupt(kInterruptObject), 0u);
    EXPECT_EQ(interrupt_object_for_vector(7), kInterruptObject);  // the table keeps its entry
}

std::atomic<unsigned long> g_sync_holder{0};
uint32_t g_sync_arg;

// Records who holds the gate while it runs and overwrites ebx on purpose, so the test can tell
// whether the caller restores it. It pops 8 bytes: the return address and one argument.
void sync_routine() {
    g_sync_holder = gate_holder();
    g_sync_arg = guest_arg(0);
    cpu.eax = 0x77;
    cpu.ebx = 0xDEAD;
    cpu.esp += 8;
}

TEST_F(InterruptExports, SynchronizeExecutionRunsUnderTheGateAndKeepsRegisters) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    layout_on_this_thread();
    dispatch_replace(kTestRoutine1, as_fake<sync_routine>);
    cpu.ebx = 0x1111;
    const uint32_t esp = cpu.esp;
    // The result is the routine's eax, 0x77. The gate is held only for the duration of the call,
    // and ebx returns to 0x1111 despite the routine's 0xDEAD.
    EXPECT_EQ(ke_synchronize_execution(0, kTestRoutine1, 0x4242), 0x77u);
    EXPECT_EQ(g_sync_holder.load(), host_thread_id());
    EXPECT_EQ(g_sync_arg, 0x4242u);
    EXPECT_EQ(cpu.ebx, 0x1111u);
    EXPECT_EQ(cpu.esp, esp);
    EXPECT_EQ(gate_holder(), 0u);
    EXPECT_EQ(ke_synchronize_execution(0, kUnknownRoutine, 0), 0u);
}

}  // namespace
