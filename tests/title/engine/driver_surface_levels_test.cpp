// Palette locks, level counts and sizes, sub-surfaces and the highest set bit.
#include <gtest/gtest.h>

#include "tests/title/engine/driver_surface_fixture.h"
#include "title/engine/driver/driver_statics.h"
#include "title/engine/driver/driver_surface_names.h"

// Checks the smaller surface routines by calling them on records in guest memory and reading back
// the bytes they change. Palette tests follow a pointer from the library into the surface record
// and the caller's word, and see it cleared on unlock. Size and bit tests compare plain results
// for chosen inputs. The last test makes a texture with a full level chain and derives a
// sub-surface from it.
GUEST_EXTERN(EngDriverPaletteLock, 0x1AA5AC)
GUEST_EXTERN(EngDriverPaletteUnlock, 0x1AA698)
GUEST_EXTERN(EngDriverSurfaceMipCount, 0x1AAF5C)
GUEST_EXTERN(EngDriverTextureSetSurface, 0x1AB09F)

using namespace drvsurf_test;
using namespace eng_driver;
using engine_test::EngError;

namespace {
constexpr GuestVa kS = kSurf, kSub = kSurf + 0x100, kOut = 0x003FFFE0;
}  // namespace

class DriverLevelsTest : public DriverSurfaceTest {};

TEST_F(DriverLevelsTest, PaletteLockFlags) {
    ASSERT_EQ(create(kS, 16, 16, 0x4104), 1u);
    const uint32_t palette = load32(ext(kS) + kExtPalette);
    struct Case {
        uint32_t flags;
        uint8_t lock_flags;
        uint32_t lib_flags;
    };
    // The library gets 0x80 for reading alone; as soon as writing is asked for, with or without
    // reading, it gets 0.
    for (const Case& c : {Case{1, kLockPaletteWrite, 0}, Case{2, kLockPaletteRead, 0x80},
                          Case{3, kLockPaletteRead | kLockPaletteWrite, 0}}) {
        // A pixel lock bit is set beforehand to show that the palette lock adds its bits and keeps
        // those already there.
        store8(kS + kSurfLockFlags, kLockWrite);
        gfx->clear();
        EXPECT_EQ(call_guest(gva::EngDriverPaletteLock, {kOut, kS, c.flags}), 1u);
        EXPECT_EQ(load8(kS + kSurfLockFlags), kLockWrite | c.lock_flags) << c.flags;
        ASSERT_EQ(gfx->named("GfxPaletteLock").size(), 1u);
        // The library writes its pointer straight into the surface record, whose field address is
        // the second argument; the caller's word must then hold the same pointer.
        EXPECT_EQ(gfx->named("GfxPaletteLock")[0].args,
                  (std::vector<uint32_t>{palette, kS + kSurfPaletteEntries, c.lib_flags}));
        EXPECT_EQ(load32(kOut), objects.at(palette).level[0]);
        EXPECT_EQ(load32(kS + kSurfPaletteEntries), objects.at(palette).level[0]);
    }
    // 0x3E less the two palette bits, together 0x18, leaves 0x26.
    store8(kS + kSurfLockFlags, 0x3E);
    EXPECT_EQ(call_guest(gva::EngDriverPaletteUnlock, {0, kS, 0}), 1u);
    EXPECT_EQ(load8(kS + kSurfLockFlags), 0x26u);  // only the palette's bits go
    EXPECT_EQ(load32(kS + kSurfPaletteEntries), 0u);
    EXPECT_EQ(gfx->named("GfxPaletteUnlock").back().args[0], palette);
}

TEST_F(DriverLevelsTest, SurfacesWithoutPaletteAreRefused) {
    ASSERT_EQ(create(kS, 640, 480, 1), 1u);
    // Only the type byte changes between rounds. Types 6 and 7 lie beyond the six known ones and
    // are refused in the same way, with separate error codes for lock and unlock.
    for (uint8_t type : {1, 2, 3, 6, 7}) {
        store8(kS + kSurfType, type);
        EXPECT_EQ(call_guest(gva::EngDriverPaletteLock, {kOut, kS, 3}), 0u);
        EXPECT_EQ(take_error(), (EngError{0, 0x8000000E}));
        EXPECT_EQ(call_guest(gva::EngDriverPaletteUnlock, {0, kS, 0}), 0u);
        EXPECT_EQ(take_error(), (EngError{0, 0x80000011}));
        EXPECT_EQ(load8(kS + kSurfLockFlags), 0u);
    }
}

TEST_F(DriverLevelsTest, LevelSizes) {
    struct Case {
        int32_t w, h, depth;
        uint8_t native;
        uint32_t level, bytes;
    };
    // 256 x 64 at level 2 is 64 x 16 pixels of two bytes, 2048. Sides stop at 1, so 4 x 4 at level
    // 3 is one 4-byte pixel. Native formats 12 and 13 ignore the depth: 12 takes half a byte per
    // pixel but no less than 8 bytes, 13 one byte. Level 0x102 counts as 2.
    const Case cases[] = {
        {256, 64, 16, 0, 2, 2048},   {4, 4, 32, 0, 3, 4},        {256, 256, 32, 12, 0, 32768},
        {256, 256, 32, 13, 0, 65536}, {2, 2, 32, 12, 0, 8},      {256, 256, 8, 0, 0x102, 64 * 64},  // a byte
    };
    for (const Case& c : cases) {
        test_guest_clear(kS, 0x60);
        store32(kS + kSurfWidth, static_cast<uint32_t>(c.w));
        store32(kS + kSurfHeight, static_cast<uint32_t>(c.h));
        store32(kS + kSurfDepth, static_cast<uint32_t>(c.depth));
        store8(ext(kS) + kExtNative, c.native);
        EXPECT_EQ(call_guest(gva::EngDriverLevelSize, {kS, c.level}), c.bytes) << c.w << " x " << c.h;
    }
}

TEST_F(DriverLevelsTest, HighestBit) {
    const std::pair<uint32_t, int32_t> cases[] = {{0, -1}, {1, 0}, {640, 9}, {0x80000, 19}, {0x7FFFFFFF, 30}};
    // Zero has no set bit and gives -1, hence the signed cast. 640 is 512 + 128, so its highest
    // bit is 9.
    for (auto [v, want] : cases) EXPECT_EQ(static_cast<int32_t>(call_guest(gva::EngHighestBit, {v})), want) << v;
}

TEST_F(DriverLevelsTest, SubSurfaceLevelCountAndTexture) {
    ASSERT_EQ(create(kS, 64, 64, 0x8604), 1u);
    // Written before the sub-surface is made, because the driver copies the parent's pitch at that
    // moment and the sub-surface's own width of 8 plays no part.
    store32(kS + kSurfPitch, 256);
    make_sub(kSub, kS, 4, 4, 8, 8);
    EXPECT_EQ(load32(kSub + kSurfPitch), 256u);
    EXPECT_EQ(load32(kSub + kSurfDepth), 32u);
    EXPECT_EQ(load8(kSub + kSurfType), 4u);
    EXPECT_EQ(load8(kSub + kSurfFormat), 0x86u);
    EXPECT_EQ(load8(kSub + kSurfAttributes), kAttrNoObject);  // left as the engine set it

    EXPECT_EQ(call_guest(gva::EngDriverSurfaceMipCount, {kOut, kS, 0}), 1u);
    // Sides 64, 32, 16, 8, 4, 2 and 1 make seven levels.
    EXPECT_EQ(load32(kOut), 7u);

    constexpr GuestVa texture = kSurf + 0x200;
    EXPECT_EQ(call_guest(gva::EngDriverTextureSetSurface, {texture, kS, 0}), 1u);
    EXPECT_EQ(load32(texture), kS);
    // Only the low byte is kept: 0x105 is stored as 5.
    EXPECT_EQ(call_guest(gva::EngDriverSurfaceSetLevelByte, {kS, 0x105}), 1u);
    EXPECT_EQ(load8(ext(kS) + kExtLevels), 5u);
}
