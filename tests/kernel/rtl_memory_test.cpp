/*
 * Places operands at fixed guest addresses, calls the Rtl memory and number conversion functions,
 * and reads guest memory back. Most of them return a status and deliver their result through a
 * guest pointer, while the compare functions return a byte count that kAccessViolation replaces on
 * a bad range. The fixture clears the working pages before each test, but inside a test they are
 * reused, so later checks can depend on what earlier calls left there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/rtl_guest.h"
#include "host/kernel/rtl_memory.h"
#include "tests/support/guest_window.h"

using namespace rtl;

namespace {

constexpr GuestVa kA = 0x30000, kB = 0x31000, kValue = 0x32000, kStr = 0x33000;
// Outside both guest RAM and the contiguous window, so the functions must refuse it, yet the host
// can read it to prove that nothing was written.
constexpr GuestVa kUnmapped = 0x5000000;

class RtlMemory : public ::testing::Test {
protected:
    void SetUp() override {
        test_guest_window();
        test_guest_clear(0x30000, 0x4000);
        test_guest_clear(kUnmapped, 16);  // the checks below see that nothing wrote there
    }
};

void put_ansi(GuestVa va, const std::string& s) { guest_write(va, s.c_str(), s.size() + 1); }

}  // namespace

TEST_F(RtlMemory, CompareMemoryCountsLeadingEqualBytes) {
    guest_write(kA, "abcdef", 6);
    guest_write(kB, "abcxef", 6);
    EXPECT_EQ(rtl_compare_memory(kA, kB, 6), 3u);
    EXPECT_EQ(rtl_compare_memory(kA, kB, 2), 2u);
    // A zero pointer counts as no match and gives 0, whereas other bad addresses give
    // kAccessViolation.
    EXPECT_EQ(rtl_compare_memory(kA, 0, 6), 0u);
    EXPECT_EQ(rtl_compare_memory(kA, kB, 0), 0u);
}

TEST_F(RtlMemory, CompareMemoryUlongLooksAtWholeWordsOnly) {
    store32(kA, 0x11223344);
    store32(kA + 4, 0x11223344);
    EXPECT_EQ(rtl_compare_memory_ulong(kA, 7, 0x11223344), 4u);  // length 7: one word
    EXPECT_EQ(rtl_compare_memory_ulong(kA, 8, 0x11223344), 8u);
    // The count stops at the first word that differs, here the very first.
    EXPECT_EQ(rtl_compare_memory_ulong(kA, 8, 0x11223345), 0u);
    EXPECT_EQ(rtl_compare_memory_ulong(0, 8, 0), 0u);
}

TEST_F(RtlMemory, FillMoveAndZero) {
    EXPECT_EQ(rtl_fill_memory(kA, 5, 0x1AB), kSuccess);  // the low byte of Fill
    EXPECT_EQ(load32(kA), 0xABABABABu);
    EXPECT_EQ(load8(kA + 4), 0xAB);
    EXPECT_EQ(load8(kA + 5), 0);

    EXPECT_EQ(rtl_fill_memory_ulong(kB, 11, 0xCAFEF00D), kSuccess);  // two whole words
    EXPECT_EQ(load32(kB + 4), 0xCAFEF00Du);
    // 11 bytes hold two whole words, and the three left over are not filled.
    EXPECT_EQ(load32(kB + 8), 0u);

    guest_write(kA, "0123456789", 10);
    EXPECT_EQ(rtl_move_memory(kA + 2, kA, 6), kSuccess);  // overlapping, as memmove
    // The source must be taken as it was before the move. A plain forward byte copy would repeat
    // "01" and give 0101010189.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(kA)), 10), "0101234589");

    EXPECT_EQ(rtl_zero_memory(kA + 1, 3), kSuccess);
    // Bytes 1 to 3 are zero, so the little-endian load leaves just the untouched '0' in the low
    // byte.
    EXPECT_EQ(load32(kA), uint32_t('0'));
}

TEST_F(RtlMemory, RangesOutsideGuestMemoryGiveAccessViolationAndAreNotTouched) {
    // Each range breaks a different limit, two of them by a single byte. The last one ends at
    // 0xFFF in 32-bit arithmetic, so a test of the end address alone would let it through.
    struct Case {
        GuestVa va;
        uint32_t length;
    } bad[] = {
        {0x800, 4},                   // first page
        {kGuestRamSize - 4, 5},             // runs past the end of guest RAM
        {kUnmapped, 4},               // between RAM and the contiguous window
        {0x83FFFFF0, 0x11},           // past the end of the contiguous window
        {0x1000, 0xFFFFFFFF},         // wraps
    };
    for (const Case& c : bad) {
        EXPECT_EQ(rtl_fill_memory(c.va, c.length, 0x55), kAccessViolation) << std::hex << c.va;
        EXPECT_EQ(rtl_zero_memory(c.va, c.length), kAccessViolation);
        // The bad range is tried as destination and then as source, since both need checking
        // before a byte moves.
        EXPECT_EQ(rtl_move_memory(c.va, kA, c.length), kAccessViolation);
        EXPECT_EQ(rtl_move_memory(kA, c.va, c.length), kAccessViolation);
        EXPECT_EQ(rtl_compare_memory(kA, c.va, c.length), kAccessViolation);
    }
    EXPECT_EQ(rtl_fill_memory_ulong(kGuestRamSize - 4, 8, 1), kAccessViolation);
    EXPECT_EQ(rtl_compare_memory_ulong(kGuestRamSize - 4, 8, 0), kAccessViolation);
    // The length is rounded down to 4 before the range check, so 7 passes where 8 failed.
    EXPECT_EQ(rtl_fill_memory_ulong(kGuestRamSize - 4, 7, 1), kSuccess);  // one whole word fits
    EXPECT_EQ(load32(kUnmapped), 0u);
    // The contiguous window and the last bytes of RAM are fine.
    EXPECT_EQ(rtl_fill_memory(0x83FFFFF0, 0x10, 0x55), kSuccess);
    EXPECT_EQ(rtl_fill_memory(kGuestRamSize - 4, 4, 0x55), kSuccess);
    // A zero length touches nothing and succeeds even at address 0.
    EXPECT_EQ(rtl_zero_memory(0, 0), kSuccess);
    EXPECT_EQ(rtl_zero_memory(0, 4), kAccessViolation);
}

TEST_F(RtlMemory, CharToIntegerParsesLikeTheConsole) {
    // Base 0 lets the text choose: 0x means 16, a leading 0 means 8, otherwise 10. "  -0x1A" skips
    // the blanks, takes the sign and the prefix, and reads 26, giving -26. Parsing stops at the
    // first character that is no digit of the base, so "+42z" gives 42 and "9" in base 8 gives 0.
    struct Case {
        const char* text;
        uint32_t base;
        uint32_t status;
        // The result is a 32-bit pattern read as signed, so 4294967295 is -1. One more overflows
        // and stores 0xFFFFFFFF, and a minus sign negates that to 1.
        int32_t value;
    } cases[] = {
        {"  -0x1A", 0, kSuccess, -26},
        {"0x1A", 16, kSuccess, 0},  // an explicit base 16 does not skip the prefix
        {"017", 0, kSuccess, 15},
        {"+42z", 0, kSuccess, 42},
        {"\v\f12", 10, kSuccess, 12},  // 11 and 12 are white space here
        {"1010", 2, kSuccess, 10},
        {"ff", 16, kSuccess, 255},
        {"9", 8, kSuccess, 0},
        {"4294967295", 10, kSuccess, -1},
        {"4294967296", 10, kIntegerOverflow, -1},
        {"-4294967296", 10, kIntegerOverflow, 1},
        {"", 10, kSuccess, 0},
    };
    for (const Case& c : cases) {
        put_ansi(kStr, c.text);
        // A value no case expects, so a call that fails to store its result is caught, overflow
        // included.
        store32(kValue, 0x77777777);
        EXPECT_EQ(rtl_char_to_integer(kStr, c.base, kValue), c.status) << c.text;
        EXPECT_EQ(load_s32(kValue), c.value) << c.text;
    }
}

TEST_F(RtlMemory, ParseArgumentChecks) {
    put_ansi(kStr, "5");
    EXPECT_EQ(rtl_char_to_integer(kStr, 1, kValue), kInvalidParameter);
    EXPECT_EQ(rtl_char_to_integer(kStr, 17, kValue), kInvalidParameter);
    // A zero output pointer is an error, but zero text below parses as empty and stores 0.
    EXPECT_EQ(rtl_char_to_integer(kStr, 10, 0), kInvalidParameter);
    store32(kValue, 9);
    EXPECT_EQ(rtl_char_to_integer(0, 10, kValue), kSuccess);
    EXPECT_EQ(load32(kValue), 0u);
    // Digits up to the last mapped byte, without a terminator.
    std::memset(guest_ptr(kGuestRamSize - 2), '7', 2);
    EXPECT_EQ(rtl_char_to_integer(kGuestRamSize - 2, 10, kValue), kAccessViolation);
}

TEST_F(RtlMemory, UnicodeStringToIntegerHonoursTheCountAndItsWhiteSpace) {
    const char16_t digits[] = u"12345";
    guest_write(kStr, digits, 10);
    // The fields are length, capacity and buffer, with both sizes in bytes. Six bytes stop the
    // parse after "123" although more digits follow.
    write_counted(kA, {6, 10, kStr});  // three characters
    EXPECT_EQ(rtl_unicode_string_to_integer(kA, 10, kValue), kSuccess);
    EXPECT_EQ(load32(kValue), 123u);

    const char16_t vt[] = u"\v12";
    guest_write(kStr, vt, 6);
    write_counted(kA, {6, 6, kStr});
    EXPECT_EQ(rtl_unicode_string_to_integer(kA, 10, kValue), kSuccess);
    // The narrow parser above skips the same character, so the two cannot share one white space
    // rule.
    EXPECT_EQ(load32(kValue), 0u);  // a vertical tab is not white space: stops at once

    const char16_t hex[] = u" -0X10";
    guest_write(kStr, hex, 12);
    write_counted(kA, {12, 12, kStr});
    EXPECT_EQ(rtl_unicode_string_to_integer(kA, 0, kValue), kSuccess);
    EXPECT_EQ(load_s32(kValue), -16);

    // A zero buffer reads as empty text whatever the length says, so the 5 is replaced by 0.
    write_counted(kA, {6, 6, 0});
    store32(kValue, 5);
    EXPECT_EQ(rtl_unicode_string_to_integer(kA, 10, kValue), kSuccess);
    EXPECT_EQ(load32(kValue), 0u);
}

TEST_F(RtlMemory, IntegerToCharPadsToTheOutputLength) {
    std::memset(guest_ptr(kStr), 'z', 8);
    EXPECT_EQ(rtl_integer_to_char(255, 16, 4, kStr), kSuccess);
    // The terminator goes after the four padded digits, so a call writes one byte more than the
    // output length.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(kStr)), 6), std::string("00FF\0z", 6));
    // Two digits are needed for FF and one is allowed.
    EXPECT_EQ(rtl_integer_to_char(255, 16, 1, kStr), kBufferTooSmall);
    EXPECT_EQ(rtl_integer_to_char(0, 10, 1, kStr), kSuccess);
    // The first conversion left a '0' in the second byte, so reading a single "0" shows that the
    // terminator was written over it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(kStr))), "0");
    EXPECT_EQ(rtl_integer_to_char(0xFFFFFFFF, 2, 32, kStr), kSuccess);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(guest_ptr(kStr))), std::string(32, '1'));
    EXPECT_EQ(rtl_integer_to_char(1, 17, 4, kStr), kInvalidParameter);
    EXPECT_EQ(rtl_integer_to_char(1, 10, 4, 0), kInvalidParameter);
    // Four digits would fit before the end of RAM, but the terminator needs a fifth byte.
    EXPECT_EQ(rtl_integer_to_char(1, 10, 4, kGuestRamSize - 4), kAccessViolation);
}

TEST_F(RtlMemory, IntegerToUnicodeString) {
    // Base 10 treats the value as signed and the other bases as unsigned, so the same bits print
    // as -5 or FFFFFFFB.
    struct Case {
        uint32_t value, base;
        std::u16string text;
    } cases[] = {
        {uint32_t(-5), 16, u"FFFFFFFB"},
        {uint32_t(-5), 10, u"-5"},
        {0x80000000, 10, u"-2147483648"},
        {0, 8, u"0"},
        {1234, 10, u"1234"},
    };
    for (const Case& c : cases) {
        write_counted(kA, {0, 40, kStr});
        EXPECT_EQ(rtl_integer_to_unicode_string(c.value, c.base, kA), kSuccess);
        CountedString s;
        read_counted(kA, s);
        ASSERT_EQ(s.length, 2 * c.text.size());
        // One character longer than the text and filled with 'x', so the comparison also proves
        // that a terminator was stored.
        std::u16string got(c.text.size() + 1, u'x');
        guest_read(kStr, got.data(), 2 * got.size());
        EXPECT_EQ(got, c.text + u'\0');
    }
    // Exactly room for the characters: no terminator, still success.
    store16(kStr + 4, 0x7777);
    write_counted(kA, {0, 4, kStr});
    EXPECT_EQ(rtl_integer_to_unicode_string(42, 10, kA), kSuccess);
    EXPECT_EQ(load16(kStr + 4), 0x7777);
    // Capacity is in bytes, and three cannot hold two 16-bit characters.
    write_counted(kA, {0, 3, kStr});
    EXPECT_EQ(rtl_integer_to_unicode_string(42, 10, kA), kBufferTooSmall);
    // A zero buffer is rejected here, whereas the parsing direction takes it as empty text.
    write_counted(kA, {0, 40, 0});
    EXPECT_EQ(rtl_integer_to_unicode_string(42, 10, kA), kInvalidParameter);
}
