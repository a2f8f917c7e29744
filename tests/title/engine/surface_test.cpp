/*
 * Drives the surface module through its guest entry points and checks three things: the value
 * returned, the fields left in the surface record, and the calls that reached the fake driver.
 * Tests start from the default driver answers and swap in a refusing one partway through to see
 * how failure is reported. The failure value differs by routine: some give 0, the level count
 * gives 0xFFFFFFFF, and the unlocks return the surface regardless.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/surface_fixture.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"

using namespace eng_surface;
using surface_test::DriverCall;

namespace {
constexpr GuestVa kRect = engine_test::kScratch + 0x100;
// Lays out the rectangle as the sub-surface call reads it: x, y, width, height, four 32-bit words.
// There is a single rectangle at a fixed address, so each call replaces the last.
void put_rect(int32_t x, int32_t y, int32_t w, int32_t h) {
    store32(kRect + 0, static_cast<uint32_t>(x));
    store32(kRect + 4, static_cast<uint32_t>(y));
    store32(kRect + 8, static_cast<uint32_t>(w));
    store32(kRect + 12, static_cast<uint32_t>(h));
}
}  // namespace

TEST_F(SurfaceTest, OpenLeavesTheDefaultRecordOnAnEmptyStack) {
    const GuestVa record = surface_part() + kDefaultRecord;
    EXPECT_EQ(load32(surface_part() + kStackIndex), 0u);
    EXPECT_EQ(load32(surface_part() + kStack), record);
    EXPECT_EQ(load8(record + kAttributes), kNoStorage);
    EXPECT_EQ(load32(record + kWidth), 0u);
    EXPECT_NE(load32(surface_part() + kFreeList), 0u);
    EXPECT_EQ(load32(kOpenCount), 1u);
    // Undoes the open done by SetUp, which takes the open count from 1 back to 0.
    EXPECT_EQ(call_guest(gva::EngSurfaceModuleClose, {engine_test::kGlobals, surface_test::kSurfacePartOffset, 100}),
              engine_test::kGlobals);
    EXPECT_EQ(load32(surface_part() + kFreeList), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u);
}

TEST_F(SurfaceTest, EmptySurfaceIsItsOwnBaseAndBecomesAWindow) {
    const GuestVa parent = create_surface(640, 480, 32, 2);
    // Non-zero parent offsets show that the window's offset is a sum and not just the rectangle's
    // corner: 5 + 10 = 15 and 7 + 20 = 27.
    store16(parent + kOffsetX, 5);
    store16(parent + kOffsetY, 7);
    // The zero size makes the fake driver mark the surface as having no storage, which is what
    // lets it become a window below.
    const GuestVa s = create_surface(0, 0, 0, 0);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(load32(s + kBase), s);
    EXPECT_EQ(load8(s + kAttributes), kNoStorage);
    EXPECT_EQ(load32(s + kPixels), 0u);
    put_rect(10, 20, 1, 1);
    EXPECT_EQ(call_guest(gva::EngSurfaceSubSurface, {s, parent, kRect}), s);
    EXPECT_EQ(load32(s + kWidth), 1u);
    EXPECT_EQ(load32(s + kHeight), 1u);
    EXPECT_EQ(load16(s + kOffsetX), 15u);
    EXPECT_EQ(load16(s + kOffsetY), 27u);
    EXPECT_EQ(load32(s + kBase), load32(parent + kBase));
    EXPECT_EQ(calls_to(kDrvSubSurface), (std::vector<DriverCall>{{kDrvSubSurface, s, parent, 0}}));

    const GuestVa out = engine_test::kScratch + 0x200;
    EXPECT_EQ(call_guest(gva::EngSurfaceGetOffset, {s, out, out + 2}), s);
    EXPECT_EQ(load16(out), 15u);
    EXPECT_EQ(load16(out + 2), 27u);
}

TEST_F(SurfaceTest, OnlyASurfaceWithoutStorageBecomesAWindow) {
    const GuestVa parent = create_surface(640, 480, 32, 2);
    put_rect(1, 2, 3, 4);
    // A surface with storage is turned down before the driver is asked, and its size and offset
    // stay as they were.
    const GuestVa stored = create_surface(64, 64, 32, 0);
    EXPECT_EQ(call_guest(gva::EngSurfaceSubSurface, {stored, parent, kRect}), 0u);
    EXPECT_EQ(load32(stored + kWidth), 64u);
    EXPECT_EQ(load16(stored + kOffsetX), 0u);
    EXPECT_TRUE(calls_to(kDrvSubSurface).empty());
    // Flag 0x80 lands in the attributes although the size is 64 x 64, so it is the attribute and
    // not an empty size that allows the window.
    const GuestVa flagged = create_surface(64, 64, 32, 0x80);
    EXPECT_EQ(call_guest(gva::EngSurfaceSubSurface, {flagged, parent, kRect}), flagged);
    EXPECT_EQ(load32(flagged + kBase), parent);
}

TEST_F(SurfaceTest, RefusedCreationGivesTheEntryBackWithoutConstructors) {
    driver(kDrvCreate) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    // A constructor that would mark the surface: it must not run.
    unsigned constructed = 0;
    ScopedFake ctor(0x1C7100, [&] { ++constructed; answer_eax(stack_arg32(0)); ret(); });
    // The constructor is registered before the first creation, so the refused attempt would have
    // run it.
    ASSERT_NE(call_guest(gva::EngSurfaceRegisterExtension, {4, 0x77, 0x1C7100, 0, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(create_surface(8, 8, 32, 0), 0u);
    EXPECT_EQ(constructed, 0u);
    driver(kDrvCreate) = [](uint32_t, uint32_t, uint32_t) { return 1u; };
    const GuestVa again = create_surface(8, 8, 32, 0);
    EXPECT_NE(again, 0u);
    EXPECT_EQ(constructed, 1u);
    // The extension starts right after the 52-byte record that the fixture registered.
    EXPECT_EQ(call_guest(gva::EngSurfaceGetExtensionOffset, {0x77}), 52u);
    EXPECT_EQ(call_guest(gva::EngSurfaceDestroy, {again}), 1u);
    // Exactly one destroy is logged, so the refused creation never asked the driver to destroy
    // anything.
    EXPECT_EQ(calls_to(kDrvDestroy), (std::vector<DriverCall>{{kDrvDestroy, 0, again, 0}}));
}

TEST_F(SurfaceTest, LockPassesLevelAndFlagsAsOneWord) {
    const GuestVa s = create_surface(64, 64, 32, 0);
    // The word is the low byte of the level shifted up by 8, joined with the flags. Level 2 with
    // flags 1 gives 0x201, and level 0x102 gives the same because its upper bits are dropped.
    struct Case { uint32_t level, flags, word; } cases[] = {{2, 1, 0x201}, {0x102, 1, 0x201}, {0, 5, 0x005}};
    for (const Case& c : cases) {
        driver_calls().clear();
        EXPECT_EQ(call_guest(gva::EngSurfaceLock, {s, c.level, c.flags}), surface_test::kPixelStore + 0x1000 * (c.word >> 8));
        ASSERT_EQ(calls_to(kDrvLock).size(), 1u);
        EXPECT_EQ(calls_to(kDrvLock)[0].c, c.word);
        // Unlocking inside the loop restores the 64 x 64 size before the next lock parks it again.
        EXPECT_EQ(call_guest(gva::EngSurfaceUnlock, {s}), s);
    }
    // A refused lock gives a null pixel address, while a refused unlock still returns the surface.
    driver(kDrvLock) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceLock, {s, 0, 2}), 0u);
    driver(kDrvUnlock) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceUnlock, {s}), s);
}

TEST_F(SurfaceTest, PaletteUnlockClearsTheLockBitsWhateverTheDriverSays) {
    const GuestVa s = create_surface(16, 16, 8, 0);
    store32(s + kPalette, 0x123400);
    EXPECT_EQ(call_guest(gva::EngSurfaceLockPalette, {s, 2}), 0x123400u);
    // All five low bits are set so the result shows which ones go: 0x1F becomes 0x07, so 0x08 and
    // 0x10 are cleared and the lower three survive.
    store8(s + kState, 0x1F);
    driver(kDrvUnlockPalette) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceUnlockPalette, {s}), s);
    EXPECT_EQ(load8(s + kState), 0x07u);
    driver(kDrvLockPalette) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceLockPalette, {s, 2}), 0u);
}

TEST_F(SurfaceTest, MipLevelCount) {
    // With a format byte of 0 the answer is 1 without asking the driver. Flags 0x8004 below set
    // format bit 0x80, and then the driver's count is used.
    const GuestVa plain = create_surface(16, 16, 32, 0x0004);
    EXPECT_EQ(call_guest(gva::EngSurfaceGetMipLevelCount, {plain}), 1u);
    EXPECT_TRUE(calls_to(kDrvMipLevelCount).empty());
    const GuestVa levels = create_surface(16, 16, 32, 0x8004);
    mip_levels() = 5;
    EXPECT_EQ(call_guest(gva::EngSurfaceGetMipLevelCount, {levels}), 5u);
    // A refusal is told apart from a real count by answering -1 as an unsigned word.
    driver(kDrvMipLevelCount) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceGetMipLevelCount, {levels}), 0xFFFFFFFFu);
}

TEST_F(SurfaceTest, ShowAgesTheResourceCacheFirst) {
    const GuestVa s = create_surface(640, 480, 32, 2);
    // Both fakes append to this one list, so it records their relative order, which separate call
    // counts could not show.
    std::vector<std::string> order;
    ScopedFake next_frame(gva::EngResCacheNextFrame, [&] { order.push_back("cache"); ret(); });
    driver(kDrvShow) = [&](uint32_t, uint32_t, uint32_t) { order.push_back("show"); return 1u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceShow, {s, 0xABC, 1}), s);
    EXPECT_EQ(order, (std::vector<std::string>{"cache", "show"}));
    EXPECT_EQ(calls_to(kDrvShow), (std::vector<DriverCall>{{kDrvShow, s, 0xABC, 1}}));
    driver(kDrvShow) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceShow, {s, 0, 0}), 0u);
    // The count is 2 because the cache is aged even when the driver then refuses to show.
    EXPECT_EQ(next_frame.calls(), 2u);
}
