/*
 * Builds a chain of guest exception registration records on a pretend stack, lets rtl_unwind walk
 * it, and checks which handlers ran and what they saw. The fixture installs hooks that report the
 * stack bounds, count callback entries and exits and collect log lines, and it serves one guest
 * address with a recording handler. Each call is appended to g_calls, which the tests read after
 * the unwind. The remaining tests cover raising, assert and rip logging, and context capture.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <string>
#include <vector>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/kernel/rtl_exception.h"
#include "host/kernel/rtl_guest.h"
#include "tests/support/guest_window.h"
#include "tests/support/log_capture.h"
#include "tests/support/saved_rtl_hooks.h"
#include "tests/support/scoped_fake.h"

namespace {

constexpr GuestVa kStackBase = 0x60000, kStackSize = 0x10000;
// The addresses rise along the chain because a walk refuses a record that lies below the one
// before it.
constexpr GuestVa kRec1 = 0x6E000, kRec2 = 0x6E100, kRec3 = 0x6E200;
constexpr GuestVa kHandler = 0x12340, kOtherHandler = 0x12350;
constexpr GuestVa kRecord = 0x70000;

// What one handler call saw on entry, copied at once because the unwind goes on changing the stack
// and fs:[0] afterwards.
struct HandlerCall {
    GuestVa record, frame, ret, head;
    uint32_t flags;
};
std::vector<HandlerCall> g_calls;
std::vector<std::string> g_log;
int g_enter = 0, g_leave = 0;

void handler() {
    // On entry esp points at the return address, with the exception record pointer at +4 and the
    // registration frame at +8. The flags are the second word of the record.
    GuestVa record = load32(cpu.esp + 4);
    g_calls.push_back({record, load32(cpu.esp + 8), load32(cpu.esp), load32(cpu.fs_base), load32(record + 4)});
    cpu.esp += 4;  // a cdecl return: only the return address
    cpu.eax = 1;
}
bool main_stack(GuestVa* base, uint32_t* size) {
    *base = kStackBase;
    *size = kStackSize;
    return true;
}
void log_line(int32_t level, const char* category, const char* text) {
    g_log.push_back(std::to_string(level) + " " + category + " " + text);
}

class RtlException : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        test_guest_clear(0x60000, 0x12000);
        test_guest_clear(cpu.fs_base, 0x100);
        g_calls.clear();
        g_log.clear();
        g_enter = g_leave = 0;
        g_rtl_hooks.main_stack = main_stack;
        g_rtl_hooks.log = log_line;
        g_rtl_hooks.cpu_enter_callback = [] { ++g_enter; };
        g_rtl_hooks.cpu_leave_callback = [] { ++g_leave; };
        dispatch_replace(kHandler, as_fake<handler>);
        // The stack pointer sits above the three records, so what the unwind pushes lands between
        // 0x6E208 and 0x6F000 without overwriting them.
        cpu.esp = kStackBase + 0xF000;
        // Chain: fs:[0] -> rec1 -> rec2 -> rec3 -> end; rec2 has a handler nothing serves.
        chain({kRec1, kRec2, kRec3}, {kHandler, kOtherHandler, kHandler});
    }
    // Takes the handler out again, since the dispatch entry outlives the fixture and would be seen
    // by later tests.
    void TearDown() override { dispatch_replace(kHandler, nullptr); }
    // Writes fs:[0] and the two words of each record, link then handler, and ends the chain with
    // 0xFFFFFFFF. Both vectors must have the same length, and an empty one leaves just the end
    // marker in fs:[0].
    static void chain(std::vector<GuestVa> recs, std::vector<GuestVa> handlers) {
        store32(cpu.fs_base, recs.empty() ? 0xFFFFFFFF : recs[0]);
        for (size_t i = 0; i < recs.size(); ++i) {
            store32(recs[i], i + 1 < recs.size() ? recs[i + 1] : 0xFFFFFFFF);
            store32(recs[i] + 4, handlers[i]);
        }
    }

private:
    // As a member it is constructed before SetUp replaces the hooks and destroyed after TearDown.
    SavedRtlHooks hooks_;
};

}  // namespace

TEST_F(RtlException, UnwindCallsEachHandlerUpToTheTargetFrame) {
    store32(kRecord, 0xC0000005);
    uint32_t esp = cpu.esp;
    rtl_unwind(kRec3, 0x1234, kRecord, 0);
    ASSERT_EQ(g_calls.size(), 1u);  // rec2's handler resolves to nothing and is skipped
    EXPECT_EQ(g_calls[0].record, kRecord);
    EXPECT_EQ(g_calls[0].frame, kRec1);
    // The handler gets 0 as its return address, not the 0x1234 passed to rtl_unwind.
    EXPECT_EQ(g_calls[0].ret, 0u);
    EXPECT_EQ(g_calls[0].head, kRec2);  // the record is unlinked before its handler runs
    EXPECT_EQ(g_calls[0].flags, kExceptionUnwinding);
    // The target frame stays linked as the new head and its own handler is not called.
    EXPECT_EQ(load32(cpu.fs_base), kRec3);
    EXPECT_EQ(cpu.esp, esp);
    EXPECT_EQ(g_enter, 1);
    EXPECT_EQ(g_leave, 1);
}

TEST_F(RtlException, UnwindWithoutRecordOrTargetIsAnExitUnwind) {
    uint32_t esp = cpu.esp;
    // With target 0 no record matches, so the walk runs to the end marker: rec1 and rec3 are
    // called and rec2 is skipped.
    rtl_unwind(0, 0, 0, 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].record, esp - kExceptionRecordSize);  // made on the guest stack
    // The unwind has already given this stack space back, but nothing has written over it since.
    EXPECT_EQ(load32(g_calls[0].record), kStatusUnwind);
    EXPECT_EQ(g_calls[0].flags, kExceptionUnwinding | kExceptionExitUnwind);
    EXPECT_EQ(g_calls[1].frame, kRec3);
    EXPECT_EQ(load32(cpu.fs_base), 0xFFFFFFFFu);
    EXPECT_EQ(cpu.esp, esp);
}

TEST_F(RtlException, UnwindToTheHeadCallsNothing) {
    rtl_unwind(kRec1, 0, kRecord, 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(load32(cpu.fs_base), kRec1);
}

TEST_F(RtlException, UnwindStopsAtRecordsThatCannotBeOnTheStack) {
    struct Case {
        // In order: below the record before it, not aligned to 4, ending flush with the top of the
        // stack, and outside the stack altogether.
        GuestVa second;
    } cases[] = {{kRec1 - 0x100}, {kRec1 + 2}, {kStackBase + kStackSize - 8}, {0x90000}};
    for (const Case& c : cases) {
        g_calls.clear();
        // The bad record gets a working handler, so accepting it would show as a second call. It
        // is written before rec1 because kRec1 + 2 overlaps rec1, which chain() then makes whole
        // again.
        store32(c.second, kRec3);
        store32(c.second + 4, kHandler);
        chain({kRec1}, {kHandler});
        store32(kRec1, c.second);
        rtl_unwind(0xFFFFFFFF, 0, kRecord, 0);
        EXPECT_EQ(g_calls.size(), 1u) << std::hex << c.second;
        // rec1 was unlinked before the walk stopped, so the head is left at the refused address.
        EXPECT_EQ(load32(cpu.fs_base), c.second);
    }
}

TEST_F(RtlException, UnwindWalksAtMost64Records) {
    std::vector<GuestVa> recs, handlers;
    // The records are 8 bytes each and touch without gaps, in rising order, so every one is
    // acceptable and just the cap ends the walk.
    for (int i = 0; i < 70; ++i) recs.push_back(kStackBase + 0x100 + 8 * i), handlers.push_back(kHandler);
    chain(recs, handlers);
    rtl_unwind(0, 0, kRecord, 0);
    EXPECT_EQ(g_calls.size(), 64u);
}

TEST_F(RtlException, UnwindWithoutAKnownStackWalksNothing) {
    // Without stack bounds no record can be checked, so none is followed, yet the head still moves
    // to the target.
    g_rtl_hooks.main_stack = nullptr;
    rtl_unwind(kRec3, 0, kRecord, 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(load32(cpu.fs_base), kRec3);
}

TEST_F(RtlException, RaiseReturnsAndClearsArithmeticFaultFlags) {
    store32(kRecord, 0xC0000094);  // integer divide by zero
    std::feraiseexcept(FE_DIVBYZERO);
    log_capture_begin();
    rtl_raise_exception(kRecord);
    std::string err = log_capture_end();
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    // The number keeps counting across calls, so this must be the first raise in the process.
    EXPECT_NE(err.find("RtlRaiseException: record=0x00070000 code=0xC0000094 (#1)"), std::string::npos) << err;

    std::feraiseexcept(FE_DIVBYZERO);
    store32(kRecord, 0xC0000005);
    log_capture_begin();
    // An access violation is not an arithmetic fault, so the flag raised above must survive.
    // Record 0 is accepted and logged as code 0. With the earlier raise this makes eleven calls,
    // one more than is printed.
    for (int i = 0; i < 10; ++i) rtl_raise_exception(i == 0 ? kRecord : 0);
    err = log_capture_end();
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
    EXPECT_NE(err.find("code=0x00000000 (#10)"), std::string::npos);
    EXPECT_EQ(err.find("(#11)"), std::string::npos);  // only the first ten are printed
}

TEST_F(RtlException, AssertAndRipLogAndContinue) {
    guest_write(kRecord, "x > 0", 6);
    guest_write(kRecord + 16, "main.c", 7);
    rtl_assert(kRecord, kRecord + 16, 42);
    // A zero pointer and an unreadable address both print as "?" instead of stopping the log line.
    rtl_rip(0, kRecord, 0x5000000);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "0 RTL RtlAssert: main.c:42 x > 0");
    EXPECT_EQ(g_log[1], "0 RTL RtlRip: ? - x > 0: ?");
}

TEST_F(RtlException, CaptureContextAndCallersAddress) {
    // Painted with a non-zero byte so the clearing shows; the four extra bytes guard the end of
    // the record.
    std::memset(guest_ptr(kRecord), 0xAA, kContextRecordSize + 4);
    rtl_capture_context(kRecord);
    EXPECT_EQ(load8(kRecord), 0);
    EXPECT_EQ(load8(kRecord + kContextRecordSize - 1), 0);
    EXPECT_EQ(load8(kRecord + kContextRecordSize), 0xAA);
    // The first output receives 0, and a zero pointer for the second is accepted.
    rtl_get_callers_address(kRecord, 0);
    EXPECT_EQ(load32(kRecord), 0u);
}
