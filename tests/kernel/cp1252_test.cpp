#include <gtest/gtest.h>

#include <string>

#include "host/kernel/cp1252.h"
#include "host/kernel/file_text.h"

TEST(Cp1252, DecodesTheBytesThatDifferFromLatin1) {
    struct Case {
        uint8_t byte;
        char16_t ch;
    } cases[] = {
        {0x41, u'A'}, {0x80, 0x20AC}, {0x8A, 0x0160}, {0x92, 0x2019}, {0x9F, 0x0178},
        {0x81, 0x0081}, {0x9D, 0x009D}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp1252_to_unicode(c.byte), c.ch) << int(c.byte);
        EXPECT_EQ(cp1252_from_unicode(c.ch), c.byte) << int(c.byte);
    }
}

TEST(Cp1252, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) EXPECT_EQ(cp1252_from_unicode(cp1252_to_unicode(uint8_t(b))), b);
}

TEST(Cp1252, CharactersWithoutAByteBecomeTheDefault) {
    EXPECT_EQ(cp1252_from_unicode(0x0080), -1);  // the C1 control whose byte holds the euro sign
    EXPECT_EQ(cp1252_from_unicode(0x0416), -1);
    const char16_t text[] = {u'a', 0x20AC, 0x0416, 0xD83D};
    uint8_t out[4];
    ASSERT_EQ(cp1252_encode(text, 4, out, 4), 4u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0x80);
    EXPECT_EQ(out[2], '?');
    EXPECT_EQ(out[3], '?');
}

TEST(Cp1252, ConversionsStopAtTheirCapacity) {
    const uint8_t in[] = {'a', 'b', 'c'};
    char16_t out[2] = {};
    EXPECT_EQ(cp1252_decode(in, 3, out, 2), 2u);
    EXPECT_EQ(out[1], u'b');
}

// A host name's UTF-8 becomes console text character by character; a sequence that is no
// character's shortest form (an overlong '.', '/' or zero, a surrogate, a value past U+10FFFF, a
// lead byte of 0xF8 and above) is one '?', in the console text and in the 16-bit text alike.
TEST(FileText, HostNamesDecodeOnlyWellFormedUtf8) {
    struct Case {
        const char* utf8;
        const char* ansi;
        std::u16string wide;
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", "a\xE9\x80", u"a\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80", "?", u"\U0001F600"},
        {"\xC0\xAE\xC0\xAE", "??", u"??"},
        {"\xC0\xAF", "?", u"?"},
        {"x\xC0\x80y", "x?y", u"x?y"},
        {"\xE0\x80\xAE", "?", u"?"},
        {"\xED\xA0\x80", "?", u"?"},
        {"\xF4\x90\x80\x80", "?", u"?"},
        {"\xF8\x88\x80\x80\x80", "?????", u"?????"},
        {"\xC3", "?", u"?"},
        {"\xC3(", "?(", u"?("},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_to_ansi(c.utf8), c.ansi) << c.utf8;
        char16_t out[16];
        utf8_to_utf16(c.utf8, out, 16);
        EXPECT_EQ(std::u16string(out), c.wide) << c.utf8;
    }
}
