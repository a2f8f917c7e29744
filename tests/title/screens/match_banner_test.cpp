// The blinking banner by the time since the flow's mark.
#include <cstdint>
#include <string>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_c_names.h"
#include "title/text/text_names.h"

GUEST_EXTERN(GetElapsedSinceMark, 0x0EA514)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(GetTextForm1, 0x0F0B69)

namespace {
constexpr GuestVa kText223 = 0x00410000, kText248 = 0x00410100;

// Elapsed time and both text addresses are plain members read by the fakes at call time, so a case
// only assigns them before drawing.
class Banner : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::GetElapsedSinceMark, 0, [this] { cpu.eax = elapsed; });
        // Any id but the expected one yields 0, so asking for a wrong text shows up as a missing
        // layout call.
        trace.fake(gva::GetTextForm1, 0, [this] { cpu.eax = stack_arg32(0) == 223 ? text223 : 0; });
        trace.fake(gva::GetTextForm0, 0, [this] { cpu.eax = stack_arg32(0) == 248 ? text248 : 0; });
        trace.fake(gva::LayoutText);
    }
    CallTrace trace;
    uint32_t elapsed = 0;
    GuestVa text223 = kText223, text248 = kText248;
};

TEST_F(Banner, AlternatesTextsAndColours) {
    struct Case {
        uint32_t t;
        GuestVa text;
        uint32_t colour;
    };
    // The text changes every 2000 units and the colour within a cycle of 667, where remainders
    // from 333 up give 5. For 1999 the quotient is 0 and the remainder 665: first text, colour 5.
    // For 4669 the quotient is 2 and the remainder 0: first text again, colour 0.
    const Case cases[] = {{0, kText223, 0},         {332, kText223, 0},    {333, kText223, 5}, {667, kText223, 0},
                          {1999, kText223, 5},      {2000, kText248, 5},   {3999, kText248, 5}, {4000, kText223, 5}, {4669, kText223, 0},
                          {0xFFFFFFFF, kText248, 0}};  // unsigned: 4294967295 % 667 = 218, / 2000 odd
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        elapsed = c.t;
        // Without this, the count of one layout call would include earlier cases.
        trace.clear();
        call_guest_v(gva::DrawBlinkingBanner, {});
        const auto layout = trace.of(gva::LayoutText);
        ASSERT_EQ(layout.size(), 1u);
        EXPECT_EQ(layout[0].argf(0), 320.0f);
        EXPECT_EQ(layout[0].argf(1), 40.0f);
        EXPECT_EQ(layout[0].arg[2], c.text);
        EXPECT_EQ(layout[0].arg[3], c.colour);
        EXPECT_EQ(layout[0].argf(4), 1.5f);
        EXPECT_EQ(layout[0].arg[5], 1u);
        EXPECT_EQ(layout[0].arg[6], 3u);
        EXPECT_EQ(layout[0].argf(7), 310.0f);
    }
}

// At elapsed 0 the text is 223, whose address is now 0, so the draw must stop before the layout.
TEST_F(Banner, AMissingTextDrawsNothing) {
    text223 = 0;
    call_guest_v(gva::DrawBlinkingBanner, {});
    EXPECT_TRUE(trace.of(gva::LayoutText).empty());
}
}  // namespace
