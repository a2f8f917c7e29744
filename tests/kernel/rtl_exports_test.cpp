// The Rtl and interlocked exports called the way the title calls them: through an import
// word of a rewritten import table, with the kernel call dispatcher popping what the export
// takes. Needs the kernel call layer's test fixture.

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

#include "host/core/translated.h"
#include "host/kernel/export_table.h"
#include "host/kernel/rtl_guest.h"
#include "tests/kernel/kernel_fixture.h"

using namespace kernel_test;

// The imports, the stack and the fixture's bump heap afresh: a test before may have left the
// process heap's hooks or another table in place.
class RtlExports : public ::testing::Test {
protected:
    void SetUp() override { install_all_imports(); }
};

std::span<const KernelBridgeRow> kernel_exports_rtl();

TEST_F(RtlExports, EveryRowIsTheBridgeOfItsOrdinalWithItsArgumentBytes) {
    for (const KernelBridgeRow& row : kernel_exports_rtl()) {
        // Two lookups must agree with the row: the one that finds the bridge and the one that
        // gives the argument bytes. A mismatch in the second would leave the caller's stack
        // pointer off after a call.
        EXPECT_EQ(bridge_for_ordinal(row.ordinal), row.bridge) << row.ordinal;
        EXPECT_EQ(static_cast<int32_t>(row.arg_bytes), stdcall_args_for_ordinal(row.ordinal)) << row.ordinal;
    }
}

TEST_F(RtlExports, FastcallInterlockedTakeRegisters) {
    GuestVa word = guest_scratch(4);
    store32(word, 10);
    // The operand address travels in ecx and the argument list is empty, so a balanced call means
    // that nothing was popped. This increment returns the new value, 11.
    cpu.ecx = word;
    CallResult r = call_ordinal(53, {});
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(r.eax, 11u);
    // Compare-exchange: ecx is the target, edx the new value and eax the comparand. The word holds
    // 11, so 99 is stored and the old 11 returned.
    cpu.ecx = word, cpu.edx = 99, cpu.eax = 11;
    r = call_ordinal(51, {});
    EXPECT_EQ(r.eax, 11u);
    EXPECT_EQ(load32(word), 99u);
    cpu.ecx = word, cpu.edx = 1;
    // The add returns the value from before, 99, while the increment above returned the one after.
    EXPECT_EQ(call_ordinal(55, {}).eax, 99u);
    EXPECT_EQ(load32(word), 100u);
}

TEST_F(RtlExports, StdcallExportsPopTheirArguments) {
    GuestVa desc = guest_scratch(8);
    GuestVa text = guest_string("hello");
    CallResult r = call_ordinal(289, {desc, text});
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(load16(desc), 5);

    GuestVa rem = guest_scratch(4);
    // The dividend is passed low word first. 3 * 0x55555555 is 0xFFFFFFFF, which leaves the
    // remainder 1.
    r = call_ordinal(282, {0, 1, 3, rem});  // 0x100000000 / 3
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(r.eax, 0x55555555u);
    EXPECT_EQ(r.edx, 0u);
    EXPECT_EQ(load32(rem), 1u);

    GuestVa word = guest_scratch(8);
    store64(word, 5);
    // The 64-bit addend is also low word first. 5 + 0xFFFFFFFF carries into the high word, and the
    // old value comes back.
    r = call_ordinal(19, {word, 0xFFFFFFFF, 0});
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(r.eax, 5u);
    EXPECT_EQ(load64(word), 0x100000004ull);

    EXPECT_EQ(call_ordinal(284, {0x5000000, 16, 0x55}).eax, rtl::kAccessViolation);
    EXPECT_EQ(call_ordinal(301, {0xC0000034}).eax, 2u);
}

TEST_F(RtlExports, AllocatingConversionsUseTheKernelHeap) {
    GuestVa src = guest_scratch(8), dst = guest_scratch(8);
    GuestVa text = guest_string("ab");
    // Two bytes of text in a three-byte buffer, the third being the terminator.
    rtl::write_counted(src, {2, 3, text});
    // The last argument asks for the destination buffer to be allocated, hence the check that it
    // lies in the heap. Two characters become four bytes.
    EXPECT_EQ(call_ordinal(260, {dst, src, 1}).eax, 0u);
    rtl::CountedString d;
    rtl::read_counted(dst, d);
    EXPECT_GE(d.buffer, kHeapBase);
    EXPECT_EQ(d.length, 4);
}

TEST_F(RtlExports, PrintfFormsLeaveTheirArgumentsToTheCaller) {
    GuestVa buf = guest_scratch(64);
    GuestVa fmt = guest_string("%s=%d");
    GuestVa name = guest_string("x");
    // The trailing true selects a caller-cleaned call: the export must leave all five arguments on
    // the stack to count as balanced.
    CallResult r = call_ordinal(361, {buf, 64, fmt, name, 7}, true);
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(r.eax, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(buf))), "x=7");

    r = call_ordinal(362, {buf, fmt, name, 8}, true);
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(buf))), "x=8");

    // The va_list forms take one pointer to the slots instead of the values themselves. Size 2
    // then leaves room for a single character.
    GuestVa args = guest_scratch(8);
    store32(args, name);
    store32(args + 4, 9);
    r = call_ordinal(363, {buf, 2, fmt, args}, true);
    EXPECT_TRUE(r.balanced());
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(buf))), "x");
    EXPECT_EQ(call_ordinal(364, {buf, fmt, 0}, true).eax, 0u);
}
