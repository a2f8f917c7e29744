// The one-CPU dispatch gate: posting from a device thread while a guest thread holds the gate,
// delivery at the holder's safe point on an interrupt stack of its own, refusal while the
// holder is above DISPATCH_LEVEL, forced delivery, and the interrupt stacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "host/kernel/interrupt_gate.h"
#include "host/kernel/irql.h"
#include "host/platform/host_thread.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// Each test starts without the switches, hooks and thread count an earlier one left.
using Gate = GuestThreadsTest;
using GateConfig = GuestThreadsTest;
using GateDisabled = GuestThreadsTest;
using InterruptStacks = GuestThreadsTest;

std::atomic<int> g_runs{0};
std::atomic<unsigned long> g_ran_on{0};
std::atomic<uint32_t> g_esp_seen{0}, g_irql_seen{0};

void counting_isr() {
    g_ran_on.store(host_thread_id());
    g_esp_seen.store(cpu.esp);
    g_irql_seen.store(cpu.irql);
    g_runs.fetch_add(1);
    g_runs.notify_all();
    cpu.eax = 0x55;  // clobbers the interrupted code's eax unless delivery restores it
    cpu.ebx = 0x66;
}

void reset_counts() {
    g_runs = 0;
    g_ran_on = 0;
    g_esp_seen = 0;
    g_irql_seen = 0;
}

bool inside_irq_stack(uint32_t esp) {
    for (uint32_t i = 0; i < kIrqStackCount; ++i) {
        const GuestVa top = irq_worker_stack_top(static_cast<int>(i));
        if (top && esp <= top && esp > top - kIrqStackSize) return true;
    }
    return false;
}

TEST_F(GateDisabled, PostAsksPosterToRunAndLeaveDoesNothing) {
    switch_unset("ZUZAZE_DISPATCH_GATE");
    EXPECT_FALSE(gate_enabled());
    EXPECT_EQ(irq_post(kIrqVblank), 2);
    EXPECT_TRUE(gate_try_or_open());
    EXPECT_EQ(cpu.gate_depth, 0u);
    gate_leave_deliver();
    EXPECT_EQ(cpu.gate_depth, 0u);
}

// A poster on another thread finds the gate held: the interrupt stays pending and runs on the
// holder at its next safe point, on an interrupt stack, at IRQL 16, with the holder's
// registers restored afterwards.
TEST_F(Gate, PostWhileHeldIsDeliveredAtTheHoldersSafePoint) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    const GuestMemory& m = layout_on_this_thread();
    reset_counts();
    irq_register_isr(kIrqVblank, counting_isr);

    gate_enter();
    cpu.eax = 0x1234;
    cpu.ebx = 0x5678;
    const uint32_t esp = cpu.esp;
    int post_result = -1;
    std::thread poster([&] { post_result = irq_post(kIrqVblank); });
    poster.join();
    EXPECT_EQ(post_result, 0);
    EXPECT_EQ(irq_pending_mask(), 1u);
    EXPECT_EQ(g_runs.load(), 0);

    irq_safe_point();
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_EQ(g_ran_on.load(), host_thread_id());
    EXPECT_EQ(g_irql_seen.load(), 16u);
    EXPECT_TRUE(inside_irq_stack(g_esp_seen.load()));
    // The interrupt stack is not carved from the main stack, whose frames are live.
    EXPECT_TRUE(g_esp_seen.load() < m.stack_base || g_esp_seen.load() >= m.stack_base + m.stack_size);
    EXPECT_EQ(cpu.eax, 0x1234u);
    EXPECT_EQ(cpu.ebx, 0x5678u);
    EXPECT_EQ(cpu.esp, esp);
    EXPECT_EQ(cpu.irql, 0u);
    EXPECT_EQ(irq_pending_mask(), 0u);
    gate_leave();
    EXPECT_EQ(gate_holder(), 0u);

    // The counters report that delivery once and start again from zero.
    log_capture_begin();
    irq_stats_line();
    irq_stats_line();
    const std::string stats = log_capture_end();
    EXPECT_NE(stats.find("posted vbl/apu/ohci 1/0/0, run on holder 1/0/0"), std::string::npos) << stats;
    EXPECT_EQ(stats.find("[IRQ]"), stats.rfind("[IRQ]"));
}

// Two real threads: a holder that keeps the gate and offers safe points in a loop (as it would
// at each kernel call), and a device thread posting with the full posting protocol. Each side
// waits for the other's step itself, never for a length of time, so a busy machine only makes
// the test slower.
TEST_F(Gate, DeviceThreadPostsWhileGuestThreadRuns) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    layout_on_this_thread();
    reset_counts();
    irq_register_isr(kIrqApu, counting_isr);
    std::atomic<bool> holding{false}, stop{false};
    std::atomic<unsigned long> holder_tid{0};
    std::thread holder([&] {
        layout_on_this_thread();
        holder_tid = host_thread_id();
        gate_enter();
        holding = true;
        holding.notify_all();
        while (!stop) irq_safe_point();
        gate_leave();
    });
    holding.wait(false);
    irq_raise_from_device(kIrqApu);  // the gate is held: the interrupt waits for a safe point
    g_runs.wait(0);
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_EQ(g_ran_on.load(), holder_tid.load());
    stop = true;
    holder.join();

    // With the gate free the poster takes it and runs the routine itself.
    irq_raise_from_device(kIrqApu);
    EXPECT_EQ(g_runs.load(), 2);
    EXPECT_EQ(g_ran_on.load(), host_thread_id());
    EXPECT_EQ(cpu.gate_depth, 0u);
}

// While the holder is inside a delivery (or above DISPATCH_LEVEL) a safe point refuses; the
// interrupt runs once the holder is back at a level that allows it.
TEST_F(Gate, SafePointAboveDispatchLevelRefusesUntilLowered) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    layout_on_this_thread();
    reset_counts();
    irq_register_isr(kIrqOhci, counting_isr);
    EXPECT_EQ(kf_raise_irql(2), 0u);
    kf_raise_irql(5);
    std::thread([] { EXPECT_EQ(irq_post(kIrqOhci), 0); }).join();
    irq_safe_point();
    EXPECT_EQ(g_runs.load(), 0);
    kf_lower_irql(2);  // from above 2 down to 2 offers a safe point
    EXPECT_EQ(g_runs.load(), 1);
    kf_lower_irql(0);
    EXPECT_EQ(gate_holder(), 0u);
}

TEST_F(Gate, SafeForceRunsBesideAHolderPastTheSafeTime) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    switch_set("ZUZAZE_IRQ_SAFE_FORCE", "1");
    switch_set("ZUZAZE_IRQ_SAFE_MS", "0");
    layout_on_this_thread();
    gate_enter();
    std::thread([] {
        EXPECT_EQ(irq_post(kIrqVblank), 0);  // first post: pending
        EXPECT_EQ(irq_post(kIrqVblank), 2);  // still pending past the safe time: forced
    }).join();
    EXPECT_EQ(irq_pending_mask(), 0u);
    gate_leave();
}

TEST_F(Gate, SafePointsOffLetThePosterRunBesideTheHolder) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    switch_set("ZUZAZE_IRQ_SAFE_POINTS", "0");
    layout_on_this_thread();
    EXPECT_FALSE(irq_safe_points_enabled());
    reset_counts();
    irq_register_isr(kIrqVblank, counting_isr);
    gate_enter();
    std::thread([] { irq_raise_from_device(kIrqVblank); }).join();
    EXPECT_EQ(g_runs.load(), 1);
    EXPECT_NE(g_ran_on.load(), host_thread_id());
    gate_leave();
}

TEST_F(GateConfig, SafeTimeIsReadWithItsBase) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    switch_set("ZUZAZE_IRQ_SAFE_MS", "0x64");
    EXPECT_EQ(gate_config().safe_ns, 100000000ull);
    EXPECT_TRUE(gate_config().dpc_on_raise);
}

// Gives back every interrupt stack a test claimed.
void release_irq_stacks() {
    for (uint32_t i = 0; i < kIrqStackCount; ++i) irq_worker_stack_release(static_cast<int>(i));
}

// Sixteen stacks of their own, distinct and outside the main stack; the seventeenth claim
// fails until one is released.
TEST_F(InterruptStacks, SixteenDistinctStacksOutsideTheMainStack) {
    const GuestMemory& m = layout_on_this_thread();
    std::set<GuestVa> tops;
    for (uint32_t i = 0; i < kIrqStackCount; ++i) {
        const int s = irq_worker_stack_claim();
        ASSERT_EQ(s, static_cast<int>(i));
        const GuestVa top = irq_worker_stack_top(s);
        EXPECT_EQ(top & 0xF, 0u);
        EXPECT_TRUE(top + 0x10 <= m.stack_base || top - kIrqStackSize + 0x10 >= m.stack_base + m.stack_size);
        tops.insert(top);
    }
    EXPECT_EQ(tops.size(), kIrqStackCount);
    for (GuestVa a : tops) {
        for (GuestVa b : tops) {
            if (a < b) {
                EXPECT_GE(b - a, kIrqStackSize);
            }
        }
    }
    EXPECT_EQ(irq_worker_stack_claim(), -1);
    irq_worker_stack_release(3);
    irq_worker_stack_release(99);
    EXPECT_EQ(irq_worker_stack_claim(), 3);
    release_irq_stacks();
}

TEST_F(Gate, DeliveryWithoutAFreeStackStaysPending) {
    switch_set("ZUZAZE_DISPATCH_GATE", "1");
    layout_on_this_thread();
    reset_counts();
    irq_register_isr(kIrqVblank, counting_isr);
    for (uint32_t i = 0; i < kIrqStackCount; ++i) ASSERT_GE(irq_worker_stack_claim(), 0);
    gate_enter();
    std::thread([] { irq_post(kIrqVblank); }).join();
    irq_safe_point();
    EXPECT_EQ(g_runs.load(), 0);
    EXPECT_EQ(irq_pending_mask(), 1u);
    irq_worker_stack_release(0);
    irq_safe_point();
    EXPECT_EQ(g_runs.load(), 1);
    gate_leave();
    release_irq_stacks();
}

}  // namespace
