// Indirect calls: resolution order, the not-code table, the failure reports and special targets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/core/icall.h"
#include "host/core/translated.h"
#include "tests/support/code_range.h"
#include "tests/support/guest_window.h"

namespace {

constexpr GuestVa kStackTop = 0x00180000;
constexpr GuestVa kReturnVa = 0x00123450;

class Icall : public ::testing::Test {
protected:
    // The stack lies in the plain window; the code range is the test's own, and the not-code
    // table starts empty (the counts below are each test's own reports).
    ScopedPlainGuestWindow window_;
    ScopedCodeRange code_range_{0x11000, 0x231000};

    void SetUp() override {
        guest_cpu_reset();
        cpu.esp = kStackTop;
        icall_not_code_forget();
    }
    // The not-code table and the kernel thunk hook are global, so what one test leaves in them
    // would change the next one's reports and routing.
    void TearDown() override {
        icall_not_code_forget();
        g_kernel_thunk_target = nullptr;
    }
};

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

// A guest routine that returns 7 (ret).
void returns_seven() {
    cpu.eax = 7;
    ret();
}

// Holds 1 when the fake dispatcher found the caller's return address on top of the stack and 0
// when it did not; it is not a slot number.
GuestVa g_kernel_slot_seen = 0;
void kernel_dispatch_fake() {
    g_kernel_slot_seen = (load32(cpu.esp) == kReturnVa) ? 1 : 0;
    cpu.eax = 0x55;
    ret();
}
// Answers for the 378 dword-aligned addresses from 0xFE000000 up to 0xFE0005E8 (0x5E8 / 4) and
// gives null for the rest.
GuestFn kernel_thunk_fake(GuestVa va) {
    return va >= 0xFE000000u && va < 0xFE0005E8u && (va & 3) == 0 ? kernel_dispatch_fake : nullptr;
}

}  // namespace

TEST_F(Icall, CallsAResolvedTargetWithItsReturnAddress) {
    dispatch_replace(0x50000, returns_seven);
    call_indirect(0x50000, kReturnVa);
    EXPECT_EQ(cpu.eax, 7u);
    EXPECT_EQ(cpu.esp, kStackTop);
    // ret has popped the return address, but the word itself still lies just below the stack top,
    // which shows what was pushed.
    EXPECT_EQ(load32(kStackTop - 4), kReturnVa);
    // writes is one past the newest entry, and the mask wraps it into 16 slots: after 17 writes
    // the newest is in slot 0.
    EXPECT_EQ(g_icall_ring.targets[(g_icall_ring.writes.load() - 1) & 15].load(), 0x50000u);
}

TEST_F(Icall, NotCodeReportsAtPowersOfTenAndReturnsZero) {
    // Both targets lie below 0x11000, where the code range starts. 150 calls pass the counts 1, 10
    // and 100 but not 1000, hence three reports for each target.
    for (GuestVa target : {GuestVa{0}, GuestVa{0x8000}}) {
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 150; ++i) {
            // Set to something other than zero before each call, so that the zero checked below
            // must come from the call.
            cpu.eax = 99;
            call_indirect(target, kReturnVa);
            ASSERT_EQ(cpu.eax, 0u);
            ASSERT_EQ(cpu.esp, kStackTop);
        }
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(err, "is not code"), 3) << err;
        EXPECT_NE(err.find("skipped 1 time(s)"), std::string::npos);
        EXPECT_NE(err.find("skipped 10 time(s)"), std::string::npos);
        EXPECT_NE(err.find("skipped 100 time(s)"), std::string::npos);
    }
}

TEST_F(Icall, SeventeenthNotCodeTargetIsNeitherTrackedNorReported) {
    ::testing::internal::CaptureStderr();
    // Targets 0x10 to 0x100 fill the sixteen slots. The next one, 0x110, must still return zero
    // and leave the stack balanced, only without a report.
    for (GuestVa t = 1; t <= 16; ++t) call_indirect(t * 16, kReturnVa);
    std::string first = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(first, "is not code"), 16);

    ::testing::internal::CaptureStderr();
    cpu.eax = 5;
    call_indirect(17 * 16, kReturnVa);
    EXPECT_EQ(cpu.eax, 0u);
    EXPECT_EQ(cpu.esp, kStackTop);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Icall, RacingThreadsNeverClaimMoreThanSixteenSlots) {
    // Every thread reports many distinct targets at once; the table must stay within bounds
    // (the sanitizer build catches a write past it) and track exactly 16 of them.
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            // Thread t cycles through five addresses, since i * 8 % 40 takes only the values 0, 8,
            // 16, 24 and 32: thread 1 reports 0x1004, 0x1024 and so on to 0x1084. No two threads
            // share one, so 40 distinct targets compete for the 16 slots.
            for (GuestVa i = 0; i < 64; ++i) icall_not_code_report(0x1000 + 4 * ((i * 8 + t) % 40));
        });
    for (auto& th : threads) th.join();
    std::string err = ::testing::internal::GetCapturedStderr();
    // Sixteen distinct targets are tracked, each reporting its first skip once.
    std::set<std::string> first_reports;
    // "target 0x" and eight hex digits make 17 characters, which identify the target in the set.
    // Sixteen first reports in all and sixteen different targets among them mean that none was
    // reported as first twice.
    for (size_t p = err.find("target 0x"); p != std::string::npos; p = err.find("target 0x", p + 1))
        if (err.compare(p + 17, 30, " is not code -- skipped 1 time") == 0) first_reports.insert(err.substr(p, 17));
    EXPECT_EQ(count_of(err, "skipped 1 time(s)"), 16) << err;
    EXPECT_EQ(first_reports.size(), 16u) << err;
}

TEST_F(Icall, UnresolvedCodeTargetIsReportedWithTheRing) {
    // A call that resolves goes first, so the ring holds an entry older than the failing one.
    dispatch_replace(0x50000, returns_seven);
    call_indirect(0x50000, kReturnVa);
    ::testing::internal::CaptureStderr();
    cpu.eax = 3;
    call_indirect(0x60000, kReturnVa);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(cpu.eax, 0u);
    EXPECT_EQ(cpu.esp, kStackTop);
    EXPECT_NE(err.find("[ICALL] Failed to resolve VA 0x00060000 (total calls: "), std::string::npos) << err;
    EXPECT_NE(err.find("  Recent ICALL targets:\n"), std::string::npos);
    // Oldest first: the earlier target precedes the failing one.
    size_t a = err.find("] 0x00050000\n"), b = err.find("] 0x00060000\n");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
}

TEST_F(Icall, KernelThunkOutsideTheCodeRangeReachesTheKernelDispatcher) {
    g_kernel_thunk_target = kernel_thunk_fake;
    // This address is outside the code range as well, yet eax comes back as the fake's 0x55 and
    // not as the zero of a target that is not code.
    call_indirect(0xFE000000u + 4, kReturnVa);
    EXPECT_EQ(g_kernel_slot_seen, 1u);
    EXPECT_EQ(cpu.eax, 0x55u);
    EXPECT_EQ(cpu.esp, kStackTop);
}

TEST_F(Icall, WithoutACodeRangeEveryTargetIsResolved) {
    // An empty range turns the not-code check off, so even 0x40 goes on to the lookup and is
    // reported as unresolved.
    g_code_range_lo = g_code_range_hi = 0;
    ::testing::internal::CaptureStderr();
    call_indirect(0x40, kReturnVa);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Failed to resolve VA 0x00000040"), std::string::npos);
}

TEST_F(Icall, SpecialTargetsComeFirst) {
    // Static so that the lambdas can reach the counters without a capture, and reset by hand
    // because statics keep their values if the test is repeated in one process.
    static int a_calls, b_calls;
    a_calls = b_calls = 0;
    const SpecialCallTarget targets[] = {
        {0x50000, [] {
             ++a_calls;
             cpu.eax = 1;
             ret();
         }},
        {0x60000, [] {
             ++b_calls;
             ret();
         }},
        {0, returns_seven},        // no address: ignored
        {0x70000, nullptr},        // no routine: ignored
    };
    special_call_targets_set(targets, 4);
    EXPECT_NE(special_call_target(0x50000), nullptr);
    EXPECT_NE(special_call_target(0x60000), nullptr);
    EXPECT_EQ(special_call_target(0x70000), nullptr);
    EXPECT_EQ(special_call_target(0), nullptr);

    // A special target wins over a row (or a fake) at the same address.
    dispatch_replace(0x50000, returns_seven);
    cpu.eax = 9;
    call_indirect(0x50000, kReturnVa);
    EXPECT_EQ(cpu.eax, 1u);
    EXPECT_EQ(a_calls, 1);
    EXPECT_EQ(cpu.esp, kStackTop);

    // A second set replaces the first.
    special_call_targets_set(targets + 1, 1);
    EXPECT_EQ(special_call_target(0x50000), nullptr);
    // With its special target gone, the address falls through to the row set by dispatch_replace
    // above, which answers 7.
    call_indirect(0x50000, kReturnVa);
    EXPECT_EQ(cpu.eax, 7u);
    special_call_targets_set(nullptr, 0);
}

TEST_F(Icall, DirectCallToAnUnbuiltRoutineIsReportedAndReturnsZero) {
    ::testing::internal::CaptureStderr();
    cpu.eax = 4;
    // The address is inside the code range but has no routine, so a direct call ends like an
    // unresolved indirect one: a report, eax zero and the stack balanced.
    call(0x77000, kReturnVa);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Failed to resolve VA 0x00077000"), std::string::npos);
    EXPECT_EQ(cpu.eax, 0u);
    EXPECT_EQ(cpu.esp, kStackTop);
}
