/*
 * Calls the run-time's routines at their guest addresses and checks what they return and what they
 * leave in guest memory, mostly against fixed values or the host's own library. Arguments go over
 * as 32-bit words, a double or a 64-bit integer as two of them, and results come back in eax, in
 * edx:eax or on the x87 stack. Guest routines written as lambdas stand in through ScopedFake where
 * a test needs a callback or a replacement. The exit test runs in a child process, because the
 * call it makes ends the process.
 */
#include <cmath>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "host/core/guest_clock.h"
#include "host/core/guest_heap.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_window.h"
#include "tests/support/library_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"

namespace {

TEST_F(CrtTest, RandIsOneSeededGeneratorOfFifteenBits) {
    // The process starts seeded 1; srand(1) starts the same sequence again.
    const uint32_t expect[] = {41, 18467, 6334, 26500, 19169};
    // No srand comes before this loop, so it holds only while the generator still stands at its
    // starting seed.
    for (uint32_t v : expect) EXPECT_EQ(call_guest(gva::CrtRand, {}), v);
    call_guest(gva::CrtSrand, {1});
    for (uint32_t v : expect) EXPECT_EQ(call_guest(gva::CrtRand, {}), v);
    call_guest(gva::CrtSrand, {0xDEADBEEF});
    for (int i = 0; i < 1000; ++i) EXPECT_LE(call_guest(gva::CrtRand, {}), 32767u);
}

// The comparator is a guest routine reached through call_indirect; equal keys may come in
// any order.
TEST_F(CrtTest, QsortCallsItsComparatorThroughTheTable) {
    constexpr GuestVa kCompare = 0x150000, kRecords = 0x00303000;
    // At entry esp points at the return address, so the two arguments lie at esp + 4 and esp + 8.
    // Each is the address of a record, hence the double load to reach the key.
    ScopedFake compare(kCompare, [] {
        const int32_t a = static_cast<int32_t>(load32(load32(cpu.esp + 4)));
        const int32_t b = static_cast<int32_t>(load32(load32(cpu.esp + 8)));
        // Comparing instead of subtracting cannot overflow; -1 travels in eax as 0xFFFFFFFF.
        answer_eax(static_cast<uint32_t>(a < b ? -1 : a > b ? 1 : 0));
        ret();
    });
    // Records of 8 bytes: a key and its original position.
    const int32_t keys[] = {5, -2, 9, 5, 0, 7, -2, 3, 5};
    const uint32_t n = sizeof keys / sizeof keys[0];
    for (uint32_t i = 0; i < n; ++i) {
        store32(kRecords + 8 * i, static_cast<uint32_t>(keys[i]));
        // The keys 5 and -2 repeat, so the key alone cannot tell which record landed where; the
        // position stored beside it can.
        store32(kRecords + 8 * i + 4, i);
    }
    call_guest_v(gva::CrtQsort, {kRecords, n, 8, kCompare});
    EXPECT_GT(compare.calls(), 0u);
    std::vector<int32_t> sorted(keys, keys + n);
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> seen(n);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(static_cast<int32_t>(load32(kRecords + 8 * i)), sorted[i]) << i;
        const uint32_t from = load32(kRecords + 8 * i + 4);
        // Asserted, not expected, because the value indexes keys and seen next.
        ASSERT_LT(from, n);
        EXPECT_EQ(keys[from], sorted[i]);  // each record moved whole
        seen[from] = true;
    }
    // A record copied over another would leave one position unseen, and the count would fall below
    // 9 even with the keys in order.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(n));
    call_guest_v(gva::CrtQsort, {kRecords, 0, 8, kCompare});  // nothing to sort
}

TEST_F(CrtTest, DoubleMathLeavesItsResultOnTheX87Stack) {
    const struct {
        GuestVa fn;
        double x, y;  // y for atan2 only
        double expect;
    } cases[] = {
        {gva::CrtSqrt, 2.0, 0, std::sqrt(2.0)},       {gva::CrtSin, 0.5, 0, std::sin(0.5)},
        {gva::CrtCos, 0.5, 0, std::cos(0.5)},         {gva::CrtExp, 1.5, 0, std::exp(1.5)},
        {gva::CrtAcos, -0.25, 0, std::acos(-0.25)},   {gva::CrtAtan2, 1.0, -1.0, std::atan2(1.0, -1.0)},
        {gva::CrtFabs, -3.5, 0, 3.5},                 {gva::CrtCeil, -1.5, 0, -1.0},
        {gva::CrtFloor, -1.5, 0, -2.0},               {gva::CrtLog10, 1000.0, 0, 3.0},
    };
    for (const auto& c : cases) {
        // A double takes two words, low half first, so atan2 gets four words and the others two.
        // For atan2, x is the first argument: atan2(1, -1) is three quarters of pi.
        const double got = c.fn == gva::CrtAtan2
                               ? call_guest_f(c.fn, {f64_lo(c.x), f64_hi(c.x), f64_lo(c.y), f64_hi(c.y)})
                               : call_guest_f(c.fn, {f64_lo(c.x), f64_hi(c.x)});
        EXPECT_DOUBLE_EQ(got, c.expect) << std::hex << c.fn;
    }
    // Arguments outside the domain are checked apart from the table, since a NaN never compares
    // equal to an expected value.
    EXPECT_TRUE(std::isnan(call_guest_f(gva::CrtSqrt, {f64_lo(-1.0), f64_hi(-1.0)})));
    EXPECT_TRUE(std::isnan(call_guest_f(gva::CrtAcos, {f64_lo(2.0), f64_hi(2.0)})));
}

TEST_F(CrtTest, UnsignedDivisionOf64Bits) {
    const struct {
        uint64_t a, b, q;
    } cases[] = {{100, 7, 14}, {0xFFFFFFFFFFFFFFFFull, 3, 0x5555555555555555ull}, {5, 0x100000000ull, 0},
                 {0x123456789ABCDEFull, 0x10000ull, 0x123456789ABull}, {9, 0, 0}};
    for (const auto& c : cases) {
        const uint32_t esp0 = cpu.esp;
        // The stack grows down, so pushing the divisor's high half first leaves the dividend's low
        // half on top, followed by its high half and then the divisor in the same order.
        push32(static_cast<uint32_t>(c.b >> 32));
        push32(static_cast<uint32_t>(c.b));
        push32(static_cast<uint32_t>(c.a >> 32));
        push32(static_cast<uint32_t>(c.a));
        call(gva::CrtUDiv64, 0x06E000);
        EXPECT_EQ(cpu.esp, esp0) << "the routine pops its 16 bytes";
        EXPECT_EQ((uint64_t{cpu.edx} << 32) | cpu.eax, c.q) << c.a << " / " << c.b;
    }
}

TEST_F(CrtTest, TimeAndItsText) {
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t t = call_guest(gva::CrtTime, {kOut});
    EXPECT_EQ(load32(kOut), t);
    // The values are unsigned, so the smaller is taken from the larger; either order would
    // otherwise wrap to a huge difference.
    EXPECT_LE(now > t ? now - t : t - now, 2u);
    EXPECT_EQ(call_guest(gva::CrtTime, {0}) - t <= 2, true);

    setenv("TZ", "UTC", 1);  // ctime gives the local time
    tzset();
    // A stored time of 0 is a valid time, the epoch; only a null pointer, as in the last check,
    // gives no text.
    store32(kOut, 0);
    const GuestVa text0 = call_guest(gva::CrtCtime, {kOut});
    ASSERT_NE(text0, 0u);
    EXPECT_EQ(text(text0), "Thu Jan 01 00:00:00 1970\n");
    store32(kOut, 1000000000);
    EXPECT_EQ(call_guest(gva::CrtCtime, {kOut}), text0);  // one buffer, overwritten
    EXPECT_EQ(text(text0), "Sun Sep 09 01:46:40 2001\n");
    EXPECT_EQ(call_guest(gva::CrtCtime, {0}), 0u);
}

TEST_F(CrtTest, AllocationsComeFromTheProcessHeap) {
    const GuestVa a = call_guest(gva::CrtMalloc, {100});
    ASSERT_GE(a, kHeapStart);
    ASSERT_LT(a, kHeapEnd);
    std::memset(guest_ptr(a), 0x5A, 100);
    // The block may move, so from here on only the returned address is used.
    const GuestVa b = call_guest(gva::CrtRealloc, {a, 300});
    ASSERT_NE(b, 0u);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(load8(b + i), 0x5A) << i;
    const GuestVa c = call_guest(gva::CrtRealloc, {b, 10});  // shrinking keeps the first bytes
    ASSERT_NE(c, 0u);
    for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(load8(c + i), 0x5A) << i;
    // Size 0 answers 0, while address 0 with a size gives a new block, as malloc would.
    EXPECT_EQ(call_guest(gva::CrtRealloc, {c, 0}), 0u);
    EXPECT_NE(call_guest(gva::CrtRealloc, {0, 8}), 0u);
    const GuestVa n = call_guest(gva::CrtOperatorNew, {24});
    EXPECT_NE(n, 0u);
    call_guest(gva::CrtOperatorDelete, {n});
    call_guest(gva::CrtFree, {0});

    put_text(kTextA, "copy me");
    const GuestVa d = call_guest(gva::CrtStrdup, {kTextA});
    ASSERT_GE(d, kHeapStart);
    EXPECT_EQ(text(d), "copy me");

    // The library's own heap calls: flag 8 zero-fills, also the grown part of a reallocation.
    const uint32_t heap = call_guest_stdcall(gva::SysGetProcessHeap, {});
    EXPECT_NE(heap, 0u);
    const GuestVa z = call_guest_stdcall(gva::SysHeapAlloc, {heap, 8, 64});
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(load8(z + i), 0) << i;
    // Fills the old 64 bytes with a nonzero value, so that kept bytes (0x11) and newly grown ones
    // (0) can be told apart after the reallocation.
    std::memset(guest_ptr(z), 0x11, 64);
    const GuestVa z2 = call_guest_stdcall(gva::SysHeapReAlloc, {heap, 8, z, 128});
    for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(load8(z2 + i), i < 64 ? 0x11 : 0) << i;
    EXPECT_EQ(call_guest_stdcall(gva::SysHeapFree, {heap, 0, z2}), 1u);
}

// Runs in the child without a fixture, so it sets up the guest window and stack itself before
// pushing the exit code. The last line prints only if the guest exit comes back, which the test
// takes as a failure.
void exit_one() {
    set_exit_hook([](const char*) { std::puts("exit hook ran"); });
    test_guest_window();
    cpu.esp = kStackTop;
    push32(1);
    call(gva::CrtExit, 0x06E000);
    std::puts("exit returned");
}

TEST(CrtExit, RunsTheExitHandlersAndEndsTheProcessWithItsCode) {
    const ChildResult r = run_in_child(exit_one);
    EXPECT_TRUE(r.exited(1)) << r.output;
    EXPECT_NE(r.output.find("exit hook ran"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("exit returned"), std::string::npos) << r.output;
}

// A library routine in the synthetic range is reached directly, indirectly and as a fake,
// and an indirect call of it is never taken for a wild pointer.
TEST_F(CrtTest, SyntheticRangeRoutinesAreReachedLikeAnyOther) {
    put_text(kTextA, "a,b");
    testing::internal::CaptureStderr();
    // These two words serve all five calls below: strchr leaves its arguments on the stack, and
    // the test drops the 8 bytes once at the end.
    push32(',');
    push32(kTextA);
    call(gva::CrtStrchr, 0x06E000);
    EXPECT_EQ(cpu.eax, kTextA + 1);
    // Clears the earlier answer, so a call that did nothing could not pass with the old value.
    cpu.eax = 0;
    call_indirect(gva::CrtStrchr, 0x06E010);
    EXPECT_EQ(cpu.eax, kTextA + 1);
    {
        ScopedFake fake(gva::CrtStrchr, [] {
            answer_eax(77);
            ret();
        });
        call_indirect(gva::CrtStrchr, 0x06E020);
        EXPECT_EQ(cpu.eax, 77u);
        call(gva::CrtStrchr, 0x06E030);
        EXPECT_EQ(cpu.eax, 77u);
        EXPECT_EQ(fake.calls(), 2u);
    }
    // The fake went with its scope, so the library routine must answer again.
    call_indirect(gva::CrtStrchr, 0x06E040);
    EXPECT_EQ(cpu.eax, kTextA + 1);
    cpu.esp += 8;
    EXPECT_EQ(cpu.esp, kStackTop);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("not code"), std::string::npos) << err;
    EXPECT_EQ(err.find("Failed to resolve"), std::string::npos) << err;
}

}  // namespace
