// The fiber hooks over the system library's fiber routines: fiber records and stacks from the
// guest heap, the current fiber in a TLS block laid out as the start-up lays it out, and guest
// "title" routines that switch fibers through the dispatch table, so every switch below is a
// real host switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/connect.h"
#include "host/core/fibers.h"
#include "host/core/guest_heap.h"
#include "host/core/title_hooks.h"
#include "host/core/translated.h"
#include "title/description/title_description.h"
#include "host/platform/fiber.h"
#include "tests/support/code_range.h"
#include "tests/support/switches.h"
#include "tests/support/guest_window.h"
#include "title/console/system/system_names.h"
#include "tests/support/log_capture.h"

GUEST_EXTERN(hook_convert_thread_to_fiber, 0x1D017F)
GUEST_EXTERN(hook_create_fiber, 0x1D009A)
GUEST_EXTERN(hook_delete_fiber, 0x1D0126)
GUEST_EXTERN(hook_switch_to_fiber, 0x1D0139)

namespace {

constexpr GuestVa kTib = 0x4000;
constexpr GuestVa kTlsBlock = 0x70000;       // 16 bytes; the title's TLS index is -4
constexpr GuestVa kPerThreadArea = 0x70200;  // current fiber at +8
constexpr GuestVa kMainEsp = 0x1F0000;

// Guest addresses of the test's own title routines.
constexpr GuestVa kTaskA = 0x150000, kTaskB = 0x150100, kTaskReturns = 0x150200;

// The library's fibers come from the guest heap, here over a part of the window.
constexpr GuestVa kHeapStart = 0x01000000, kHeapEnd = 0x01800000;
// A stack the heap cannot give: the library's creation fails.
constexpr uint32_t kRefusedStackSize = 0x7FFFFFF0;

std::vector<int> g_log;
GuestVa g_main = 0, g_a = 0, g_b = 0;
uint32_t g_switches = 0;

// Counts the library's switches on the way to it.
void counting_switch() {
    ++g_switches;
    guest::system::switch_to_fiber();
}

// Title code: push target; call SwitchToFiber.
void guest_switch(GuestVa target, GuestVa return_va) {
    push32(target);
    call(gva::hook_switch_to_fiber, return_va);
}

GuestVa guest_convert() {
    push32(0);
    call(gva::hook_convert_thread_to_fiber, 0x150400);
    return cpu.eax;
}

GuestVa guest_create(uint32_t stack_size, GuestVa start, uint32_t param) {
    push32(param);
    push32(start);
    push32(stack_size);
    call(gva::hook_create_fiber, 0x150410);
    return cpu.eax;
}

void guest_delete(GuestVa fiber) {
    push32(fiber);
    call(gva::hook_delete_fiber, 0x150420);
}

// Task A: runs, hands over to B, is resumed by main, switches to itself, goes back to main.
void task_a() {
    g_log.push_back(static_cast<int>(stack_arg32(0)));  // its parameter
    const uint32_t esp0 = cpu.esp;
    guest_switch(g_b, 0x150010);
    EXPECT_EQ(cpu.esp, esp0);
    g_log.push_back(3);
    HostFiber* self = fiber_current();
    const uint32_t switches = g_switches;
    guest_switch(g_a, 0x150020);  // the current fiber: guest switch only, no host switch
    EXPECT_EQ(g_switches, switches + 1);
    EXPECT_EQ(fiber_current(), self);
    EXPECT_EQ(cpu.esp, esp0);
    g_log.push_back(4);
    guest_switch(g_main, 0x150030);
}

void task_b() {
    g_log.push_back(2);
    guest_switch(g_main, 0x150110);
}

void task_returns() {}

class FiberHooks : public ::testing::Test {
protected:
    // The heap and the TLS block lie in the plain window, and the tasks are reached through the
    // dispatch table, also after a test of the program has built the real layout.
    ScopedPlainGuestWindow window_;
    ScopedCodeRange code_range_;

    void SetUp() override {
        test_guest_clear(kTlsBlock, 0x1000);
        cpu.fs_base = kTib;
        store32(kTib + 4, kTlsBlock + 16);
        title_connect();  // the TLS index slot among the rest
        store32(kTitleTlsIndexVa, static_cast<uint32_t>(-4));
        store32(kTlsBlock, kPerThreadArea);
        cpu.esp = kMainEsp;
        guest_heap().configure(kHeapStart, kHeapEnd, true);
        g_switches = 0;
        g_log.clear();
        switch_unset("TALVERO_TRACE_BOOT");
        title_hooks_reset();
        guest::system::fibers_install();
        wrapped_routine_install(WrappedRoutine::SwitchToFiber, counting_switch);
        dispatch_replace(kTaskA, task_a);
        dispatch_replace(kTaskB, task_b);
        dispatch_replace(kTaskReturns, task_returns);
    }
    void TearDown() override {
        fiber_registry_reset();
        fiber_convert_back();
        for (unsigned i = 0; i < static_cast<unsigned>(WrappedRoutine::Count); ++i)
            wrapped_routine_install(static_cast<WrappedRoutine>(i), nullptr);
        for (GuestVa va : {kTaskA, kTaskB, kTaskReturns}) dispatch_replace(va, nullptr);
    }
};

}  // namespace

TEST_F(FiberHooks, GuestSwitchesCarryTheHostStackAlong) {
    g_main = guest_convert();
    ASSERT_NE(g_main, 0u);
    HostFiber* main_host = fiber_current();
    ASSERT_NE(main_host, nullptr);
    EXPECT_EQ(fiber_registry_find(g_main)->host, main_host);
    EXPECT_EQ(cpu.esp, kMainEsp);

    g_a = guest_create(4096, kTaskA, 1);
    g_b = guest_create(4096, kTaskB, 0);
    ASSERT_NE(fiber_registry_find(g_a), nullptr);
    ASSERT_NE(fiber_registry_find(g_b), nullptr);
    EXPECT_NE(fiber_registry_find(g_a)->host, fiber_registry_find(g_b)->host);
    EXPECT_EQ(cpu.esp, kMainEsp);

    guest_switch(g_a, 0x150500);  // A runs, hands to B, B comes back here
    EXPECT_EQ(g_log, (std::vector<int>{1, 2}));
    EXPECT_EQ(cpu.esp, kMainEsp);
    EXPECT_EQ(fiber_current(), main_host);
    EXPECT_EQ(fiber_running(), main_host);
    EXPECT_EQ(guest_current_fiber(), g_main);

    g_log.push_back(10);
    guest_switch(g_a, 0x150510);  // A resumes after its own switch call
    EXPECT_EQ(g_log, (std::vector<int>{1, 2, 10, 3, 4}));
    EXPECT_EQ(g_switches, 6u);  // main>A, A>B, B>main, main>A, A>A, A>main
    EXPECT_EQ(cpu.esp, kMainEsp);
    EXPECT_EQ(fiber_running(), main_host);

    // Deleting a suspended fiber runs the library routine (its record and stack go back to
    // the heap) and drops the host fiber.
    GuestHeapBlock block;
    const GuestVa b_stack = load32(g_b + kSysFiberStack);
    guest_delete(g_b);
    ASSERT_TRUE(heap_find_block(g_b, &block));
    EXPECT_TRUE(block.freed);
    ASSERT_TRUE(heap_find_block(b_stack, &block));
    EXPECT_TRUE(block.freed);
    EXPECT_EQ(fiber_registry_find(g_b)->host, nullptr);
    EXPECT_EQ(cpu.esp, kMainEsp);

    // A fiber the registry does not know: only the library routine runs.
    push32(0);
    push32(kTaskB);
    push32(4096);
    push32(0x150430);
    guest::system::create_fiber();  // the library's routine alone, outside the hook
    const GuestVa stranger = cpu.eax;
    ASSERT_NE(stranger, 0u);
    guest_delete(stranger);
    ASSERT_TRUE(heap_find_block(stranger, &block));
    EXPECT_TRUE(block.freed);
    const GuestFiberEntry* entry = fiber_registry_find(stranger);  // it may reuse B's record
    EXPECT_TRUE(!entry || !entry->host);
}

TEST_F(FiberHooks, ConversionReusesAThreadThatIsAlreadyAFiber) {
    HostFiber* before = fiber_convert_thread();
    ASSERT_NE(before, nullptr);
    g_main = guest_convert();
    EXPECT_EQ(fiber_registry_find(g_main)->host, before);
    EXPECT_EQ(fiber_running(), before);
}

TEST_F(FiberHooks, FailedGuestCreationMakesNoHostFiber) {
    guest_convert();
    const GuestVa fiber = guest_create(kRefusedStackSize, kTaskA, 0);
    EXPECT_EQ(fiber, 0u);
    EXPECT_EQ(cpu.eax, 0u);
    EXPECT_EQ(cpu.esp, kMainEsp);
    EXPECT_EQ(fiber_registry_find(0), nullptr);
}

TEST_F(FiberHooks, BootTraceNamesEveryStep) {
    switch_set("TALVERO_TRACE_BOOT", "1");
    title_hooks_reset();
    log_capture_begin();
    g_main = guest_convert();
    g_b = guest_create(0x3000, kTaskB, 0);
    guest_switch(g_b, 0x150520);
    const std::string captured = log_capture_texts();
    // The fiber lines among the trace (the heap traces its blocks as well).
    std::string err;
    for (size_t at = 0, end; (end = captured.find('\n', at)) != std::string::npos; at = end + 1)
        if (captured.compare(at, 7, "[FIBER]") == 0) err += captured.substr(at, end + 1 - at);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "[FIBER] Registered main guest fiber %08X\n"
                  "[FIBER] Created guest fiber %08X (stack=12288)\n"
                  "[FIBER] Starting guest fiber %08X at ESP=%08X\n",
                  g_main, g_b, g_b, load32(g_b + kSysFiberStack) + 0x3000);
    EXPECT_EQ(err, expected);
}

TEST_F(FiberHooks, FatalMisuseEndsTheProcessWithItsReason) {
    using testing::ExitedWithCode;
    EXPECT_EXIT(
        {
            guest_convert();
            guest_switch(0x12345678, 0x150600);
        },
        ExitedWithCode(1), "No host fiber registered for guest target 12345678");
    EXPECT_EXIT(
        {
            guest_convert();
            GuestVa f = guest_create(0, kTaskA, 0);
            guest_delete(f);
            guest_switch(f, 0x150610);
        },
        ExitedWithCode(1), "No host fiber registered for guest target [0-9A-F]{8}");
    EXPECT_EXIT(
        {
            GuestVa f = guest_convert();
            guest_delete(f);
        },
        ExitedWithCode(1), "Refusing to delete the currently running fiber [0-9A-F]{8}");
    EXPECT_EXIT(
        {
            guest_convert();
            guest_switch(guest_create(0, kTaskReturns, 0), 0x150620);
        },
        ExitedWithCode(1), "Guest fiber [0-9A-F]{8} returned from its startup routine");
}
