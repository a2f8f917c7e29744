// The power-of-two limits as a table.
#include "tests/title/state/state_fixture.h"

namespace {
TEST_F(StateTest, SizesBecomePowersOfTwoUpTo1024) {
    struct Case {
        uint32_t n, up, down;
    };
    // Both directions are capped at 1024 and 0 stays 0. For 640 the neighbours are 512 and 1024.
    // The rows from 0x7FFFFFFF up check that a set top bit is not taken as a negative size.
    const Case cases[] = {
        {0, 0, 0},          {1, 1, 1},          {2, 2, 2},           {3, 4, 2},
        {640, 1024, 512},   {513, 1024, 512},   {512, 512, 512},     {1023, 1024, 512},
        {1024, 1024, 1024}, {1025, 1024, 1024}, {0x7FFFFFFF, 1024, 1024}, {0xFFFFFFFF, 1024, 1024},
        {0x80000000, 1024, 1024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call_guest(gva::RoundUpToPowerOfTwo, {c.n}), c.up) << c.n;
        EXPECT_EQ(call_guest(gva::RoundDownToPowerOfTwo, {c.n}), c.down) << c.n;
    }
}
}  // namespace
