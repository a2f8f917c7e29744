// The colour quantiser: tree and keys, palette build by leaves or boxes, box cuts, mapping.
// The scale K is 0.25 and the palette scale P 4.0, so that entries are mean colour bytes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "tests/title/engine/driver_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/driver/driver_pixel_names.h"
#include "title/engine/driver/driver_quantizer_names.h"

using namespace eng_quantizer;
using Rgba = std::array<uint8_t, 4>;

namespace {
constexpr GuestVa kQ = 0x00400000, kImage = 0x00400100, kPixels = 0x04000000, kPalette = 0x04100000;
constexpr GuestVa kOutPalette = 0x04200000, kMapped = 0x04300000, kBox = 0x00400200, kNewBox = 0x00400208;
constexpr GuestVa kStats = 0x00400240, kCut = 0x00400280;
constexpr uint32_t kOne = 0x3F800000, kZeroWeight = 0;

// A 32-bit image of the colours, one row.
void image_of(const std::vector<Rgba>& colours) {
    test_guest_clear(kImage, 28);
    store32(kImage + 4, static_cast<uint32_t>(colours.size()));
    store32(kImage + 8, 1);
    store32(kImage + 12, 32);
    store32(kImage + 16, static_cast<uint32_t>(4 * colours.size()));
    store32(kImage + 20, kPixels);
    for (size_t i = 0; i < colours.size(); ++i)
        for (unsigned k = 0; k < 4; ++k) store8(kPixels + 4 * static_cast<uint32_t>(i) + k, colours[i][k]);
}
Rgba entry(uint32_t i) {
    const GuestVa e = kOutPalette + 4 * i;
    return {load8(e), load8(e + 1), load8(e + 2), load8(e + 3)};
}
void put_box(GuestVa box, Rgba lo, Rgba hi) {
    for (unsigned k = 0; k < 4; ++k) {
        store8(box + k, lo[k]);
        store8(box + 4 + k, hi[k]);
    }
}
}  // namespace

class DriverQuantizerTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        storef32(kScale, 0.25f);
        storef32(kPaletteScale, 4.0f);
        storef32(kZero, 0.0f);
        // The best-cut scan's bodies by channel.
        const GuestVa cut_bodies[4] = {0x1C1221, 0x1C1348, 0x1C1470, 0x1C1598};
        for (uint32_t k = 0; k < 4; ++k) store32(0x1C16C2 + 4 * k, cut_bodies[k]);
        ASSERT_EQ(call_guest(gva::EngQuantizerCreate, {kQ}), 1u);
    }
    void TearDown() override {
        if (load32(kQ + kRoot) != 0) call_guest(gva::EngQuantizerDestroy, {kQ});
        DriverTest::TearDown();
    }
    static void add(uint32_t weight = kOne) { call_guest(gva::EngQuantizerAddImage, {kQ, kImage, weight}); }
    static uint32_t leaves() { return call_guest(gva::EngQuantizerCountLeaves, {load32(kQ + kRoot), 5}); }
    static uint32_t key(Rgba c) {
        for (unsigned k = 0; k < 4; ++k) store8(kPixels + 0x10000 + k, c[k]);
        return call_guest(gva::EngQuantizerColorKey, {kPixels + 0x10000});
    }
    // The leaf of a colour, or 0 where its path has no node.
    static GuestVa leaf(Rgba c) {
        GuestVa n = load32(kQ + kRoot);
        for (uint32_t k = key(c), l = 0; l < 5 && n != 0; ++l, k >>= 4) n = load32(n + 4 * (k & 0xF));
        return n;
    }
    static uint32_t build(uint32_t n) { return call_guest(gva::EngQuantizerBuildPalette, {kOutPalette, n, kQ}); }
    static void map() {
        call_guest(gva::EngQuantizerMapImage, {kMapped, load32(kImage + 4), 8, 0, kQ, kImage});
    }
};

TEST_F(DriverQuantizerTest, KeysAndLeaves) {
    EXPECT_EQ(key({0xFF, 0, 0, 0xFF}), 0x99999u);
    EXPECT_EQ(key({0x80, 0x80, 0x80, 0x80}), 0xFu);
    image_of({{0x40, 0x41, 0x42, 0x43}, {0x47, 0x46, 0x45, 0x44}, {0x48, 0x40, 0x40, 0x40}});
    add();
    EXPECT_EQ(leaves(), 2u);  // the first two differ only in bits 0-2
    const GuestVa l = leaf({0x40, 0x40, 0x40, 0x40});
    EXPECT_EQ(loadf32(l + kLeafWeight), 2.0f);
    EXPECT_EQ(loadf32(l + kLeafSums), 0.25f * (0x40 + 0x47));
    const float squares = 0.25f * 0.25f * (0x40 * 0x40 + 0x41 * 0x41 + 0x42 * 0x42 + 0x43 * 0x43) +
                          0.25f * 0.25f * (0x47 * 0x47 + 0x46 * 0x46 + 0x45 * 0x45 + 0x44 * 0x44);
    EXPECT_FLOAT_EQ(loadf32(l + kLeafSquares), squares);
    EXPECT_EQ(load8(l + kLeafIndex), 0xFFu);

    store32(kImage + 12, 16);  // other depths add nothing
    add();
    EXPECT_EQ(loadf32(l + kLeafWeight), 2.0f);
}

TEST_F(DriverQuantizerTest, PaletteEntriesCountOncePerPixel) {
    test_guest_clear(kImage, 28);
    store32(kImage + 4, 10);
    store32(kImage + 8, 1);
    store32(kImage + 12, 8);
    store32(kImage + 16, 10);
    store32(kImage + 20, kPixels);
    store32(kImage + 24, kPalette);
    for (uint32_t i = 0; i < 10; ++i) store8(kPixels + i, 7);
    store32(kPalette + 4 * 7, 0x80402010);
    add();
    EXPECT_EQ(leaves(), 1u);
    EXPECT_EQ(loadf32(leaf({0x10, 0x20, 0x40, 0x80}) + kLeafWeight), 10.0f);
}

TEST_F(DriverQuantizerTest, ExactPaletteInTreeOrder) {
    EXPECT_EQ(build(4), 0u);  // nothing added: every entry 0
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(entry(i), (Rgba{0, 0, 0, 0}));
    image_of({{0x80, 0, 0, 0}, {0x10, 0x20, 0x30, 0x40}, {0x12, 0x22, 0x32, 0x42}, {0, 0x80, 0, 0}});
    add();
    for (uint32_t i = 0; i < 4; ++i) store32(kOutPalette + 4 * i, 0xEEEEEEEE);
    EXPECT_EQ(build(4), 3u);
    EXPECT_EQ(entry(0), (Rgba{0x11, 0x21, 0x31, 0x41}));  // the mean of its two colours
    EXPECT_EQ(entry(1), (Rgba{0, 0x80, 0, 0}));
    EXPECT_EQ(entry(2), (Rgba{0x80, 0, 0, 0}));
    EXPECT_EQ(entry(3), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(load8(leaf({0x80, 0, 0, 0}) + kLeafIndex), 2u);
    map();
    EXPECT_EQ(load32(kMapped), 0x01000002u);
}

TEST_F(DriverQuantizerTest, BoxesWhenTheLeavesDoNotFit) {
    std::vector<Rgba> colours;
    for (uint8_t i = 0; i < 5; ++i) colours.push_back({static_cast<uint8_t>(i * 60), static_cast<uint8_t>(255 - i * 50), 9, 255});
    image_of(colours);
    add();
    EXPECT_EQ(build(4), 4u);
    std::set<uint32_t> used;
    for (const Rgba& c : colours) {
        const uint32_t index = load8(leaf(c) + kLeafIndex);
        EXPECT_LT(index, 4u);
        used.insert(index);
    }
    EXPECT_EQ(used.size(), 4u);
}

// Leaves of weight 0.0 give boxes that nothing divides: fewer boxes, the rest of the entries 0.
TEST_F(DriverQuantizerTest, UndividableBoxesLeaveZeroEntries) {
    image_of({{8, 0, 0, 0}, {200, 0, 0, 0}, {0, 200, 0, 0}});
    add(kZeroWeight);
    for (uint32_t i = 0; i < 2; ++i) store32(kOutPalette + 4 * i, 0xEEEEEEEE);
    EXPECT_EQ(build(2), 2u);
    EXPECT_EQ(entry(0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(entry(1), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(load8(leaf({200, 0, 0, 0}) + kLeafIndex), 0u);
    put_box(kBox, {0, 0, 0, 0}, {32, 32, 32, 32});
    store32(kNewBox, 0xAAAAAAAA);
    EXPECT_EQ(call_guest(gva::EngQuantizerBoxSplit, {load32(kQ + kRoot), kBox, kNewBox}), 0u);
    EXPECT_EQ(load32(kNewBox), 0xAAAAAAAAu);
    EXPECT_TRUE(std::isnan(call_guest_f(gva::EngQuantizerBoxVariance, {load32(kQ + kRoot), kBox})));
}

TEST_F(DriverQuantizerTest, NoEntriesAsked) {
    image_of({{8, 0, 0, 0}, {200, 0, 0, 0}});
    add();
    store32(kOutPalette, 0xEEEEEEEE);
    EXPECT_EQ(build(0), 0u);
    EXPECT_EQ(load32(kOutPalette), 0xEEEEEEEEu);
    EXPECT_EQ(load8(leaf({8, 0, 0, 0}) + kLeafIndex), 0xFFu);
    map();  // not built: every pixel reads the leaves' 255
    EXPECT_EQ(load16(kMapped), 0xFFFFu);
}

// Equal gains on channels 0 and 1 cut channel 0, at the lowest of the equal positions.
TEST_F(DriverQuantizerTest, SplitTiesGoLow) {
    image_of({{0, 0, 0, 0}, {0x80, 0x80, 0, 0}});
    add();
    put_box(kBox, {0, 0, 0, 0}, {32, 32, 32, 32});
    ASSERT_EQ(call_guest(gva::EngQuantizerBoxSplit, {load32(kQ + kRoot), kBox, kNewBox}), 1u);
    EXPECT_EQ(load32(kBox + 4), 0x20202001u);  // box: channel 0 below 1
    EXPECT_EQ(load32(kNewBox), 0x00000001u);   // new box: channel 0 from 1
    EXPECT_EQ(load32(kNewBox + 4), 0x20202020u);
}

// Positions 0, 15, 16, 31 of channel 0 weighing 1, 1, 1, 2: the gain falls from position 1 to
// 16, which ends the scan although position 17 would gain more.
TEST_F(DriverQuantizerTest, BestCutStopsOnAFallingGain) {
    image_of({{0, 0, 0, 0}, {120, 0, 0, 0}, {128, 0, 0, 0}, {248, 0, 0, 0}, {248, 0, 0, 0}});
    add();
    put_box(kBox, {0, 0, 0, 0}, {32, 32, 32, 32});
    const GuestVa root = load32(kQ + kRoot);
    call_guest(gva::EngQuantizerBoxSum, {kStats, root, kBox});
    EXPECT_EQ(loadf32(kStats + kLeafWeight), 5.0f);
    const double gain = call_guest_f(gva::EngQuantizerBoxBestCut, {root, kBox, 1, kCut, kStats});
    EXPECT_EQ(load32(kCut), 1u);
    const double s = 0.25 * 8;  // a position's scaled byte
    EXPECT_NEAR(gain, (0.0 + std::pow(s * (15 + 16 + 62), 2) / 4), 1.0);
    EXPECT_EQ(call_guest_f(gva::EngQuantizerBoxBestCut, {root, kBox, 2, kCut, kStats}), 0.0);  // one position used
    EXPECT_EQ(call_guest_f(gva::EngQuantizerBoxBestCut, {root, kBox, 5, kCut, kStats}), 0.0);
    EXPECT_EQ(load32(kCut), 0xFFFFFFFFu);
}

// Random images: after the build every leaf's index lies below the result, and mapping the
// image gives each pixel its leaf's index.
TEST_F(DriverQuantizerTest, RandomImagesMapInsideThePalette) {
    std::mt19937 rng(56);
    for (int round = 0; round < 6; ++round) {
        call_guest(gva::EngQuantizerDestroy, {kQ});
        ASSERT_EQ(call_guest(gva::EngQuantizerCreate, {kQ}), 1u);
        std::vector<Rgba> colours(64 + rng() % 200);
        const uint32_t spread = 1 + rng() % 255;
        for (Rgba& c : colours)
            for (uint8_t& b : c) b = static_cast<uint8_t>(rng() % spread);
        image_of(colours);
        add();
        const uint32_t n = 1u << (rng() % 2 ? 4 : 8);
        const uint32_t result = build(n);
        ASSERT_LE(result, n);
        map();
        for (size_t i = 0; i < colours.size(); ++i) {
            const uint32_t index = load8(kMapped + static_cast<uint32_t>(i));
            ASSERT_LT(index, result) << "round " << round;
            ASSERT_EQ(index, load8(leaf(colours[i]) + kLeafIndex));
        }
    }
}

// Without memory the quantiser is not made and gives back what it took; without nodes a
// colour is left out of the tree, and its lookup answers 0.
TEST_F(DriverQuantizerTest, RunningOutOfMemory) {
    call_guest(gva::EngQuantizerDestroy, {kQ});
    const uint32_t blocks = live_blocks();
    for (unsigned nth = 1; nth <= 4; ++nth) {
        fail_allocation(nth);
        EXPECT_EQ(call_guest(gva::EngQuantizerCreate, {kQ}), 0u) << nth;
        EXPECT_EQ(live_blocks(), blocks) << nth;
    }
    fail_allocation(0);
    ASSERT_EQ(call_guest(gva::EngQuantizerCreate, {kQ}), 1u);
    std::vector<Rgba> colours;  // 100 leaves of their own: more nodes than one block holds
    for (uint32_t i = 0; i < 100; ++i)
        colours.push_back({static_cast<uint8_t>((i * 8) & 0xF8), static_cast<uint8_t>(i / 32 * 8), 0, 0});
    image_of(colours);
    fail_allocation(1);
    add();
    EXPECT_EQ(leaves(), 99u);
    build(256);
    map();
    unsigned missing = 0;
    for (uint32_t i = 0; i < 100; ++i) {
        if (leaf(colours[i]) != 0) continue;
        ++missing;
        EXPECT_EQ(load8(kMapped + i), 0u) << i;
    }
    EXPECT_EQ(missing, 1u);
}

TEST_F(DriverQuantizerTest, ImagesQuantisedToANewImage) {
    call_guest(gva::EngQuantizerDestroy, {kQ});
    constexpr GuestVa kFresh = 0x04400000;
    ScopedFake create(gva::EngImageCreate, [] {
        test_guest_clear(kFresh, 28);
        store32(kFresh + 4, stack_arg32(0));
        store32(kFresh + 8, stack_arg32(1));
        store32(kFresh + 12, stack_arg32(2));
        answer_eax(kFresh);
        ret();
    });
    ScopedFake allocate(gva::EngImageAllocatePixels, [] {
        store32(kFresh + 16, load32(kFresh + 4));
        store32(kFresh + 20, kFresh + 0x100);
        store32(kFresh + 24, kFresh + 0x10000);
        answer_eax(kFresh);
        ret();
    });
    image_of(std::vector<Rgba>(6, Rgba{1, 2, 3, 4}));
    EXPECT_EQ(call_guest(gva::EngImageQuantize, {kImage, 8}), kFresh);
    for (uint32_t i = 1; i < 6; ++i) EXPECT_EQ(load8(kFresh + 0x100 + i), load8(kFresh + 0x100));
    EXPECT_EQ(load32(kFresh + 0x10000 + 4 * load8(kFresh + 0x100)), 0x04030201u);
    EXPECT_EQ(live_blocks(), 0u);  // the quantiser went
}

// The add runs the key's and the walk's steps in place, and the walk its own call of itself: a
// fake at either address is still called, with the words the guest pushes, at every level.
TEST_F(DriverQuantizerTest, FakesAtTheKeyAndTheWalkAreCalledAtEveryLevel) {
    const uint32_t k0 = key({0x40, 0x41, 0x42, 0x43}), k1 = key({0xC0, 0x10, 0x20, 0x30});
    image_of({{0x40, 0x41, 0x42, 0x43}, {0xC0, 0x10, 0x20, 0x30}});
    std::vector<uint32_t> key_colours, levels, keys;
    GuestFn real_key = nullptr, real_insert = nullptr;
    ScopedFake key_fake(gva::EngQuantizerColorKey, [&] {
        key_colours.push_back(stack_arg32(0));
        EXPECT_EQ(load32(cpu.esp), gva::EngQuantizerAddImage);
        real_key();
    });
    ScopedFake insert_fake(gva::EngQuantizerInsert, [&] {
        EXPECT_EQ(stack_arg32(0), kQ);
        keys.push_back(stack_arg32(2));
        levels.push_back(stack_arg32(3));
        EXPECT_EQ(load32(cpu.esp), levels.back() == 5 ? gva::EngQuantizerAddImage : gva::EngQuantizerInsert);
        real_insert();
    });
    real_key = key_fake.previous();
    real_insert = insert_fake.previous();
    add();
    EXPECT_EQ(key_colours, (std::vector<uint32_t>{kPixels, kPixels + 4}));
    EXPECT_EQ(levels, (std::vector<uint32_t>{5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1, 0}));
    for (uint32_t l = 0; l < 6; ++l) {
        EXPECT_EQ(keys[l], k0 >> (4 * l));
        EXPECT_EQ(keys[6 + l], k1 >> (4 * l));
    }
    EXPECT_EQ(leaves(), 2u);
}
