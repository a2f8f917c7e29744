/*
 * Checks the engine's string helpers and the table of function addresses that their init routine
 * fills. Strings are written to two scratch addresses, the guest routine is called on them, and
 * the returned address or number is compared, along with the text where it is changed in place.
 */
#include <string>

#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace engine_test;

GUEST_EXTERN(EngStringFuncsInit, 0x1BFFA0)
GUEST_EXTERN(EngStringCompareNoCase, 0x1C004A)
GUEST_EXTERN(EngStringToUpper, 0x1C0106)
GUEST_EXTERN(EngStringToLower, 0x1C0160)
GUEST_EXTERN(EngStringFindChar, 0x1C01BA)
GUEST_EXTERN(EngStringFindLastChar, 0x1C0201)

namespace {
constexpr GuestVa kA = kScratch + 0x100, kB = kScratch + 0x200;

using StringFuncsTest = EngineTest;

TEST_F(StringFuncsTest, DefaultsInSlotOrder) {
    EXPECT_EQ(call_guest(gva::EngStringFuncsInit, {}), 1u);
    // Slots 6 and 7 hold the last-character search before the first-character search, so the order
    // matters to callers that go by slot. Slot i lies at kGlobals + 0xF0 + 4 * i.
    const GuestVa expected[16] = {gva::CrtSprintf, gva::CrtVsprintf, gva::CrtStrcpy,  gva::CrtStrncpy,
                                  gva::CrtStrcat,  gva::CrtStrncat,  0x1C0201,        0x1C01BA,
                                  gva::CrtStrstr,  gva::CrtStrcmp,   0x1C004A,        gva::CrtStrlen,
                                  0x1C0106,        0x1C0160,         gva::CrtStrtok,  gva::CrtSscanf};
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(load32(kGlobals + 0xF0 + 4 * i), expected[i]) << "slot " << i;
}

TEST_F(StringFuncsTest, CompareIgnoringCase) {
    // The result is the difference of the first unequal characters after folding to lower case,
    // not just a sign: "ab" against "a" compares 'b' with the terminator and gives 98.
    const struct {
        std::string a, b;
        int32_t result;
    } cases[] = {
        {"Hello_World9", "hELLO_wORLD9", 0},
        {"a", "B", 'a' - 'b'},
        {"ab", "a", 'b'},
        {"\xC9", "\xE9", -55 - -23},  // bytes from 0x80 are negative and not folded
        {"\xC9", "A", -55 - 'a'},
        {"[", "{", '[' - '{'},        // outside A-Z nothing folds
    };
    for (const auto& c : cases) {
        put_string(kA, c.a);
        put_string(kB, c.b);
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::EngStringCompareNoCase, {kA, kB})), c.result) << c.a << "|" << c.b;
    }
    put_string(kA, "x");
    // A null on either side gives 0, the same answer as for equal strings.
    EXPECT_EQ(call_guest(gva::EngStringCompareNoCase, {0, kA}), 0u);
    EXPECT_EQ(call_guest(gva::EngStringCompareNoCase, {kA, 0}), 0u);
}

TEST_F(StringFuncsTest, CaseConversionsInPlace) {
    put_string(kA, "abc_09 Zz\xE9{`");
    EXPECT_EQ(call_guest(gva::EngStringToUpper, {kA}), kA);
    EXPECT_EQ(get_string(kA), "ABC_09 ZZ\xE9{`");
    EXPECT_EQ(call_guest(gva::EngStringToLower, {kA}), kA);
    EXPECT_EQ(get_string(kA), "abc_09 zz\xE9{`");
    // '@' and '[' are the direct neighbours of 'A' and 'Z', so an off-by-one range check would
    // change them.
    put_string(kA, "@[");
    call_guest(gva::EngStringToLower, {kA});
    EXPECT_EQ(get_string(kA), "@[");
    EXPECT_EQ(call_guest(gva::EngStringToUpper, {0}), 0u);
    EXPECT_EQ(call_guest(gva::EngStringToLower, {0}), 0u);
}

TEST_F(StringFuncsTest, CharacterSearches) {
    put_string(kA, "data/tex/ball.tga");
    EXPECT_EQ(call_guest(gva::EngStringFindChar, {kA, '/'}), kA + 4);
    EXPECT_EQ(call_guest(gva::EngStringFindLastChar, {kA, '/'}), kA + 8);
    EXPECT_EQ(call_guest(gva::EngStringFindChar, {kA, 0x7700 + '/'}), kA + 4) << "only the low byte counts";
    EXPECT_EQ(call_guest(gva::EngStringFindChar, {kA, 'z'}), 0u);
    EXPECT_EQ(call_guest(gva::EngStringFindLastChar, {kA, 'z'}), 0u);
    // "data/tex/ball.tga" has 17 characters, so its terminator is at offset 17, and both searches
    // treat it as a character that can be found.
    EXPECT_EQ(call_guest(gva::EngStringFindChar, {kA, 0}), kA + 17) << "the terminator";
    EXPECT_EQ(call_guest(gva::EngStringFindLastChar, {kA, 0}), kA + 17);
}
}  // namespace
