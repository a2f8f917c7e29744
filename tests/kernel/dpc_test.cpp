// The DPC queue: insertion and removal (the inserted byte), the 63-entry ring, the host call
// of a DPC routine at DISPATCH_LEVEL, the drain on raise and the gated drain of the timer
// thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/kernel/dpc_timers.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/irql.h"
#include "host/platform/host_thread.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"

namespace {

// Each test starts without the switches, hooks and thread count an earlier one left.
using Dpc = GuestThreadsTest;

constexpr GuestVa kDpcArea = 0x00200000;

// What the routine saw while it ran. The IRQL and gate holder must be captured there, as both can
// differ again once the drain returns.
struct DpcCall {
    uint32_t dpc, context, arg1, arg2, irql;
    unsigned long gate_holder;
};
std::vector<DpcCall> g_calls;

// Pops 20 bytes, the return address and four argument words, as a stdcall routine does. It spoils
// eax on purpose so a test can see that the drain restores it.
void dpc_routine() {
    g_calls.push_back({guest_arg(0), guest_arg(1), guest_arg(2), guest_arg(3), cpu.irql, gate_holder()});
    cpu.eax = 0x99;
    cpu.esp += 20;
}

// Objects lie 32 bytes apart, and the context carries the index: DPC 1 gets 0xC001, which ties a
// recorded call to its object.
GuestVa make_dpc(uint32_t index, GuestVa routine = kTestRoutine0) {
    const GuestVa dpc = kDpcArea + index * 32;
    ke_initialize_dpc(dpc, routine, 0xC000 + index);
    return dpc;
}

void setup() {
    layout_on_this_thread();
    // Installed before the drain, so leftover entries run this fake; the list is cleared last so
    // that their calls are not counted.
    dispatch_replace(kTestRoutine0, as_fake<dpc_routine>);
    dpc_queue_drain();  // the queue is the process's: what a test before left queued runs now
    g_calls.clear();
}

TEST_F(Dpc, InitializeLaysOutTheObject) {
    setup();
    const GuestVa dpc = make_dpc(0);
    EXPECT_EQ(load16(dpc), kDpcObjectType);
    EXPECT_EQ(load8(dpc + 2), 0u);
    EXPECT_EQ(load32(dpc + 12), kTestRoutine0);
    EXPECT_EQ(load32(dpc + 16), 0xC000u);
}

TEST_F(Dpc, QueuedOnceRemovedAndRequeuedRunsOnceWithItsArguments) {
    setup();
    const GuestVa dpc = make_dpc(1);
    EXPECT_EQ(ke_insert_queue_dpc(dpc, 1, 2), 1u);
    // Already queued, so the insert is refused and arguments 3 and 4 are dropped.
    EXPECT_EQ(ke_insert_queue_dpc(dpc, 3, 4), 0u);
    EXPECT_EQ(ke_remove_queue_dpc(dpc), 1u);
    EXPECT_EQ(ke_remove_queue_dpc(dpc), 0u);
    EXPECT_EQ(ke_insert_queue_dpc(dpc, 5, 6), 1u);
    const uint32_t eax = cpu.eax, esp = cpu.esp;
    EXPECT_EQ(dpc_queue_drain(), 1u);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].dpc, dpc);
    EXPECT_EQ(g_calls[0].context, 0xC001u);
    EXPECT_EQ(g_calls[0].arg1, 5u);
    EXPECT_EQ(g_calls[0].arg2, 6u);
    EXPECT_EQ(g_calls[0].irql, kDispatchLevel);
    EXPECT_EQ(load32(dpc + 20), 5u);
    EXPECT_EQ(load32(dpc + 24), 6u);
    EXPECT_EQ(load8(dpc + 2), 0u);
    EXPECT_EQ(cpu.eax, eax);
    EXPECT_EQ(cpu.esp, esp);
    EXPECT_EQ(cpu.irql, 0u);
    EXPECT_FALSE(dpc_queue_nonempty());
}

TEST_F(Dpc, RingHoldsSixtyThreeAndDropsTheNext) {
    setup();
    for (uint32_t i = 0; i < kDpcRingSize - 1; ++i) ASSERT_EQ(dpc_queue_push(make_dpc(i), 0, 0), 1u) << i;
    const GuestVa extra = make_dpc(kDpcRingSize);
    EXPECT_EQ(dpc_queue_push(extra, 0, 0), 0u);
    // A refused insert must leave the inserted byte clear, or the object would look queued and the
    // retry after the drain would fail.
    EXPECT_EQ(load8(extra + 2), 0u);
    EXPECT_EQ(dpc_queue_push(0, 0, 0), 0u);
    EXPECT_EQ(dpc_queue_drain(), kDpcRingSize - 1);
    EXPECT_EQ(dpc_queue_push(extra, 0, 0), 1u);
}

TEST_F(Dpc, RoutineNothingServesDoesNotRun) {
    setup();
    // An unserved routine, a null routine and a null object each give 0 without a call.
    EXPECT_EQ(call_guest_dpc(make_dpc(2, kUnknownRoutine), 0, 0), 0u);
    EXPECT_EQ(call_guest_dpc(make_dpc(3, 0), 0, 0), 0u);
    EXPECT_EQ(call_guest_dpc(0, 0, 0), 0u);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Dpc, RaiseOnAGuestThreadDrainsTheQueueUnderTheGate) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    setup();
    gate_mark_guest_thread();
    ke_insert_queue_dpc(make_dpc(4), 7, 8);
    // Raising to level 2 runs the queued routine before returning, with this thread holding the
    // gate.
    kf_raise_irql(2);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].gate_holder, host_thread_id());
    EXPECT_EQ(cpu.irql, 2u);
    kf_lower_irql(0);
}

TEST_F(Dpc, GatedDrainLeavesTheQueueWhileAnotherThreadHoldsTheGate) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    setup();
    ke_insert_queue_dpc(make_dpc(5), 0, 0);
    ke_insert_queue_dpc(make_dpc(6), 0, 0);
    // A value neither drain should report, so the 0 below proves that the call wrote its count.
    uint32_t ran = 9;
    {
        // Holds the gate for this block only. The drain returns 1 and runs nothing; once the gate
        // is free it returns 0 and runs both entries.
        GateHeldElsewhere busy;
        EXPECT_EQ(dpc_queue_drain_gated(&ran), 1u);
        EXPECT_EQ(ran, 0u);
    }
    EXPECT_EQ(dpc_queue_drain_gated(&ran), 0u);
    EXPECT_EQ(ran, 2u);
    EXPECT_EQ(gate_holder(), 0u);
}

}  // namespace
