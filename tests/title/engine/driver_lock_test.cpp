// Locks of one surface level as plain rows, by method, and their unlocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/gpu/nv2a_formats.h"
#include "tests/title/engine/driver_surface_fixture.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/driver/driver_statics.h"
#include "title/engine/driver/driver_surface_names.h"

using namespace drvsurf_test;
using namespace eng_driver;
using engine_test::EngError;
using engine_test::kNoError;

namespace {
constexpr GuestVa kS = kSurf, kSub = kSurf + 0x100;
constexpr uint32_t kWrite = 1, kRead = 2, kRaw = 8;
}  // namespace

class DriverLockTest : public DriverSurfaceTest {
protected:
    // A surface whose library object is the store's texture or surface; level pixels hold
    // their own byte offsets (low byte) so that reads can be told apart.
    uint32_t object() const { return load32(ext(kS) + kExtObject); }
    GuestVa level(uint32_t l) const { return objects.at(object()).level.at(l); }
};

// Sub-surface (16, 8) of a 256-pixel-wide surface at 4 bytes per pixel, pitch 1024: base +
// 8 x 1024 + 16 x 4 for every method, base being the library's pixels (A, C) or the
// conversion buffer (B).
TEST_F(DriverLockTest, SubSurfaceOffsetsByMethod) {
    struct Case {
        const char* what;
        uint32_t flags;
    };
    for (const Case& c : {Case{"A", 5}, Case{"B", 4}, Case{"C", 1}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(create(kS, 256, 64, c.flags), 1u);
        make_sub(kSub, kS, 16, 8, 32, 32);
        const GuestVa p = lock(kSub, 0, kWrite);
        ASSERT_NE(p, 0u);
        const GuestVa base = c.flags == 4 ? load32(ext(kS) + kExtBuffer) : level(0);
        EXPECT_EQ(p, base + 8 * 1024 + 16 * 4);
        EXPECT_EQ(load32(kSub + kSurfPixels), p);
        EXPECT_EQ(load32(kSub + kSurfPitch), 1024u);
        EXPECT_EQ(load8(kS + kSurfLockFlags) & kLockWrite, kLockWrite);  // the parent is marked too
        EXPECT_EQ(unlock(kSub), 1u);
        EXPECT_EQ(load32(kSub + kSurfPixels), 0u);
        EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);
    }
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(DriverLockTest, TablesPickTheMethodAndRefuseTheRest) {
    ASSERT_EQ(create(kS, 16, 16, 4), 1u);
    const GuestVa b = lock(kS, 0, kRead);
    EXPECT_NE(b, level(0));  // B: a buffer of the driver's own
    unlock(kS);
    store32(0x1A9A2E + 4 * 4, 0x1A958D);  // type 4 now locks and unlocks by A
    store32(0x1AA1A4 + 4 * 4, 0x1A9F01);
    EXPECT_EQ(lock(kS, 0, kRead), level(0));
    EXPECT_EQ(unlock(kS), 1u);

    store32(0x1A9A2E + 4 * 4, 0x1A99EC);  // the error entries
    store32(0x1AA1A4 + 4 * 4, 0x1AA16E);
    EXPECT_EQ(lock(kS, 0, kRead), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x8000000E}));
    EXPECT_EQ(unlock(kS), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000011}));
    store8(kS + kSurfType, 6);
    EXPECT_EQ(lock(kS, 0, kRead), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x8000000E}));
}

// Level 2 of a 256 x 64 swizzled texture read through a buffer of pitch x 16 bytes: the
// surface reads 64 x 16 while locked, the buffer holds the level's rows, and nothing goes back.
TEST_F(DriverLockTest, ReadingALevelThroughTheConversionBuffer) {
    ASSERT_EQ(create(kS, 256, 64, 0x8004), 1u);
    const GuestVa lv = level(2);
    const MortonMasks m = morton_masks(64, 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 64; ++x) store32(lv + 4 * morton_index(x, y, m), y << 16 | x);
    call_guest(gva::EngDriverSwizzleTableInit, {});  // kept until the driver closes
    const uint32_t blocks = live_blocks();
    allocations().clear();
    const GuestVa p = lock(kS, 2, kRead);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(p, load32(ext(kS) + kExtBuffer));
    EXPECT_EQ(allocations().front(), 256u * 16);  // pitch 256 x 16 rows
    EXPECT_EQ(load32(kS + kSurfWidth), 64u);
    EXPECT_EQ(load32(kS + kSurfHeight), 16u);
    EXPECT_EQ(load32(p + 5 * 256 + 4 * 7), 5u << 16 | 7);
    EXPECT_EQ(load32(p + 15 * 256 + 4 * 63), 15u << 16 | 63);
    EXPECT_EQ(load8(ext(kS) + kExtLevel), 2u);
    store32(p, 0xBAD);  // a read-only lock writes nothing back
    EXPECT_EQ(unlock(kS), 1u);
    EXPECT_EQ(load32(lv), 0u);
    EXPECT_EQ(load32(kS + kSurfWidth), 256u);
    EXPECT_EQ(load32(kS + kSurfHeight), 64u);
    EXPECT_EQ(load32(ext(kS) + kExtBuffer), 0u);
    EXPECT_EQ(load8(ext(kS) + kExtLevel), kNoLevel);
    EXPECT_EQ(live_blocks(), blocks);
}

TEST_F(DriverLockTest, RawLocksHandOutTheLibrarysBytes) {
    ASSERT_EQ(create(kS, 256, 64, 0x8004), 1u);
    store32(level(2), 0x1234);
    allocations().clear();
    const GuestVa p = lock(kS, 2, kRaw | kRead);
    EXPECT_EQ(p, level(2));
    EXPECT_TRUE(allocations().empty());
    EXPECT_EQ(load8(kS + kSurfLockFlags), kLockRead | kLockRaw);
    EXPECT_EQ(load32(p), 0x1234u);  // not converted
    EXPECT_EQ(unlock(kS), 1u);
    EXPECT_EQ(load32(level(2)), 0x1234u);
    EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);
    EXPECT_TRUE(allocations().empty());
}

TEST_F(DriverLockTest, WritesGoBackSwizzled) {
    ASSERT_EQ(create(kS, 16, 8, 4), 1u);
    const GuestVa p = lock(kS, 0, kWrite);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) store32(p + 64 * y + 4 * x, y << 8 | x);
    EXPECT_EQ(load32(level(0)), 0u);  // nothing in the level until the unlock
    EXPECT_EQ(unlock(kS), 1u);
    const MortonMasks m = morton_masks(16, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(load32(level(0) + 4 * morton_index(x, y, m)), y << 8 | x);
}

TEST_F(DriverLockTest, SmallestLevelsAreOnePixel) {
    ASSERT_EQ(create(kS, 8, 8, 0x8004), 1u);
    store32(level(3), 0xCAFE);
    const GuestVa p = lock(kS, 3, kRead);
    EXPECT_EQ(load32(kS + kSurfWidth), 1u);
    EXPECT_EQ(load32(kS + kSurfHeight), 1u);
    EXPECT_EQ(load32(p), 0xCAFEu);
    unlock(kS);
}

// Level 0 written on a surface whose levels the driver makes: the levels are made again once,
// after the surface is unlocked; not for other levels or for reads.
TEST_F(DriverLockTest, WritingLevelZeroRemakesTheLevels) {
    ASSERT_EQ(create(kS, 16, 16, 0x9004), 1u);
    std::vector<uint32_t> seen;
    ScopedFake build(gva::EngTextureBuildMipLevels, [&] {
        EXPECT_EQ(stack_arg32(0), kS);
        EXPECT_EQ(stack_arg32(1), 0u);
        seen.push_back(load8(kS + kSurfLockFlags) << 8 | load8(ext(kS) + kExtLevel));
        answer_eax(1);
        ret();
    });
    lock(kS, 0, kWrite);
    unlock(kS);
    EXPECT_EQ(seen, (std::vector<uint32_t>{kNoLevel}));
    lock(kS, 1, kWrite);
    unlock(kS);
    lock(kS, 0, kRead);
    unlock(kS);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DriverLockTest, WindowsNeedConversion) {
    ASSERT_EQ(create(kS, 64, 64, 4), 1u);
    make_sub(kSub, kS, 16, 16, 16, 16);
    EXPECT_EQ(lock(kSub, 0, kRaw | kRead), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x8000000E}));
    EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);
    store8(ext(kS) + kExtNative, 12);  // a native format is never converted either
    EXPECT_EQ(lock(kSub, 0, kRead), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x8000000E}));
}

TEST_F(DriverLockTest, NoBufferNoLock) {
    ASSERT_EQ(create(kS, 64, 64, 4), 1u);
    fail_allocation(1);
    EXPECT_EQ(lock(kS, 0, kRead), 0u);
    EXPECT_EQ(load32(kS + kSurfWidth), 64u);
    EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);
}

// Method C: the device's surfaces are locked with library flag 0x40, reads with 0x80; the
// unlock gives back no reference, as the lock took none.
TEST_F(DriverLockTest, LibrarySurfacesKeepTheirReferences) {
    ASSERT_EQ(create(kS, 640, 480, 1), 1u);  // the device's depth surface
    gfx->clear();
    const GuestVa p = lock(kS, 0, kRead);
    EXPECT_EQ(p, objects.at(kDeviceDepth).level.at(0));
    ASSERT_EQ(gfx->named("GfxSurfaceLockRect").size(), 1u);
    EXPECT_EQ(gfx->named("GfxSurfaceLockRect")[0].args[3], 0xC0u);
    EXPECT_EQ(unlock(kS), 1u);
    ASSERT_EQ(create(kS, 32, 32, 1), 1u);  // one of its own
    gfx->clear();
    lock(kS, 0, kWrite);
    EXPECT_EQ(gfx->named("GfxSurfaceLockRect")[0].args[3], 0u);
    EXPECT_EQ(unlock(kS), 1u);
    EXPECT_TRUE(gfx->named("GfxResourceRelease").empty());
    EXPECT_EQ(objects.at(kDeviceDepth).references, 1);
    EXPECT_EQ(load32(ext(kS) + kExtBits), 0u);
}
