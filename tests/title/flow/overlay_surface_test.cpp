// The overlay block: choosing the surface, the spot count, the random spots under one lock
// and the unlock, over recording fakes of the engine and the spot painter.
#include <array>

#include "tests/title/flow/flow_fixture.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kSurfaceA = kScratch, kSurfaceB = kScratch + 0x100, kLocked = kScratch + 0x1000;
// Consecutive words of the guest's overlay block; the swizzle record after them is nine words
// long.
constexpr GuestVa kBlockSurface = 0x339B30, kBlockWidth = 0x339B34, kBlockHeight = 0x339B38, kBlockTexels = 0x339B3C,
                  kBlockSpots = 0x339B40, kBlockSwizzle = 0x339B44;

class OverlaySurfaceTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // Clears all 14 words, five fields and the nine-word record, so each test starts with no
        // surface and a count of 0.
        for (GuestVa a = kBlockSurface; a < kBlockSwizzle + 36; a += 4) store32(a, 0);
        store32(kSurfaceA + 12, 8);
        store32(kSurfaceA + 16, 4);
        store32(kSurfaceB + 12, 16);
        store32(kSurfaceB + 16, 32);
    }
    uint32_t set(GuestVa s) { return call_guest(gva::SetOverlaySurface, {s}); }
};

// The count is the witness here: it is set to a nonzero value before each call, so a reset and a
// kept count can be told apart.
TEST_F(OverlaySurfaceTest, SetReturnsThePreviousAndResetsSpotsOnlyOnAChange) {
    EXPECT_EQ(set(kSurfaceA), 0u);
    EXPECT_EQ(load32(kBlockWidth), 8u);
    EXPECT_EQ(load32(kBlockHeight), 4u);
    // A width of 8 needs three bits and a height of 4 needs two. They alternate from bit 0,
    // starting with u, so u takes bits 0, 2 and 4 and v takes bits 1 and 3.
    EXPECT_EQ(load32(kBlockSwizzle + 12), 0b10101u) << "u mask for 8 x 4";
    EXPECT_EQ(load32(kBlockSwizzle + 16), 0b01010u) << "v mask for 8 x 4";
    call_guest_v(gva::SetSpotCount, {10});
    EXPECT_EQ(set(kSurfaceA), kSurfaceA);
    EXPECT_EQ(load32(kBlockSpots), 10u) << "the same surface keeps its count";
    EXPECT_EQ(set(kSurfaceB), kSurfaceA);
    EXPECT_EQ(load32(kBlockSpots), 0u);
    EXPECT_EQ(load32(kBlockWidth), 16u);
    call_guest_v(gva::SetSpotCount, {3});
    // Passing 0 still returns the old surface and resets the count, but the block keeps 16 x 32. A
    // nonzero size therefore does not mean that a surface is set.
    EXPECT_EQ(set(0), kSurfaceB);
    EXPECT_EQ(load32(kBlockSpots), 0u);
    EXPECT_EQ(load32(kBlockWidth), 16u) << "no surface leaves the size";
    EXPECT_EQ(load32(kBlockHeight), 32u);
    call_guest_v(gva::SetSpotCount, {5});
    call_guest_v(gva::ResetSpotCount, {});
    EXPECT_EQ(load32(kBlockSpots), 0u);
}

TEST_F(OverlaySurfaceTest, ClearLeavesSizePointerAndRecord) {
    set(kSurfaceA);
    store32(kBlockTexels, kLocked);
    call_guest_v(gva::SetSpotCount, {4});
    uint32_t record[9];
    // A snapshot taken before the clear, so the check below needs no knowledge of what the nine
    // words hold.
    for (unsigned i = 0; i < 9; ++i) record[i] = load32(kBlockSwizzle + 4 * i);
    call_guest_v(gva::ClearOverlaySurface, {});
    EXPECT_EQ(load32(kBlockSurface), 0u);
    EXPECT_EQ(load32(kBlockSpots), 0u);
    EXPECT_EQ(load32(kBlockWidth), 8u);
    EXPECT_EQ(load32(kBlockHeight), 4u);
    EXPECT_EQ(load32(kBlockTexels), kLocked);
    for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(load32(kBlockSwizzle + 4 * i), record[i]);
}

// One lock (level 0, flags 8); 2n random draws, x before y, each spot painted with the faint
// white at the drawn position in mode 17; none for a count of 0 or below.
TEST_F(OverlaySurfaceTest, RandomSpotsLockOnceAndDrawTwoValuesPerSpot) {
    // The positions expected below are the draws divided by this value.
    storef32(0x231248, 1000.0f);
    for (int32_t count : {3, 0, -2}) {
        SCOPED_TRACE(count);
        set(0);
        set(kSurfaceA);
        // Must follow the change of surface, which resets the count. The -2 arrives as 0xFFFFFFFE,
        // so the guest has to compare it as signed.
        call_guest_v(gva::SetSpotCount, {static_cast<uint32_t>(count)});
        // Zeroed so that the pointer found after the call can only have come from the lock's
        // result.
        store32(kBlockTexels, 0);
        CallLog log;
        log.fake(gva::EngSurfaceLock, kLocked);
        uint32_t next = 100;
        // Returns 350, 600, 850, 1100 and so on, ignoring the requested limit. Every draw is
        // distinct, so a swapped x and y or a skipped draw changes the positions.
        log.fake(gva::RandomBelow, [&](const CallLog::Call&) { return next += 250; });
        std::vector<std::array<double, 6>> spots;
        log.fake(gva::OverlayDrawSpot, [&](const CallLog::Call& c) {
            // The arguments are guest addresses, so the floats are copied during the call, before
            // the caller can reuse that memory for the next spot.
            spots.push_back({loadf32(c.arg[0]), loadf32(c.arg[0] + 4), loadf32(c.arg[2]), loadf32(c.arg[2] + 4),
                             loadf32(c.arg[2] + 8), loadf32(c.arg[2] + 12)});
            return 0u;
        });
        call_guest_v(gva::DrawRandomSpots, {});
        ASSERT_EQ(log.count(gva::EngSurfaceLock), 1u);
        const auto lock = log.calls_of(gva::EngSurfaceLock)[0];
        EXPECT_EQ(lock.arg[0], kSurfaceA);
        EXPECT_EQ(lock.arg[1], 0u);
        EXPECT_EQ(lock.arg[2], 8u);
        EXPECT_EQ(load32(kBlockTexels), kLocked);
        const unsigned n = count > 0 ? count : 0;
        EXPECT_EQ(log.count(gva::RandomBelow), 2 * n);
        for (const auto& c : log.calls_of(gva::RandomBelow)) EXPECT_EQ(c.arg[0], 1000u);
        ASSERT_EQ(spots.size(), n);
        for (unsigned i = 0; i < n; ++i) {
            // Two draws per spot move x on by 500: spot 0 gets 0.35 and 0.6, spot 1 gets 0.85 and
            // 1.1. The floats widen to double exactly, so exact equality holds.
            EXPECT_EQ(spots[i][0], static_cast<float>(350.0 + 500 * i) / 1000.0f) << "x drawn first";
            EXPECT_EQ(spots[i][1], static_cast<float>(600.0 + 500 * i) / 1000.0f);
            EXPECT_EQ(spots[i][2], 1.0f);
            EXPECT_EQ(spots[i][5], 0.37f);
            EXPECT_EQ(log.calls_of(gva::OverlayDrawSpot)[i].arg[3], 17u);
        }
        // Drawing does not release the surface; UnlockOverlaySurface is a separate call.
        EXPECT_EQ(log.count(gva::EngSurfaceUnlock), 0u) << "left locked";
    }
}

TEST_F(OverlaySurfaceTest, NoSurfaceNoLockNoUnlock) {
    CallLog log;
    log.fake(gva::EngSurfaceLock, kLocked);
    log.fake(gva::EngSurfaceUnlock);
    log.fake(gva::RandomBelow);
    // A nonzero count, so the missing draws are due to the missing surface and not to an empty
    // loop.
    call_guest_v(gva::SetSpotCount, {4});
    call_guest_v(gva::DrawRandomSpots, {});
    call_guest_v(gva::UnlockOverlaySurface, {});
    EXPECT_TRUE(log.calls().empty());
    set(kSurfaceB);
    store32(kBlockTexels, kLocked);
    call_guest_v(gva::UnlockOverlaySurface, {});
    ASSERT_EQ(log.count(gva::EngSurfaceUnlock), 1u);
    EXPECT_EQ(log.calls()[0].arg[0], kSurfaceB);
    // The pointer stays nonzero after the unlock, so it cannot be used to tell whether the surface
    // is locked.
    EXPECT_EQ(load32(kBlockTexels), kLocked) << "the unlock keeps the texel pointer";
}
}  // namespace
