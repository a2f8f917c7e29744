// The object exports as the title reaches them: arguments on the guest stack, result in eax.
#include <gtest/gtest.h>

#include <span>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/kernel/dispatcher_objects.h"
#include "host/kernel/handles.h"
#include "host/kernel/kernel_bridge.h"
#include "tests/support/guest_window.h"

std::span<const KernelBridgeRow> kernel_exports_objects();

namespace {

// The arguments lie 0x100 bytes below the out words. The longest call here pushes eight words, 32
// bytes, so the two areas do not meet.
constexpr GuestVa kStack = 0x00600000;
constexpr GuestVa kOut = 0x00600100;

// An ordinal without a row yields one whose bridge is null, which call reports as a test failure
// instead of jumping through it.
const KernelBridgeRow& row(uint32_t ordinal) {
    for (const KernelBridgeRow& r : kernel_exports_objects())
        if (r.ordinal == ordinal) return r;
    static const KernelBridgeRow none{0, nullptr, 0};
    return none;
}

// Calls the bridge of an ordinal with the given stack arguments; returns eax.
template <class... A>
uint32_t call(uint32_t ordinal, A... args) {
    // The extra 0 keeps the array from being empty for calls without stack arguments, such as
    // call(251). The loop stops before it, so it is not stored on the guest stack.
    const uint32_t words[] = {static_cast<uint32_t>(args)..., 0};
    for (size_t i = 0; i < sizeof...(A); ++i) store32(kStack + 4 * i, words[i]);
    cpu.esp = kStack;
    // A filler that no test expects: a bridge that forgets to set eax cannot pass for success,
    // which is 0.
    cpu.eax = 0xDEADBEEF;
    const KernelBridgeRow& r = row(ordinal);
    EXPECT_NE(r.bridge, nullptr) << ordinal;
    if (!r.bridge) return 0xFFFFFFFF;
    EXPECT_EQ(r.arg_bytes, 4u * sizeof...(A)) << ordinal;
    r.bridge();
    EXPECT_EQ(cpu.esp, kStack);  // the dispatcher pops, never the bridge
    return cpu.eax;
}

}  // namespace

TEST(ObjectBridges, EventCreatedWaitedAndClosedThroughTheGuestStack) {
    test_guest_window();
    handle_table_clear();
    // Only the low byte of a BOOLEAN argument counts, so the set upper bytes must not matter.
    ASSERT_EQ(call(189, kOut, 0, 1, 0xFFFFFF01u), kStatusSuccess);  // NtCreateEvent, BOOLEAN low byte 1
    const uint32_t h = load32(kOut);
    EXPECT_EQ(h, 0x48000001u);
    // A timeout of zero makes the waits below poll: they answer at once instead of blocking.
    store64(kOut + 8, 0);
    EXPECT_EQ(call(233, h, 0, kOut + 8), kStatusSuccess);   // NtWaitForSingleObject: signalled
    EXPECT_EQ(call(233, h, 0, kOut + 8), kStatusTimeout);   // auto-reset
    EXPECT_EQ(call(225, h, 0), kStatusSuccess);             // NtSetEvent
    // kOut serves as the array of one handle, since it still holds the one that NtCreateEvent
    // stored. The event was set again just above, so the wait succeeds.
    EXPECT_EQ(call(235, 1, kOut, 1, 1, 0, kOut + 8), 0u);   // NtWaitForMultipleObjectsEx
    EXPECT_EQ(call(187, h), kStatusSuccess);                // NtClose
    EXPECT_EQ(call(233, h, 0, kOut + 8), kStatusInvalidHandle);
}

TEST(ObjectBridges, KeObjectsAndFastcallReferences) {
    test_guest_window();
    test_guest_clear(kOut, 64);
    ke_shadow_clear();
    EXPECT_EQ(call(112, kOut + 16, 1, 1), 0u);              // KeInitializeSemaphore
    // No timeout pointer means no time limit, so this returns only because the semaphore starts at
    // 1. It takes that count, and the next wait, with a zero timeout, runs out.
    EXPECT_EQ(call(159, kOut + 16, 0, 0, 0, 0), 0u);        // KeWaitForSingleObject
    store64(kOut, 0);
    EXPECT_EQ(call(159, kOut + 16, 0, 0, 0, kOut), kStatusTimeout);
    // Returns the count before the release, 0, and puts back the one that the multiple wait below
    // takes.
    EXPECT_EQ(call(132, kOut + 16, 0, 1, 0), 0u);           // KeReleaseSemaphore
    store32(kOut + 8, kOut + 16);
    EXPECT_EQ(call(158, 1, kOut + 8, 1, 0, 0, 0, kOut, 0), 0u);  // KeWaitForMultipleObjects
    // These two take their object in ecx, so their rows must declare no stack bytes.
    cpu.ecx = 0x80001000;
    EXPECT_EQ(call(251), 0u);                               // ObfReferenceObject(ecx)
    EXPECT_EQ(call(250), 0u);
    EXPECT_EQ(call(306, kOut + 32), 1u);                    // RtlTryEnterCriticalSection
    EXPECT_EQ(call(294, kOut + 32), 0u);
}
