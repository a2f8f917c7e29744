/*
 * Runs the font start, the special-glyph search and the queue reset as guest code and checks what
 * they leave in guest memory. For the font start, FontStartTest puts recording fakes at the five
 * routines it calls, so depth, dictionary and texture are values chosen here, while the glyph
 * table arithmetic and the vertex fill really run. The other two run directly on the base
 * fixture's font, with a single character or the queue count as input.
 */
#include "tests/title/text/text_fixture.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(InitText, 0x0E3681)
GUEST_EXTERN(EngTexDictSetCurrent, 0x1A68CB)

namespace {
using namespace textfont;

constexpr GuestVa kDictionary = 0x500000, kTexture = 0x510000;

class FontStartTest : public TextTest {
protected:
    CallRecorder rec;
    void SetUp() override {
        TextTest::SetUp();
        // The base fixture has already set these globals. Zeroing them before the call means that
        // a value found afterwards was written by InitText and is no leftover.
        test_guest_clear(kFontSize, kFontTexture + 8 - kFontSize);
        // The depth is returned on the x87 stack, not in eax, so the fake has to push it for its
        // caller to pop.
        rec.fake(gva::EngGetNearScreenZ, 0, [] { fld(0.25); });
        rec.fake(gva::TextFrameReset);
        rec.fake(gva::SlotObjectLoad, kDictionary);
        rec.fake(gva::EngTexDictSetCurrent);
        rec.fake(gva::SlotObjectFindChild, kTexture);
    }
    static float glyph_field(int32_t index, uint32_t field) {
        return guest_load<float>(kGlyphTable + kGlyphBytes * static_cast<uint32_t>(index) + field);
    }
};

TEST_F(FontStartTest, LoadsTheFontAndSetsItsGlobalsInOrder) {
    call_guest_v(gva::InitText, {});
    const std::vector<GuestVa> expected = {gva::EngGetNearScreenZ, gva::TextFrameReset, gva::SlotObjectLoad,
                                           gva::EngTexDictSetCurrent, gva::SlotObjectFindChild};
    EXPECT_EQ(rec.order(), expected);
    const auto load = rec.calls_of(gva::SlotObjectLoad)[0];
    EXPECT_EQ(load.arg[0], 6u);
    EXPECT_EQ(load.arg[1], 2u);
    EXPECT_EQ(load.arg[2], kFontDictStream);
    EXPECT_EQ(rec.calls_of(gva::EngTexDictSetCurrent)[0].arg[0], kDictionary);
    const auto find = rec.calls_of(gva::SlotObjectFindChild)[0];
    EXPECT_EQ(find.arg[0], 6u);
    EXPECT_EQ(find.arg[1], kFontTextureName);
    EXPECT_EQ(load32(kFontTexture), kTexture);
    EXPECT_EQ(guest_load<float>(kFontSize), 10.0f);
    EXPECT_EQ(load32(kGlyphTablePointer), kGlyphTable);
}

TEST_F(FontStartTest, TextureCoordinatesCarryHalfATexelOnEveryEdgeUpToTheTerminator) {
    call_guest_v(gva::InitText, {});
    // Letter 'c': x 16, y 0, w 6.75, h 12; digit '1' (27): x 216, y 16, w 5.
    EXPECT_EQ(glyph_field(2, kGlyphULeft), 16.5f / 256);
    // Right and bottom edges are position plus size plus half a texel, over 256: 16 + 6.75 + 0.5
    // gives 23.25 here, and 216 + 5 + 0.5 gives 221.5 for the digit.
    EXPECT_EQ(glyph_field(2, kGlyphURight), 23.25f / 256);
    EXPECT_EQ(glyph_field(2, kGlyphVTop), 0.5f / 256);
    EXPECT_EQ(glyph_field(2, kGlyphVBottom), 12.5f / 256);
    EXPECT_EQ(glyph_field(27, kGlyphURight), 221.5f / 256);
    EXPECT_EQ(glyph_field(27, kGlyphVBottom), 28.5f / 256);
    EXPECT_EQ(glyph_field(kRaisedGlyph, kGlyphVTop), 48.5f / 256);
    // The terminator keeps what the title data holds.
    EXPECT_EQ(glyph_field(kGlyphCount, kGlyphULeft), fixture_u_left(kGlyphCount));
}

TEST_F(FontStartTest, RightEdgeRoundsAtEachStepUnderSinglePrecision) {
    // x + w = 2^24 + 1 is not a single: under single precision the sum rounds before the half
    // texel is added and the division sees 2^24.
    guest_store<float>(kGlyphTable + kGlyphX, 16777216.0f);
    guest_store<float>(kGlyphTable + kGlyphW, 1.0f);
    // Single: 2^24 + 1 rounds to 2^24, the added half is lost too, and the quotient is 65536.
    // Double: 16777217.5 / 256 is about 65536.0059, which is nearer to the next single,
    // 65536.0078, than to 65536.
    struct {
        uint16_t control;
        float u_right;
    } const cases[] = {{kPcSingle, 65536.0f}, {kPcDouble, static_cast<float>(16777217.5 / 256)}};
    for (const auto& c : cases) {
        cpu.x87_control = c.control;
        guest_store<float>(kGlyphTable + kGlyphW, 1.0f);
        call_guest_v(gva::InitText, {});
        EXPECT_EQ(glyph_field(0, kGlyphURight), c.u_right) << std::hex << c.control;
    }
    // Guards the inputs: were both results the same single, the loop could not tell the precisions
    // apart.
    EXPECT_NE(cases[0].u_right, cases[1].u_right);
}

TEST_F(FontStartTest, EveryVertexOfTheQueueGetsTheNearDepthAndReciprocalW) {
    call_guest_v(gva::InitText, {});
    for (uint32_t v = 0; v < 4 * kQuadCapacity; ++v) {
        const GuestVa va = kTextQuads + kVertexBytes * v;
        ASSERT_EQ(guest_load<float>(va + kVertexZ), 0.25f) << v;
        ASSERT_EQ(load32(va + kVertexRhw), 0x3C23D70Au) << v;
    }
    EXPECT_EQ(load32(kTextQuads + kQuadBytes * kQuadCapacity + kVertexZ), 0u);  // nothing past the queue
}

TEST_F(TextTest, SpecialGlyphsAreFoundByTheirPlaceInTheList) {
    struct {
        char c;
        int32_t index;
        uint32_t flag;
    } const cases[] = {{' ', -1, 0}, {'\'', 36, 0}, {'.', 37, 0}, {'=', 53, 0}, {'~', 54, 1}, {'@', -1, 0},
                       {static_cast<char>(0x92), -1, 0}};
    for (const auto& c : cases) {
        store8(kTextScratch, static_cast<uint8_t>(c.c));
        // 7 is neither flag value, so a 0 read back was written by the call, even when the
        // character is not found.
        store32(kTextScratch + 16, 7);
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::FindSpecialGlyph, {kTextScratch, kTextScratch + 16})), c.index)
            << c.c;
        EXPECT_EQ(load32(kTextScratch + 16), c.flag) << c.c;
    }
}

TEST_F(TextTest, TextFrameResetEmptiesTheQueue) {
    store32(kTextQuadCount, 300);
    call_guest_v(gva::TextFrameReset, {});
    EXPECT_EQ(queue_count(), 0u);
}
}  // namespace
