/*
 * Checks counted-string routines against a small guest memory image, with plain host calls and no
 * guest code running. A test writes characters into a source buffer, points an 8-byte-style
 * descriptor (length, maximum, buffer) at it, calls the routine, then reads the descriptor and
 * destination back. Lengths and maximums are byte counts even for wide strings, which is why the
 * expected numbers double there. Allocating calls go through g_rtl_hooks, where the fixture puts a
 * fake heap whose state lives in two globals and restarts for each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/core/guest_memory.h"
#include "host/kernel/rtl_guest.h"
#include "host/kernel/rtl_string.h"
#include "tests/support/guest_window.h"
#include "tests/support/saved_rtl_hooks.h"

using namespace rtl;

namespace {

// SetUp clears 0x20000 to 0x2FFFF, which covers these descriptors, both buffers and kOut. The long
// strings at 0x30000 and the fake heap lie outside that range.
constexpr GuestVa kDst = 0x20000, kSrc = 0x20010;        // descriptors
constexpr GuestVa kDstBuf = 0x21000, kSrcBuf = 0x22000;  // their buffers
constexpr GuestVa kHeapBase = 0x100000;
constexpr GuestVa kOut = 0x20020;
constexpr GuestVa kUnmapped = 0x5000000;  // accessible in the test window, outside guest memory

GuestVa g_heap_next;
GuestVa g_last_freed;
// Bump allocator: rounds the next free address up to align, which must be a power of two, and
// takes size bytes from there. With g_heap_next at 0x100008 and align 16, (0x100008 + 15) & ~15
// gives 0x100010. Freed memory is not reused.
GuestVa fake_heap_alloc(uint32_t size, uint32_t align) {
    GuestVa va = (g_heap_next + align - 1) & ~(align - 1);
    g_heap_next = va + size;
    return va;
}
// Answers 0, the value the string routines take as out of memory.
GuestVa failing_heap_alloc(uint32_t, uint32_t) { return 0; }
// Keeps just the address, so a test can compare it with the buffer it expected to be freed.
void fake_heap_free(GuestVa va) { g_last_freed = va; }

// size() + 1 includes the terminator that c_str() guarantees; a zero inside the string is written
// like other characters.
void put_ansi(GuestVa va, const std::string& s) { guest_write(va, s.c_str(), s.size() + 1); }
void put_wide(GuestVa va, const std::u16string& s) { guest_write(va, s.c_str(), 2 * (s.size() + 1)); }
// Takes exactly n bytes and does not stop at a zero, so a terminator can be part of the
// comparison.
std::string get_ansi(GuestVa va, uint32_t n) { return std::string(reinterpret_cast<char*>(guest_ptr(va)), n); }
// bytes must be even: the string gets bytes / 2 units, while the read copies the full count.
std::u16string get_wide(GuestVa va, uint32_t bytes) {
    std::u16string s(bytes / 2, 0);
    guest_read(va, s.data(), bytes);
    return s;
}
void set_counted(GuestVa va, uint16_t length, uint16_t maximum, GuestVa buffer) {
    write_counted(va, {length, maximum, buffer});
}
// Returns a host copy of the descriptor. Later guest writes do not show in it, so tests call this
// again after each operation.
CountedString counted(GuestVa va) {
    CountedString s;
    read_counted(va, s);
    return s;
}

// Gives each test a cleared guest area and a fake heap that starts over at kHeapBase.
class RtlString : public ::testing::Test {
protected:
    void SetUp() override {
        // The window has to exist before the clears below can touch guest memory.
        test_guest_window();
        test_guest_clear(0x20000, 0x10000);
        test_guest_clear(kUnmapped, 16);  // the checks below see that nothing wrote there
        g_heap_next = kHeapBase;
        g_last_freed = 0;
        // hooks_ is a member, so it is constructed before SetUp runs and therefore before these
        // assignments replace the global hooks.
        g_rtl_hooks.heap_alloc = fake_heap_alloc;
        g_rtl_hooks.heap_free = fake_heap_free;
    }

private:
    SavedRtlHooks hooks_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Initialisation and allocation

TEST_F(RtlString, InitAnsiStringCountsAndCapsTheLength) {
    // Five characters give length 5, and the maximum adds one byte for the terminator.
    put_ansi(kSrcBuf, "hello");
    EXPECT_EQ(rtl_init_ansi_string(kDst, kSrcBuf), kSuccess);
    CountedString s = counted(kDst);
    EXPECT_EQ(s.length, 5);
    EXPECT_EQ(s.maximum, 6);
    EXPECT_EQ(s.buffer, kSrcBuf);

    // 70000 does not fit a 16-bit length. The length stops at 0xFFFE so that the maximum, one
    // more, still fits as 0xFFFF.
    std::string big(70000, 'x');
    put_ansi(0x30000, big);
    EXPECT_EQ(rtl_init_ansi_string(kDst, 0x30000), kSuccess);
    EXPECT_EQ(counted(kDst).length, 0xFFFE);
    EXPECT_EQ(counted(kDst).maximum, 0xFFFF);

    // A zero source is accepted and gives an empty descriptor, replacing the values left by the
    // long string.
    EXPECT_EQ(rtl_init_ansi_string(kDst, 0), kSuccess);
    EXPECT_EQ(counted(kDst).buffer, 0u);
    EXPECT_EQ(counted(kDst).maximum, 0);
}

TEST_F(RtlString, InitUnicodeStringCountsBytesAndWrapsTheMaximumAtTheCap) {
    // Five units are 10 bytes, and the two-byte terminator makes the maximum 12. The accented
    // letter is one unit like the others.
    put_wide(kSrcBuf, u"h\u00e9llo");
    EXPECT_EQ(rtl_init_unicode_string(kDst, kSrcBuf), kSuccess);
    EXPECT_EQ(counted(kDst).length, 10);
    EXPECT_EQ(counted(kDst).maximum, 12);

    // 40000 units are 80000 bytes, so the length is capped at 0xFFFE. Adding two for the
    // terminator gives 0x10000, which is 0 in 16 bits.
    put_wide(0x30000, std::u16string(40000, u'x'));
    EXPECT_EQ(rtl_init_unicode_string(kDst, 0x30000), kSuccess);
    EXPECT_EQ(counted(kDst).length, 0xFFFE);
    EXPECT_EQ(counted(kDst).maximum, 0);
}

TEST_F(RtlString, StringScansNeverLeaveGuestMemory) {
    // A string whose last mapped byte is not a terminator.
    std::memset(guest_ptr(kGuestRamSize - 16), 'a', 16);
    // The scan reaches the end of guest memory after 16 non-zero bytes, or 8 non-zero wide units
    // in the next call, and has to report that instead of reading on.
    EXPECT_EQ(rtl_init_ansi_string(kDst, kGuestRamSize - 16), kAccessViolation);
    EXPECT_EQ(rtl_init_unicode_string(kDst, kGuestRamSize - 16), kAccessViolation);
    // Here the source is good and the descriptor address is the one outside guest memory.
    EXPECT_EQ(rtl_init_ansi_string(kUnmapped, kSrcBuf), kAccessViolation);
    // This routine answers 1 or 0 rather than a status, so a failed scan shows as 0.
    EXPECT_EQ(rtl_create_unicode_string(kDst, kGuestRamSize - 16), 0u);
}

TEST_F(RtlString, CreateAndFreeUnicodeString) {
    put_wide(kSrcBuf, u"abc");
    EXPECT_EQ(rtl_create_unicode_string(kDst, kSrcBuf), 1u);
    CountedString s = counted(kDst);
    EXPECT_EQ(s.length, 6);
    EXPECT_EQ(s.maximum, 8);
    EXPECT_EQ(s.buffer % 16, 0u);
    // The explicit count of 4 keeps the final zero in the expected string; without it the literal
    // would end at the c.
    EXPECT_EQ(get_wide(s.buffer, 8), std::u16string(u"abc\0", 4));

    // s was read before the free, because freeing zeroes the descriptor and the buffer address
    // could not be compared afterwards.
    EXPECT_EQ(rtl_free_string(kDst), kSuccess);
    EXPECT_EQ(g_last_freed, s.buffer);
    EXPECT_EQ(counted(kDst).buffer, 0u);
    EXPECT_EQ(counted(kDst).length, 0);

    // Both a failed allocation and a zero destination are reported as 0.
    g_rtl_hooks.heap_alloc = failing_heap_alloc;
    EXPECT_EQ(rtl_create_unicode_string(kDst, kSrcBuf), 0u);
    EXPECT_EQ(rtl_create_unicode_string(0, kSrcBuf), 0u);
}

// ---------------------------------------------------------------------------------------
// Conversions

TEST_F(RtlString, AnsiToUnicodeUsesWindows1252) {
    // In Windows-1252 byte 0x80 is the euro sign, U+20AC, while 0xE9 keeps its value as U+00E9. A
    // plain widening of bytes would get the first one wrong.
    put_ansi(kSrcBuf, "a\x80\xe9");
    set_counted(kSrc, 3, 4, kSrcBuf);
    // Three characters need 3 * 2 bytes plus a two-byte terminator, which is exactly this maximum
    // of 8.
    set_counted(kDst, 0, 8, kDstBuf);
    EXPECT_EQ(rtl_ansi_string_to_unicode_string(kDst, kSrc, false), kSuccess);
    EXPECT_EQ(counted(kDst).length, 6);
    EXPECT_EQ(get_wide(kDstBuf, 8), std::u16string(u"a\u20ac\u00e9\0", 4));

    // With the allocate flag the old maximum and buffer do not matter: the call fills in a heap
    // buffer and its size.
    set_counted(kDst, 0, 0, 0);
    EXPECT_EQ(rtl_ansi_string_to_unicode_string(kDst, kSrc, true), kSuccess);
    CountedString d = counted(kDst);
    EXPECT_GE(d.buffer, kHeapBase);
    EXPECT_EQ(d.maximum, 8);
    EXPECT_EQ(get_wide(d.buffer, 6), u"a\u20ac\u00e9");
}

TEST_F(RtlString, AnsiToUnicodeFailures) {
    put_ansi(kSrcBuf, "abc");
    set_counted(kSrc, 3, 4, kSrcBuf);
    set_counted(kDst, 0, 7, kDstBuf);  // needs 8
    EXPECT_EQ(rtl_ansi_string_to_unicode_string(kDst, kSrc, false), kDestinationTooSmall);
    // Now the maximum is large enough, so the missing buffer is what makes the call fail.
    set_counted(kDst, 0, 8, 0);
    EXPECT_EQ(rtl_ansi_string_to_unicode_string(kDst, kSrc, false), kInvalidParameter);
    EXPECT_EQ(rtl_ansi_string_to_unicode_string(0, kSrc, false), kInvalidParameter);
    set_counted(kSrc, 3, 4, 0);
    EXPECT_EQ(rtl_ansi_string_to_unicode_string(kDst, kSrc, false), kInvalidParameter);

    // An empty source fails, but an allocating conversion keeps its new buffer.
    set_counted(kSrc, 0, 1, kSrcBuf);
    // The kept buffer has a maximum of 2, room for the terminator alone.
    set_counted(kDst, 0, 0, 0);
    EXPECT_EQ(rtl_ansi_string_to_unicode_string(kDst, kSrc, true), kUnsuccessful);
    EXPECT_EQ(counted(kDst).maximum, 2);
    EXPECT_NE(counted(kDst).buffer, 0u);

    set_counted(kSrc, 3, 4, kSrcBuf);
    // The test window lets host code touch kUnmapped, so a stray write would not crash. The load
    // after the call shows that the two bytes SetUp cleared are still zero.
    set_counted(kDst, 0, 8, kUnmapped);
    EXPECT_EQ(rtl_ansi_string_to_unicode_string(kDst, kSrc, false), kAccessViolation);
    EXPECT_EQ(load16(kUnmapped), 0);
    g_rtl_hooks.heap_alloc = failing_heap_alloc;
    EXPECT_EQ(rtl_ansi_string_to_unicode_string(kDst, kSrc, true), kNoMemory);
}

TEST_F(RtlString, UnicodeToAnsiTerminatesOnlyWhenThereIsRoom) {
    // The euro sign becomes byte 0x80, and U+0416 has no Windows-1252 byte, so it comes out as a
    // question mark.
    put_wide(kSrcBuf, u"\u20acb\u0416");
    set_counted(kSrc, 6, 8, kSrcBuf);
    // Filling with 0x55 makes the zero at offset 3 proof that the conversion wrote a terminator.
    std::memset(guest_ptr(kDstBuf), 0x55, 8);
    set_counted(kDst, 0, 4, kDstBuf);
    EXPECT_EQ(rtl_unicode_string_to_ansi_string(kDst, kSrc, false), kSuccess);
    EXPECT_EQ(counted(kDst).length, 3);
    // The literal is split because a hex escape takes as many hex digits as follow, and the b
    // would be read as part of it.
    EXPECT_EQ(get_ansi(kDstBuf, 4), std::string("\x80" "b?\0", 4));

    // Six source bytes make three characters and the terminator a fourth, so a maximum of 3 is
    // refused.
    set_counted(kDst, 0, 3, kDstBuf);
    EXPECT_EQ(rtl_unicode_string_to_ansi_string(kDst, kSrc, false), kDestinationTooSmall);
}

TEST_F(RtlString, AppendNeedsExactlyTheRoomItUses) {
    put_ansi(kDstBuf, "ab");
    put_ansi(kSrcBuf, "cde");
    set_counted(kSrc, 3, 4, kSrcBuf);
    // The result needs 2 + 3 = 5 bytes. No terminator is counted, so 5 is enough below and 4 is
    // not.
    set_counted(kDst, 2, 4, kDstBuf);  // one byte short
    EXPECT_EQ(rtl_append_string_to_string(kDst, kSrc), kBufferTooSmall);
    // A refused append leaves the old length in place.
    EXPECT_EQ(counted(kDst).length, 2);
    set_counted(kDst, 2, 5, kDstBuf);
    EXPECT_EQ(rtl_append_string_to_string(kDst, kSrc), kSuccess);
    EXPECT_EQ(counted(kDst).length, 5);
    EXPECT_EQ(get_ansi(kDstBuf, 5), "abcde");

    set_counted(kDst, 2, 5, 0);
    EXPECT_EQ(rtl_append_string_to_string(kDst, kSrc), kInvalidParameter);
}

TEST_F(RtlString, AppendUnicodeToString) {
    put_wide(kDstBuf, u"ab");
    put_wide(kSrcBuf, u"cd");
    // Four bytes used plus four appended fill the maximum of 8. The second append would need 12
    // and is refused.
    set_counted(kDst, 4, 8, kDstBuf);
    EXPECT_EQ(rtl_append_unicode_to_string(kDst, kSrcBuf), kSuccess);
    EXPECT_EQ(counted(kDst).length, 8);
    EXPECT_EQ(get_wide(kDstBuf, 8), u"abcd");
    EXPECT_EQ(rtl_append_unicode_to_string(kDst, kSrcBuf), kBufferTooSmall);
    EXPECT_EQ(rtl_append_unicode_to_string(kDst, 0), kInvalidParameter);
}

TEST_F(RtlString, CopyAndUpperStringCutAtTheDestinationMaximum) {
    put_ansi(kSrcBuf, "abcdef");
    set_counted(kSrc, 6, 7, kSrcBuf);
    // Six source bytes meet a maximum of 4, so four are copied and the call still succeeds;
    // cutting is not an error here.
    set_counted(kDst, 0, 4, kDstBuf);
    EXPECT_EQ(rtl_copy_string(kDst, kSrc), kSuccess);
    EXPECT_EQ(counted(kDst).length, 4);
    EXPECT_EQ(get_ansi(kDstBuf, 5), std::string("abcd\0", 5));  // no terminator written
    EXPECT_EQ(rtl_upper_string(kDst, kSrc), kSuccess);
    EXPECT_EQ(get_ansi(kDstBuf, 4), "ABCD");
    // Length 9 differs from the earlier results, so the check can tell an untouched descriptor
    // from one that was reset.
    set_counted(kDst, 9, 9, kDstBuf);
    EXPECT_EQ(rtl_copy_string(kDst, 0), kSuccess);
    EXPECT_EQ(counted(kDst).length, 9);  // a zero source changes nothing
}

TEST_F(RtlString, RawMultiByteToUnicode) {
    put_ansi(kSrcBuf, "x\x80y");
    // The arguments are output buffer, its size in bytes, address for the written count, source,
    // and source size. Three bytes widen to 6.
    EXPECT_EQ(rtl_multi_byte_to_unicode_n(kDstBuf, 6, kOut, kSrcBuf, 3), kSuccess);
    EXPECT_EQ(load32(kOut), 6u);
    EXPECT_EQ(get_wide(kDstBuf, 6), u"x\u20acy");
    // An output that does not fit fails as a whole.
    EXPECT_EQ(rtl_multi_byte_to_unicode_n(kDstBuf, 4, kOut, kSrcBuf, 3), kUnsuccessful);
    // The count is cleared on failure, replacing the 6 stored by the call before.
    EXPECT_EQ(load32(kOut), 0u);
    // Zero buffer and maximum: the needed size.
    EXPECT_EQ(rtl_multi_byte_to_unicode_n(0, 0, kOut, kSrcBuf, 3), kSuccess);
    EXPECT_EQ(load32(kOut), 6u);
    // A zero buffer asks for the size only together with a zero maximum; with a non-zero one the
    // pair is refused.
    EXPECT_EQ(rtl_multi_byte_to_unicode_n(0, 2, kOut, kSrcBuf, 3), kInvalidParameter);
    // Three bytes from two before the end run one byte past guest memory.
    EXPECT_EQ(rtl_multi_byte_to_unicode_n(kDstBuf, 6, kOut, kGuestRamSize - 2, 3), kAccessViolation);

    EXPECT_EQ(rtl_multi_byte_to_unicode_size(kOut, kSrcBuf, 3), kSuccess);
    EXPECT_EQ(load32(kOut), 6u);
    EXPECT_EQ(rtl_multi_byte_to_unicode_size(kOut, kSrcBuf, 0), kUnsuccessful);
}

TEST_F(RtlString, RawUnicodeToMultiByte) {
    put_wide(kSrcBuf, u"ab\u00e9");
    EXPECT_EQ(rtl_unicode_to_multi_byte_n(kDstBuf, 8, kOut, kSrcBuf, 6), kSuccess);
    EXPECT_EQ(load32(kOut), 3u);
    EXPECT_EQ(get_ansi(kDstBuf, 3), "ab\xe9");
    // The uppercase mapping happens on the wide character: U+00E9 becomes U+00C9, which is byte
    // 0xC9.
    EXPECT_EQ(rtl_upcase_unicode_to_multi_byte_n(kDstBuf, 8, kOut, kSrcBuf, 6), kSuccess);
    EXPECT_EQ(get_ansi(kDstBuf, 3), "AB\xc9");
    EXPECT_EQ(rtl_upcase_unicode_to_multi_byte_n(kDstBuf, 8, kOut, kSrcBuf, 0), kUnsuccessful);
    // Three output bytes are needed and two are offered, so the call fails rather than cutting the
    // text.
    EXPECT_EQ(rtl_unicode_to_multi_byte_n(kDstBuf, 2, kOut, kSrcBuf, 6), kUnsuccessful);
    EXPECT_EQ(rtl_unicode_to_multi_byte_n(0, 2, kOut, kSrcBuf, 6), kInvalidParameter);
    // An odd byte count is rounded down to whole units: 7 / 2 gives 3.
    EXPECT_EQ(rtl_unicode_to_multi_byte_size(kOut, kSrcBuf, 7), kSuccess);
    EXPECT_EQ(load32(kOut), 3u);
}

// ---------------------------------------------------------------------------------------
// Comparison

TEST_F(RtlString, CompareStringGivesTheFirstDifferenceOrTheLengthDifference) {
    // The expected value is a minus b at the first differing byte, otherwise the length of a minus
    // that of b. For "abc" and "ABD" ignoring case that is 'C' - 'D' = -1; for "ab" and "abc" it
    // is 2 - 3 = -1.
    struct Case {
        const char* a;
        const char* b;
        bool ci;
        int32_t expected;
    } cases[] = {
        {"abc", "ABD", true, -1}, {"abc", "ABD", false, 'a' - 'A'}, {"ab", "abc", false, -1},
        {"abc", "abc", false, 0}, {"\xe9", "a", false, 0xE9 - 'a'},  // unsigned bytes
    };
    for (const Case& c : cases) {
        put_ansi(kSrcBuf, c.a);
        put_ansi(kDstBuf, c.b);
        // The maximum is 0 throughout, so a comparison has to go by the length alone.
        set_counted(kSrc, uint16_t(strlen(c.a)), 0, kSrcBuf);
        set_counted(kDst, uint16_t(strlen(c.b)), 0, kDstBuf);
        EXPECT_EQ(rtl_compare_string(kSrc, kDst, c.ci), c.expected) << c.a << " " << c.b;
    }
    // kSrc still holds the one byte of the last case. With no buffer on the other side the answer
    // is 0, not the length difference 1 - 2.
    set_counted(kDst, 2, 0, 0);
    EXPECT_EQ(rtl_compare_string(kSrc, kDst, false), 0);
}

TEST_F(RtlString, CompareUnicodeString) {
    put_wide(kSrcBuf, u"\u00e9a");
    put_wide(kDstBuf, u"\u00c9b");
    set_counted(kSrc, 4, 0, kSrcBuf);
    set_counted(kDst, 4, 0, kDstBuf);
    // Ignoring case, the accented letters match and the second characters decide; with case, the
    // first pair already differs by 0x20.
    EXPECT_EQ(rtl_compare_unicode_string(kSrc, kDst, true), 'a' - 'b');
    EXPECT_EQ(rtl_compare_unicode_string(kSrc, kDst, false), 0xE9 - 0xC9);
    // Both descriptors now share one buffer, so the common part is equal and the byte lengths
    // decide: 4 - 2 = 2.
    set_counted(kDst, 2, 0, kSrcBuf);
    EXPECT_EQ(rtl_compare_unicode_string(kSrc, kDst, false), 2);
}

TEST_F(RtlString, EqualStringStopsAtAnEmbeddedZeroInBoth) {
    // The last bytes differ but lie behind a zero found at the same place in both strings, so they
    // do not count.
    guest_write(kSrcBuf, "ab\0x", 4);
    guest_write(kDstBuf, "AB\0y", 4);
    set_counted(kSrc, 4, 0, kSrcBuf);
    set_counted(kDst, 4, 0, kDstBuf);
    EXPECT_TRUE(rtl_equal_string(kSrc, kDst, true));
    EXPECT_FALSE(rtl_equal_string(kSrc, kDst, false));
    // Unequal lengths mean unequal strings, even though the zero at offset 2 lies inside both.
    set_counted(kDst, 3, 0, kDstBuf);
    EXPECT_FALSE(rtl_equal_string(kSrc, kDst, true));
    // There is no status to return here, so a buffer outside guest memory is reported as not
    // equal.
    set_counted(kDst, 4, 0, kUnmapped);
    EXPECT_FALSE(rtl_equal_string(kSrc, kDst, true));
}

TEST_F(RtlString, EqualUnicodeString) {
    put_wide(kSrcBuf, u"\u0416x");
    put_wide(kDstBuf, u"\u0436X");
    set_counted(kSrc, 4, 0, kSrcBuf);
    set_counted(kDst, 4, 0, kDstBuf);
    EXPECT_TRUE(rtl_equal_unicode_string(kSrc, kDst, true));
    EXPECT_FALSE(rtl_equal_unicode_string(kSrc, kDst, false));
    set_counted(kSrc, 0, 0, 0);
    set_counted(kDst, 0, 0, kDstBuf);
    EXPECT_TRUE(rtl_equal_unicode_string(kSrc, kDst, false));  // no buffer, both empty
    // Equal non-zero lengths do not help when one side has no buffer to compare.
    set_counted(kSrc, 2, 0, 0);
    set_counted(kDst, 2, 0, kDstBuf);
    EXPECT_FALSE(rtl_equal_unicode_string(kSrc, kDst, false));
}

// ---------------------------------------------------------------------------------------
// Case mapping

TEST_F(RtlString, CharacterCaseMapping) {
    // The distance between the cases varies: 0x20 for a, 1 for 0x101, 0x50 for 0x451, and 0xFF
    // goes up to 0x178. One fixed offset could not pass. Each pair is checked in both directions.
    struct Case {
        char16_t lower, upper;
    } pairs[] = {{u'a', u'A'}, {0xE9, 0xC9}, {0xFF, 0x178}, {0x101, 0x100}, {0x142, 0x141},
                 {0x17E, 0x17D}, {0x3B1, 0x391}, {0x436, 0x416}, {0x451, 0x401}};
    for (const Case& c : pairs) {
        EXPECT_EQ(rtl_upcase_unicode_char(c.lower), c.upper) << int(c.lower);
        EXPECT_EQ(rtl_downcase_unicode_char(c.upper), c.lower) << int(c.upper);
    }
    // 0xD7 and 0xF7 are the multiplication and division signs. They sit 0x20 apart among accented
    // letters, so a range rule without exceptions would turn one into the other.
    for (char16_t same : {u'1', char16_t(0xD7), char16_t(0xF7), char16_t(0x20AC)}) {
        EXPECT_EQ(rtl_upcase_unicode_char(same), same);
        EXPECT_EQ(rtl_downcase_unicode_char(same), same);
    }
    // 8-bit mapping changes only ASCII letters.
    EXPECT_EQ(rtl_upper_char('q'), uint32_t('Q'));
    EXPECT_EQ(rtl_lower_char('Q'), uint32_t('q'));
    EXPECT_EQ(rtl_upper_char(0xE9), 0xE9u);
}

TEST_F(RtlString, UpcaseUnicodeStringInPlaceAndAllocating) {
    put_wide(kSrcBuf, u"ab\u00e9");
    set_counted(kSrc, 6, 8, kSrcBuf);
    // Source and destination are the same descriptor. Length 6 and maximum 8 leave room for the
    // terminator, and the uppercase text is the source for the calls below.
    EXPECT_EQ(rtl_upcase_unicode_string(kSrc, kSrc, false), kSuccess);
    EXPECT_EQ(get_wide(kSrcBuf, 8), std::u16string(u"AB\u00c9\0", 4));

    set_counted(kDst, 0, 0, 0);
    EXPECT_EQ(rtl_downcase_unicode_string(kDst, kSrc, true), kSuccess);
    CountedString d = counted(kDst);
    EXPECT_EQ(d.length, 6);
    EXPECT_EQ(d.maximum, 8);
    EXPECT_EQ(get_wide(d.buffer, 8), std::u16string(u"ab\u00e9\0", 4));

    // Exactly Length bytes of room: no terminator.
    store16(kDstBuf + 6, 0x7777);
    set_counted(kDst, 0, 6, kDstBuf);
    EXPECT_EQ(rtl_downcase_unicode_string(kDst, kSrc, false), kSuccess);
    EXPECT_EQ(load16(kDstBuf + 6), 0x7777);
    // Four bytes cannot hold the six of text. Unlike the ANSI conversions above, room for the text
    // alone would have been enough.
    set_counted(kDst, 0, 4, kDstBuf);
    EXPECT_EQ(rtl_downcase_unicode_string(kDst, kSrc, false), kBufferTooSmall);
    set_counted(kSrc, 6, 8, 0);
    EXPECT_EQ(rtl_downcase_unicode_string(kDst, kSrc, false), kInvalidParameter);
}
