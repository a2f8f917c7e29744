/*
 * Checks which states and values the two render state helpers send to a recording fake, and in
 * what order.
 */
#include "tests/title/text/text_fixture.h"

GUEST_EXTERN(SetRenderState14To17, 0x0E34D0)

namespace {

TEST_F(TextTest, SetupRenderStatesGoToTheEngineInOrder) {
    CallRecorder rec;
    rec.fake(gva::EngSetRenderState, 0x55);
    store32(0x2926EC, 0x11111111);
    store32(0x2926F0, 0x22222222);
    call_guest_v(gva::SetRenderState14To17, {});
    // States 16 and 15 get the words stored above, but 17 gets the address 0x2926F4 itself, not
    // its contents.
    const uint32_t expected[4][2] = {{16, 0x11111111}, {15, 0x22222222}, {17, 0x2926F4}, {14, 0}};
    ASSERT_EQ(rec.calls().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rec.calls()[i].arg[0], expected[i][0]) << i;
        EXPECT_EQ(rec.calls()[i].arg[1], expected[i][1]) << i;
    }
    rec.clear();
    EXPECT_EQ(call_guest(gva::SetRenderState14, {1}), 0x55u);
    ASSERT_EQ(rec.calls().size(), 1u);
    EXPECT_EQ(rec.calls()[0].arg[0], 14u);
    EXPECT_EQ(rec.calls()[0].arg[1], 1u);
}
}  // namespace
