/*
 * Runs the guest's C runtime string, memory, character, formatting and scanning routines through
 * call_guest and checks them against fixed expectations. Inputs are written to guest memory at
 * shared addresses such as kTextA and kTextB, the addresses are passed as argument words, and the
 * result is read from the return word, the guest bytes or the captured standard output. Several
 * steps work on what an earlier call left in the same buffer, so their order within a test
 * matters.
 */
#include <cstring>
#include <vector>

#include "tests/support/library_fixture.h"
#include "title/console/crt/crt_names.h"

namespace {

TEST_F(CrtTest, ComparisonsGiveTheSignOfTheFirstDifference) {
    const struct {
        GuestVa fn;
        const char *a, *b;
        uint32_t n;  // strncmp only
        int32_t expect;
    } cases[] = {
        {gva::CrtStrcmp, "abc", "abc", 0, 0},     {gva::CrtStrcmp, "abc", "abd", 0, -1},
        {gva::CrtStrcmp, "abc", "ab", 0, 1},      {gva::CrtStrcmp, "\xE9", "a", 0, 1},  // unsigned bytes
        {gva::CrtStrncmp, "abcX", "abcY", 3, 0},  {gva::CrtStrncmp, "abcX", "abcY", 4, -1},
        {gva::CrtStrncmp, "a", "b", 0, 0},        {gva::CrtStricmp, "HeLLo", "hello", 0, 0},
        {gva::CrtStricmp, "[", "a", 0, -1},  // '[' is below 'a' once 'A'..'Z' fold to lower case
    };
    for (const auto& c : cases) {
        put_text(kTextA, c.a);
        put_text(kTextB, c.b);
        // Every routine gets the third word, though only strncmp uses it. The comparison is with
        // exactly -1, 0 or 1, so a routine returning the byte difference would fail even with the
        // right sign.
        EXPECT_EQ(static_cast<int32_t>(call_guest(c.fn, {kTextA, kTextB, c.n})), c.expect) << c.a << " " << c.b;
    }
}

TEST_F(CrtTest, MemcmpComparesUnsignedBytesUpToN) {
    const struct {
        std::vector<uint8_t> a, b;
        uint32_t n;
        int32_t expect;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 3, 0}, {{1, 2, 3}, {9, 9, 9}, 0, 0},  {{0x01}, {0x02}, 1, -1},
        {{0x80}, {0x7F}, 1, 1},       {{5, 5, 1}, {5, 5, 2}, 3, -1}, {{5, 5, 1}, {5, 5, 2}, 2, 0},
    };
    for (const auto& c : cases) {
        // The bytes go in without a terminator, so n alone bounds the comparison: {5, 5, 1} and
        // {5, 5, 2} differ at n = 3 but are equal at n = 2.
        for (uint32_t i = 0; i < c.a.size(); ++i) store8(kTextA + i, c.a[i]);
        for (uint32_t i = 0; i < c.b.size(); ++i) store8(kTextB + i, c.b[i]);
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::CrtMemcmp, {kTextA, kTextB, c.n})), c.expect);
    }
    // The loop wrote at most three bytes here; the rest of the 16 may hold anything, since a block
    // equals itself whatever its content.
    EXPECT_EQ(call_guest(gva::CrtMemcmp, {kTextA, kTextA, 16}), 0u);  // one block against itself
}

TEST_F(CrtTest, CopiesAndAppends) {
    put_text(kTextA, "hello");
    put_text(kTextB, " world");
    EXPECT_EQ(call_guest(gva::CrtStrcpy, {kOut, kTextA}), kOut);
    EXPECT_EQ(call_guest(gva::CrtStrcat, {kOut, kTextB}), kOut);
    EXPECT_EQ(text(kOut), "hello world");
    EXPECT_EQ(call_guest(gva::CrtStrlen, {kOut}), 11u);
    // Takes at most two characters of "hello" and then adds a terminator, so "he" lands at offsets
    // 11 and 12 and the zero at 13.
    EXPECT_EQ(call_guest(gva::CrtStrncat, {kOut, kTextA, 2}), kOut);
    EXPECT_EQ(text(kOut), "hello worldhe");

    // strncpy: a short source is zero-filled to n; a long one is cut and left unterminated.
    std::memset(guest_ptr(kOut), 0x55, 16);
    // Five letters and three zeros make up the 8 bytes; the ninth must still be the 0x55 fill,
    // which shows that the padding stops at n.
    call_guest(gva::CrtStrncpy, {kOut, kTextA, 8});
    const uint8_t filled[9] = {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0x55};
    EXPECT_EQ(std::memcmp(guest_ptr(kOut), filled, 9), 0);
    // Only the first three bytes change. The "lo" and the zeros after them are left from the copy
    // before, so this check depends on that call.
    call_guest(gva::CrtStrncpy, {kOut, kTextB, 3});
    const uint8_t cut[9] = {' ', 'w', 'o', 'l', 'o', 0, 0, 0, 0x55};
    EXPECT_EQ(std::memcmp(guest_ptr(kOut), cut, 9), 0);

    put_text(kTextA, "abcdef");
    // Source and destination overlap by two bytes. A plain forward copy would read bytes it had
    // already overwritten and give "ababab".
    call_guest(gva::CrtMemmove, {kTextA + 2, kTextA, 4});
    EXPECT_EQ(text(kTextA), "ababcd");
}

TEST_F(CrtTest, SearchesAndCharacterClasses) {
    put_text(kTextA, "one,two");
    put_text(kTextB, "two");
    EXPECT_EQ(call_guest(gva::CrtStrstr, {kTextA, kTextB}), kTextA + 4);
    put_text(kTextB, "");
    // An empty search string matches at the very start.
    EXPECT_EQ(call_guest(gva::CrtStrstr, {kTextA, kTextB}), kTextA);
    put_text(kTextB, "three");
    EXPECT_EQ(call_guest(gva::CrtStrstr, {kTextA, kTextB}), 0u);
    EXPECT_EQ(call_guest(gva::CrtStrchr, {kTextA, ','}), kTextA + 3);
    // The terminator counts as part of the string, so searching for 0 gives its address, 7 bytes
    // in, rather than a null result.
    EXPECT_EQ(call_guest(gva::CrtStrchr, {kTextA, 0}), kTextA + 7);
    EXPECT_EQ(call_guest(gva::CrtStrchr, {kTextA, 'z'}), 0u);

    for (uint32_t c : {uint32_t{' '}, uint32_t{'\t'}, uint32_t{'\n'}, uint32_t{'\r'}, uint32_t{'\v'}, uint32_t{'\f'}})
        EXPECT_NE(call_guest(gva::CrtIsSpace, {c}), 0u) << c;
    // 0xA0 is a space only in some 8-bit character sets; the routine must not accept it.
    for (uint32_t c : {uint32_t{'a'}, uint32_t{0}, uint32_t{0xA0}}) EXPECT_EQ(call_guest(gva::CrtIsSpace, {c}), 0u) << c;
    EXPECT_EQ(call_guest(gva::CrtToupper, {'q'}), uint32_t{'Q'});
    EXPECT_EQ(call_guest(gva::CrtToupper, {'Q'}), uint32_t{'Q'});
    EXPECT_EQ(call_guest(gva::CrtToupper, {'1'}), uint32_t{'1'});
    put_text(kTextA, "MiXeD 1!");
    EXPECT_EQ(call_guest(gva::CrtStrlwr, {kTextA}), kTextA);
    EXPECT_EQ(text(kTextA), "mixed 1!");
}

TEST_F(CrtTest, StrtokResumesWhereItStopped) {
    put_text(kTextA, ",,alpha, beta,,gamma,");
    put_text(kTextB, ", ");
    std::vector<std::string> tokens;
    // Only the first call passes the string. A zero pointer makes the routine go on from the
    // position it saved, until it returns 0.
    for (GuestVa s = kTextA;; s = 0) {
        const GuestVa t = call_guest(gva::CrtStrtok, {s, kTextB});
        if (!t) break;
        tokens.push_back(text(t));
    }
    // Leading, doubled and trailing separators yield no empty tokens.
    EXPECT_EQ(tokens, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(call_guest(gva::CrtStrtok, {0, kTextB}), 0u);  // stays at the end
}

// Unbounded copies stop at the end of the destination's mapped region instead of writing
// past it.
TEST_F(CrtTest, UnboundedCopiesStopAtTheEndOfTheRegion) {
    put_text(kTextA, "0123456789");
    // A guard word just past the region; the last check of the test reads it after all four
    // writers have run.
    store32(kRamEnd, 0xA5A5A5A5);
    // Four bytes remain, which hold three digits and the terminator.
    call_guest(gva::CrtStrcpy, {kRamEnd - 4, kTextA});
    EXPECT_EQ(text(kRamEnd - 4), "012");
    put_text(kRamEnd - 8, "ab");
    // Of the 8 bytes, "ab" takes two and the terminator one, which leaves room for five digits.
    call_guest(gva::CrtStrcat, {kRamEnd - 8, kTextA});
    EXPECT_EQ(text(kRamEnd - 8), "ab01234");
    // The count of 100 far exceeds the two bytes left. No text is checked here; the guard word
    // alone shows that the zero-fill stopped too.
    call_guest(gva::CrtStrncpy, {kRamEnd - 2, kTextA, 100});
    put_text(kTextB, "%s%s");
    call_guest(gva::CrtSprintf, {kRamEnd - 6, kTextB, kTextA, kTextA});
    EXPECT_EQ(text(kRamEnd - 6), "01234");
    EXPECT_EQ(load32(kRamEnd), 0xA5A5A5A5u);
}

TEST_F(CrtTest, FormattedOutputGoesThroughTheGuestFormatter) {
    put_text(kTextA, "%d|%5.2f|%s|%x");
    put_text(kTextB, "str");
    // A double takes two argument words, low half first. The returned count leaves out the
    // terminator: 2 + 5 + 3 + 4 characters and three bars make 17.
    EXPECT_EQ(call_guest(gva::CrtSprintf, {kOut, kTextA, static_cast<uint32_t>(-7), f64_lo(3.14159), f64_hi(3.14159),
                                          kTextB, 0xBEEF}),
              17u);
    EXPECT_EQ(text(kOut), "-7| 3.14|str|beef");
    // vsprintf takes the argument list by address.
    store32(kArgs, 42);
    // The double follows the integer directly at offset 4, with no padding to an 8-byte boundary.
    store32(kArgs + 4, f64_lo(0.5));
    store32(kArgs + 8, f64_hi(0.5));
    put_text(kTextA, "n=%u f=%f");
    EXPECT_EQ(call_guest(gva::CrtVsprintf, {kOut, kTextA, kArgs}), 15u);
    EXPECT_EQ(text(kOut), "n=42 f=0.500000");

    put_text(kTextA, "out %d\n");
    // Capture has to start before the call, because the guest's printf ends up on the host's
    // standard output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(call_guest(gva::CrtPrintf, {kTextA, 5}), 6u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out 5\n");
}

TEST_F(CrtTest, FormattedInput) {
    const struct {
        const char *input, *format;
        // The return value: the number of conversions stored, or -1 when the input ends before the
        // first.
        int32_t stored;
        uint32_t w0, w1;  // the first two stored words
        const char* s;    // the text stored at kTextC, if any
    } cases[] = {
        {"12 0x1F", "%d %x", 2, 12, 0x1F, nullptr},
        {"-3,7", "%d,%u", 2, static_cast<uint32_t>(-3), 7, nullptr},
        {"v=9", "v=%d", 1, 9, 0, nullptr},
        {"x9", "v=%d", 0, 0, 0, nullptr},  // a literal that does not match ends the scan
        {"", "%d", -1, 0, 0, nullptr},      // input ends before the first conversion
        {"5 name rest", "%d %s", 2, 5, 0, "name"},
        {"ab12", "%[a-z]%d", 2, 0, 12, "ab"},
        {"2.5", "%f", 1, f32_bits(2.5f), 0, nullptr},
    };
    for (const auto& c : cases) {
        // Clearing first makes a word that the scan did not store read as 0, which is what the
        // cases expect in w0 or w1.
        test_guest_clear(kOut, 16);
        test_guest_clear(kTextC, 16);
        put_text(kTextA, c.input);
        put_text(kTextB, c.format);
        // The two output addresses must follow the order of the conversions. "%[a-z]%d" stores its
        // text first, so kTextC leads and the number goes to kOut + 4; "%d %s" puts the number at
        // kOut and the text at kTextC.
        const bool text_first = c.s && c.format[1] == '[';
        const uint32_t first = text_first ? kTextC : kOut, second = text_first ? kOut + 4 : (c.s ? kTextC : kOut + 4);
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::CrtSscanf, {kTextA, kTextB, first, second})), c.stored)
            << c.input << " / " << c.format;
        if (!text_first) {
            EXPECT_EQ(load32(kOut), c.w0) << c.input;
        }
        if (!c.s) {
            EXPECT_EQ(load32(kOut + 4), c.w1) << c.input;
        }
        if (text_first) {
            EXPECT_EQ(load32(kOut + 4), c.w1) << c.input;
        }
        if (c.s) {
            EXPECT_EQ(text(kTextC), c.s) << c.input;
        }
    }
}

}  // namespace
