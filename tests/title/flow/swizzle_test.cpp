/*
 * Tests the guest routines that turn texel coordinates into swizzled offsets. A nine-word record
 * holds width, height, depth and a bit mask per axis; the init routine derives the masks, and the
 * offset routine spreads each coordinate over its mask and combines the results. Fixed cases pin
 * down the masks, wrapping and edge sizes, and a sweep compares the two-dimensional results with
 * the host's own Morton code.
 */
#include "host/gpu/nv2a_formats.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kRecord = kScratch;

// This-calls: the record in ecx, the routine pops its arguments (call_guest checks esp).
class SwizzleTest : public FlowTest {
protected:
    uint32_t this_call(GuestVa fn, std::initializer_list<uint32_t> args) { return call_guest_thiscall(fn, kRecord, args); }
    void init(uint32_t w, uint32_t h, uint32_t d) { this_call(gva::SwizzleRecordInit, {w, h, d}); }
    // Reads the masks from kRecord, so init or the constructor has to run first.
    uint32_t offset(uint32_t u, uint32_t v, uint32_t w) { return this_call(gva::SwizzleOffset, {u, v, w}); }
};

TEST_F(SwizzleTest, MasksAndOffsets) {
    const struct {
        uint32_t w, h, d, umask, vmask, wmask;
        uint32_t u, v, z, index;
    } cases[] = {
        {4, 4, 0, 0b0101, 0b1010, 0, 1, 2, 0, 9},
        {8, 2, 0, 0b1101, 0b0010, 0, 7, 1, 0, 15},  // the last texel
        {8, 2, 0, 0b1101, 0b0010, 0, 8, 0, 0, 0},   // u wraps
        {2, 8, 0, 0b0001, 0b1110, 0, 1, 7, 0, 15},
        {4, 4, 4, 0b001001, 0b010010, 0b100100, 3, 0, 3, 0b101101},
        {1, 1, 0, 0, 0, 0, 5, 9, 3, 0},
        {1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.d);
        // The fill shows that init writes all nine words, including the three that must be zero.
        for (uint32_t off = 0; off < 36; off += 4) store32(kRecord + off, 0xEEEEEEEE);
        init(c.w, c.h, c.d);
        const uint32_t expect[9] = {c.w, c.h, c.d, c.umask, c.vmask, c.wmask, 0, 0, 0};
        for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(load32(kRecord + 4 * i), expect[i]) << i;
        cpu.esi = 0x51515151;
        EXPECT_EQ(offset(c.u, c.v, c.z), c.index);
        EXPECT_EQ(cpu.esi, 0x51515151u);
    }
}

TEST_F(SwizzleTest, ConstructedRecordMapsEverythingToZero) {
    for (uint32_t off = 0; off < 36; off += 4) store32(kRecord + off, 0xEEEEEEEE);
    EXPECT_EQ(this_call(gva::SwizzleRecordConstruct, {}), kRecord);
    for (uint32_t off = 0; off < 36; off += 4) EXPECT_EQ(load32(kRecord + off), 0u);
    // With empty masks no coordinate bit has a place to go, so even 0xFFFFFFFF gives 0.
    EXPECT_EQ(offset(7, 0xFFFFFFFF, 3), 0u);
}

// A mask reaching bit 31 ends the spread instead of looping for ever.
TEST_F(SwizzleTest, MaskWithTheTopBitEnds) {
    // The mask has 16 bits set, the highest at bit 31, and the 16 ones of 0xFFFF fill them all, so
    // the result equals the mask.
    store32(kRecord + 12, 0xAAAAAAAA);
    EXPECT_EQ(this_call(gva::SwizzleU, {0xFFFF}), 0xAAAAAAAAu);
}

TEST_F(SwizzleTest, AgreesWithTheGpuMortonOrder) {
    for (uint32_t w = 1; w <= 256; w <<= 1) {
        for (uint32_t h = 1; h <= 256; h <<= 1) {
            init(w, h, 0);
            const MortonMasks m = morton_masks(w, h);
            ASSERT_EQ(load32(kRecord + 12), m.x) << w << "x" << h;
            ASSERT_EQ(load32(kRecord + 16), m.y) << w << "x" << h;
            // Larger sizes are sampled. For 256 the step is 33, giving 0, 33 and so on up to 231;
            // being odd, it varies the low bits as well as the high ones, which a step of 32 would
            // not.
            for (uint32_t y = 0; y < h; y += (h > 8 ? h / 8 + 1 : 1))
                for (uint32_t x = 0; x < w; x += (w > 8 ? w / 8 + 1 : 1))
                    ASSERT_EQ(offset(x, y, 0), morton_index(x, y, m)) << w << "x" << h << " " << x << "," << y;
        }
    }
}
}  // namespace
