// The spread-bit table and the conversion of a level between swizzled order and plain rows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/gpu/nv2a_formats.h"
#include "tests/support/guest_window.h"
#include "tests/title/engine/driver_surface_fixture.h"
#include "title/engine/driver/driver_statics.h"
#include "title/engine/driver/driver_surface_names.h"

using namespace eng_driver;
using engine_test::EngError;
using engine_test::kNoError;

namespace {
constexpr GuestVa kLinear = 0x04000000, kSwizzled = 0x05000000;
constexpr EngError kBadDepth{0, 0x8000000C};

void unswizzle(uint32_t w, uint32_t h, uint32_t depth, uint32_t pitch) {
    call_guest(gva::EngDriverUnswizzle, {kLinear, kSwizzled, w, h, depth, pitch});
}
void swizzle(uint32_t w, uint32_t h, uint32_t depth, uint32_t pitch) {
    call_guest(gva::EngDriverSwizzle, {kSwizzled, kLinear, w, h, depth, pitch});
}
void test_guest_fill(GuestVa va, uint8_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) store8(va + i, value);
}
std::vector<uint8_t> bytes(GuestVa va, uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = load8(va + i);
    return v;
}
}  // namespace

class DriverSwizzleTest : public DriverSurfaceTest {};

TEST_F(DriverSwizzleTest, TableSpreadsTheBitsOfItsIndex) {
    call_guest(gva::EngDriverSwizzleTableInit, {});
    const GuestVa table = load32(kSwizzleTable);
    ASSERT_NE(table, 0u);
    EXPECT_EQ(load32(table + 4 * 1), 1u);
    EXPECT_EQ(load32(table + 4 * 2), 4u);
    EXPECT_EQ(load32(table + 4 * 3), 5u);
    EXPECT_EQ(load32(table + 4 * 4095), 0x555555u);
    call_guest(gva::EngDriverSwizzleTableInit, {});  // built once
    EXPECT_EQ(load32(kSwizzleTable), table);
    EXPECT_EQ(allocations().size(), 1u);
}

// Each swizzled element holds its own index; the unswizzled pixel (x, y) shows which element
// it came from.
TEST_F(DriverSwizzleTest, PixelsLandAtTheirSwizzledElements) {
    struct Case {
        uint32_t w, h, depth, x, y, element;
    };
    const Case cases[] = {
        {4, 4, 32, 3, 2, 13},  // one square block
        {4, 1, 32, 3, 0, 3},   // four one-pixel blocks across: linear order
        {1, 4, 32, 0, 2, 2},   // four down
        {8, 2, 16, 5, 1, 11},  // four 2 x 2 blocks: block 2, element 3
        {2, 8, 8, 1, 5, 11},   // four blocks down: block 2, element 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.depth);
        const uint32_t e = c.depth / 8;
        for (uint32_t i = 0; i < c.w * c.h; ++i) {
            if (e == 1) store8(kSwizzled + i, static_cast<uint8_t>(i));
            if (e == 2) store16(kSwizzled + 2 * i, static_cast<uint16_t>(i));
            if (e == 4) store32(kSwizzled + 4 * i, i);
        }
        unswizzle(c.w, c.h, c.depth, c.w * e);
        const GuestVa p = kLinear + c.y * c.w * e + c.x * e;
        const uint32_t got = e == 1 ? load8(p) : e == 2 ? load16(p) : load32(p);
        EXPECT_EQ(got, c.element);
    }
    EXPECT_EQ(pending_error(), kNoError);
}

// Power-of-two levels of random sizes at every depth, with pitches wider than the row: the
// round trip gives every row back, bytes beyond the rows keep their values, and the swizzled
// order is the GPU's own texel addressing.
TEST_F(DriverSwizzleTest, RoundTripAndTheGpusAddressing) {
    std::mt19937 rng(55);
    for (int round = 0; round < 24; ++round) {
        const uint32_t w = 1u << (rng() % 9), h = 1u << (rng() % 9), e = 1u << (rng() % 3);
        const uint32_t pad = rng() % 3 * 4, pitch = w * e + pad;
        SCOPED_TRACE(testing::Message() << w << " x " << h << " x " << e << " pitch " << pitch);
        std::vector<uint8_t> linear(pitch * h);
        for (uint8_t& b : linear) b = static_cast<uint8_t>(rng());
        for (uint32_t i = 0; i < linear.size(); ++i) store8(kLinear + i, linear[i]);
        swizzle(w, h, e * 8, pitch);
        const MortonMasks masks = morton_masks(w, h);
        for (uint32_t y = 0; y < h; y += 1 + h / 8)
            for (uint32_t x = 0; x < w; x += 1 + w / 8)
                ASSERT_EQ(bytes(kSwizzled + morton_index(x, y, masks) * e, e),
                          std::vector<uint8_t>(linear.begin() + y * pitch + x * e, linear.begin() + y * pitch + x * e + e))
                    << x << ", " << y;
        test_guest_fill(kLinear, 0xEE, pitch * h);
        unswizzle(w, h, e * 8, pitch);
        for (uint32_t y = 0; y < h; ++y) {
            const std::vector<uint8_t> row = bytes(kLinear + y * pitch, pitch);
            ASSERT_TRUE(std::equal(row.begin(), row.begin() + w * e, linear.begin() + y * pitch)) << "row " << y;
            for (uint32_t i = w * e; i < pitch; ++i) ASSERT_EQ(row[i], 0xEE) << "row " << y;
        }
    }
}

TEST_F(DriverSwizzleTest, UnsupportedDepthsCopyNothing) {
    for (uint32_t depth : {24u, 4u, 0u, 64u}) {
        test_guest_fill(kLinear, 0x11, 64);
        test_guest_fill(kSwizzled, 0x22, 64);
        unswizzle(4, 4, depth, 16);
        EXPECT_EQ(take_error(), kBadDepth) << depth;
        swizzle(4, 4, depth, 16);
        EXPECT_EQ(take_error(), kBadDepth) << depth;
        EXPECT_EQ(bytes(kLinear, 64), std::vector<uint8_t>(64, 0x11));
        EXPECT_EQ(bytes(kSwizzled, 64), std::vector<uint8_t>(64, 0x22));
    }
}

// Blocks wider than the table reaches are refused rather than read past it.
TEST_F(DriverSwizzleTest, BlocksBeyondTheTableAreRefused) {
    test_guest_fill(kSwizzled, 0x22, 64);
    swizzle(8192, 8192, 32, 8192 * 4);
    EXPECT_EQ(take_error(), kBadDepth);
    swizzle(8192, 2, 32, 8192 * 4);  // 4096 blocks of 2 x 2: fine
    EXPECT_EQ(take_error(), kNoError);
}

TEST_F(DriverSwizzleTest, NoTableNoCopy) {
    fail_allocation(1);
    test_guest_fill(kSwizzled, 0x22, 64);
    test_guest_fill(kLinear, 0x11, 64);
    swizzle(4, 4, 32, 16);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(load32(kSwizzleTable), 0u);
    EXPECT_EQ(bytes(kSwizzled, 64), std::vector<uint8_t>(64, 0x22));
    swizzle(4, 4, 32, 16);  // memory again: the table is built now
    EXPECT_NE(load32(kSwizzleTable), 0u);
    EXPECT_EQ(bytes(kSwizzled, 64), std::vector<uint8_t>(64, 0x11));
}
