/*
 * Formats text from format strings, argument slots and buffers placed in guest memory, then checks
 * the text and the returned count or status. The fixture clears the guest pages and paints the
 * output page before each test. Its format() helper writes the inputs, calls guest_vsnprintf and
 * keeps the return value in result, so a check of result refers to the latest format() call. Tests
 * that need a bad address, a zero size or the exported entry points bypass the helper and call
 * those functions directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/guest_printf.h"
#include "host/kernel/rtl_guest.h"
#include "tests/support/guest_window.h"

using namespace rtl;

namespace {

constexpr GuestVa kOut = 0x50000, kFormat = 0x51000, kArgs = 0x52000, kText = 0x53000, kCount = 0x54000;

class GuestPrintf : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        test_guest_clear(0x50000, 0x5000);
        test_guest_clear(kGuestRamSize - 0x1000, 0x1000);  // the end of RAM the range tests write near
        test_guest_clear(0x5000000, 16);  // the out-of-memory %n check sees that nothing wrote there
        // Painted with 'Z' rather than zero, so a missing terminator or a byte written past the
        // size shows up.
        std::memset(guest_ptr(kOut), 'Z', 0x1000);
    }
    // Lays out the format and the argument slots, formats into kOut and returns the text.
    std::string format(const char* fmt, std::initializer_list<uint32_t> slots, uint32_t size = 0x1000) {
        guest_write(kFormat, fmt, std::strlen(fmt) + 1);
        GuestVa at = kArgs;
        // Each slot is 32 bits wide, so a double or a 64-bit integer takes two entries, low word
        // first. Slots that a longer earlier list left behind stay in place.
        for (uint32_t s : slots) store32(at, s), at += 4;
        result = guest_vsnprintf(kOut, size, kFormat, kArgs);
        // Reads up to the first zero byte, so it relies on the formatter having terminated the
        // text.
        return std::string(reinterpret_cast<char*>(guest_ptr(kOut)));
    }
    static std::initializer_list<uint32_t> none() { return {}; }
    uint32_t result = 0;
};

// lo and hi split a double into its two argument slots. For 1.5, whose bits are
// 0x3FF8000000000000, lo gives 0 and hi gives 0x3FF80000.
uint32_t lo(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return uint32_t(b);
}
uint32_t hi(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return uint32_t(b >> 32);
}

}  // namespace

TEST_F(GuestPrintf, ConversionsReadGuestSlots) {
    guest_write(kText, "name", 5);
    EXPECT_EQ(format("[%s] %d %u %x %X %o %c %%", {kText, uint32_t(-3), uint32_t(-3), 255, 255, 8, 'q'}),
              "[name] -3 4294967293 ff FF 10 q %");
    // The terminator is not counted: 6 for [name], 2 for -3, 10 for 4294967293, 8 for the
    // remaining conversions and 7 spaces make 33.
    EXPECT_EQ(result, 33u);
    EXPECT_EQ(format("%5.2f|%e", {lo(1.5), hi(1.5), lo(-2.0), hi(-2.0)}), " 1.50|-2.000000e+00");
    // The precision cuts "name" to three characters before the width pads it to six. For %06.2x
    // the precision switches the zero flag off, so AB is padded with blanks.
    EXPECT_EQ(format("%-6.3s|%06.2x", {kText, 0xAB}), "nam   |    ab");
    // h keeps the low 16 bits, 0x5678 or 22136, and hh the low 8, 0xFF or 255, while l still reads
    // a single slot.
    EXPECT_EQ(format("%hd %hhu %ld", {0x12345678, 0x1FF, 7}), "22136 255 7");
}

// Save names and other 16-bit texts are written as the console's 8-bit text (Windows-1252),
// whichever spelling the format uses; a character the code page lacks becomes '?'.
TEST_F(GuestPrintf, SixteenBitStringsAndCharacters) {
    const char16_t wide[] = u"Caf\u00e9 \u20ac\u4e00";
    // std::size counts the terminator too, so the guest string ends properly.
    for (size_t k = 0; k < std::size(wide); ++k) store16(kText + 2 * k, wide[k]);
    EXPECT_EQ(format("%S|%ls|%ws", {kText, kText, kText}), "Caf\xe9 \x80?|Caf\xe9 \x80?|Caf\xe9 \x80?");
    EXPECT_EQ(format("[%-6.3S]", {kText}), "[Caf   ]");
    EXPECT_EQ(format("%S|%C%lc%wc", {0, 'A', 0x20AC, 0x4E00}), "(null)|A\x80?");
}

TEST_F(GuestPrintf, SixtyFourBitLengthsTakeTwoSlots) {
    // The slots 0 and 1 join to 0x100000000. That 42 comes out next shows that exactly two slots
    // were consumed.
    EXPECT_EQ(format("%I64x %d", {0, 1, 42}), "100000000 42");
    EXPECT_EQ(format("%llu|%qd", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF}), "18446744073709551615|-2");
}

TEST_F(GuestPrintf, StarWidthAndPrecision) {
    // A negative star width means left-justified in its absolute value, as the '-' flag would do.
    EXPECT_EQ(format("[%*d]", {uint32_t(-4), 7}), "[7   ]");
    EXPECT_EQ(format("[%*d]", {4, 7}), "[   7]");
    EXPECT_EQ(format("[%.*d]", {3, 7}), "[007]");
    EXPECT_EQ(format("[%.*d]", {uint32_t(-1), 7}), "[7]");  // a negative precision counts as 0
    EXPECT_EQ(format("[%.d]", {0}), "[]");                  // "." alone is precision 0
}

TEST_F(GuestPrintf, PointersNullStringsAndUnknownConversions) {
    // %p pads to eight hex digits. With '#' the 0x prefix takes two of those eight columns,
    // leaving 001234.
    EXPECT_EQ(format("%s|%p|%#p", {0, 0x1234, 0x1234}), "(null)|00001234|0x001234");
    // An unknown conversion prints as the percent sign and its letter, without the width, and the
    // 9 is left for %d.
    EXPECT_EQ(format("%5F%d", {9}), "%F9");  // no argument consumed
    EXPECT_EQ(format("%-3p|", {0xAB}), "000000ab|");
}

TEST_F(GuestPrintf, PercentNStoresTheCountSoFar) {
    store32(kCount, 0x7777);
    EXPECT_EQ(format("abc%nde", {kCount}), "abcde");
    EXPECT_EQ(load32(kCount), 3u);
    // A zero pointer for %n is no error, unlike an address outside guest memory, and the text
    // still comes out.
    EXPECT_EQ(format("x%n", {0}), "x");
}

TEST_F(GuestPrintf, OutputNeverExceedsTheSize) {
    // The size includes the terminator, so 1 leaves no room for text and the byte after it keeps
    // its paint.
    EXPECT_EQ(format("hello %s", {kText}, 1), "");
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(load8(kOut + 1), 'Z');

    guest_write(kText, "world", 6);
    EXPECT_EQ(format("hello %s", {kText}, 8), "hello w");
    // The count is what was written, not the full length of 11 that the standard C snprintf would
    // report.
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(load8(kOut + 8), 'Z');

    EXPECT_EQ(format("%600d", {1}, 0x1000).size(), 511u);  // one conversion shows 511 at most

    guest_write(kFormat, "abc", 4);
    EXPECT_EQ(guest_vsnprintf(kOut, 0, kFormat, kArgs), 0u);
    EXPECT_EQ(guest_vsnprintf(0, 10, kFormat, kArgs), 0u);
}

TEST_F(GuestPrintf, AZeroByteAfterPercentEndsTheFormatting) {
    EXPECT_EQ(format("ab%", none()), "ab");
    EXPECT_EQ(format("ab%-5", none()), "ab");
    EXPECT_EQ(result, 2u);
}

TEST_F(GuestPrintf, GuestRangesAreChecked) {
    guest_write(kFormat, "%s", 3);
    store32(kArgs, 0x5000000);  // %s outside guest memory
    EXPECT_EQ(guest_vsnprintf(kOut, 64, kFormat, kArgs), kAccessViolation);
    store32(kArgs, kGuestRamSize - 2);  // a string that runs out of guest memory
    std::memset(guest_ptr(kGuestRamSize - 2), 'a', 2);
    EXPECT_EQ(guest_vsnprintf(kOut, 64, kFormat, kArgs), kAccessViolation);
    guest_write(kFormat, "%n", 3);
    store32(kArgs, 0x5000000);
    EXPECT_EQ(guest_vsnprintf(kOut, 64, kFormat, kArgs), kAccessViolation);
    // The test window backs this address, so a store that got past the range check would be
    // visible here.
    EXPECT_EQ(load32(0x5000000), 0u);
    guest_write(kFormat, "%d", 3);
    EXPECT_EQ(guest_vsnprintf(kOut, 64, kFormat, kGuestRamSize - 2), kAccessViolation);  // argument slot
    EXPECT_EQ(guest_vsnprintf(kGuestRamSize - 8, 16, kFormat, kArgs), kAccessViolation);  // destination
    // SetUp cleared this byte, so a zero shows that the refused call wrote no partial text.
    EXPECT_EQ(load8(kGuestRamSize - 8), 0);
}

TEST_F(GuestPrintf, Exports) {
    guest_write(kFormat, "%d-%d", 6);
    store32(kArgs, 1);
    store32(kArgs + 4, 2);
    EXPECT_EQ(rtl_snprintf(kOut, 10, kFormat, kArgs), 3u);
    EXPECT_EQ(rtl_vsnprintf(kOut, 10, kFormat, 0), 0u);
    EXPECT_EQ(rtl_snprintf(kOut, 10, 0, kArgs), 0u);
    EXPECT_EQ(rtl_sprintf(kOut, kFormat, kArgs), 3u);
    EXPECT_EQ(rtl_vsprintf(0, kFormat, kArgs), 0u);
    // The unsized forms stop at the end of guest RAM instead of refusing a buffer near it.
    EXPECT_EQ(rtl_sprintf(kGuestRamSize - 3, kFormat, kArgs), 2u);
    // Three bytes remain before the end of RAM: two characters and the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(kGuestRamSize - 3))), "1-");
}
