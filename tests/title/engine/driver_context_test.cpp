// The context surface and its clear: through the library, or by filling memory through a lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/driver_surface_fixture.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/driver/driver_statics.h"
#include "title/engine/driver/driver_surface_names.h"

// Tests clearing the driver's context surface, whole or by rectangle. Surfaces made by create()
// must end in a viewport and a GfxClear on the recorder, while memory surfaces must be locked,
// filled and unlocked. For the second kind the fixture fakes the engine's lock and unlock, counts
// their use and points the surface at a pixel block filled beforehand with 0xEE, so both written
// and untouched bytes can be seen. A surface has to be made the context before clear() or fill()
// is called.
GUEST_EXTERN(EngDriverSetContextSurface, 0x1C3B8B)
GUEST_EXTERN(EngDriverClearContextSurface, 0x1C3B4C)
GUEST_EXTERN(EngDriverFillContextRect, 0x1C3B2E)

using namespace drvsurf_test;
using namespace eng_driver;
using engine_test::EngError;
using engine_test::kNoError;
using Lines = std::vector<std::string>;

namespace {
constexpr GuestVa kS = kSurf, kRect = 0x003FFFC0, kPixels = 0x04000000;
// Ten pixels at 32 bits take 40 bytes, which leaves 8 bytes of padding per row to check for
// overruns.
constexpr uint32_t kPitch = 48;  // wider than any row below
}  // namespace

class DriverContextTest : public DriverSurfaceTest {
protected:
    void SetUp() override {
        DriverSurfaceTest::SetUp();
        // EngSurfaceLock and EngSurfaceUnlock as the engine's: the lock hands out kPixels.
        lock_fake = std::make_unique<ScopedFake>(gva::EngSurfaceLock, [this] {
            EXPECT_EQ(stack_arg32(0), kS);
            // Level and flags share one word: level 0 with flags 9 is recorded as 9, and level 1
            // would give 0x109.
            locks.push_back(stack_arg32(1) << 8 | stack_arg32(2));
            answer_eax(0);
            // A refused lock answers 0 and leaves the surface record as it was.
            if (!fail_lock) {
                const GuestVa s = stack_arg32(0);
                store32(s + kSurfPixels, kPixels);
                store32(s + kSurfPitch, kPitch);
                // The write bit is what marks the surface as locked; the unlock fake clears the
                // whole flag byte again.
                store8(s + kSurfLockFlags, load8(s + kSurfLockFlags) | kLockWrite);
                answer_eax(kPixels);
            }
            ret();
        });
        unlock_fake = std::make_unique<ScopedFake>(gva::EngSurfaceUnlock, [this] {
            ++unlocks;
            store8(stack_arg32(0) + kSurfLockFlags, 0);
            answer_eax(stack_arg32(0));
            ret();
        });
    }
    void TearDown() override {
        // The fakes go before the base fixture is torn down, the reverse of the order in SetUp.
        lock_fake.reset();
        unlock_fake.reset();
        DriverSurfaceTest::TearDown();
    }
    // A memory surface (type 4 or 0) of the given size and depth, made the context.
    static void memory_surface(int32_t w, int32_t h, int32_t depth, uint8_t type = 4) {
        test_guest_clear(kS, 0x60);
        // A surface that is its own parent counts as whole; memory clears are refused when the
        // parent is another one.
        store32(kS + kSurfParent, kS);
        store32(kS + kSurfWidth, static_cast<uint32_t>(w));
        store32(kS + kSurfHeight, static_cast<uint32_t>(h));
        store32(kS + kSurfDepth, static_cast<uint32_t>(depth));
        store8(kS + kSurfType, type);
        call_guest(gva::EngDriverSetContextSurface, {0, kS, 0});
        // Eight rows of the marker, twice the height of the surfaces used here, so a fill running
        // past the last row hits known bytes.
        for (uint32_t i = 0; i < kPitch * 8; ++i) store8(kPixels + i, 0xEE);
    }
    static uint32_t clear(uint32_t value) { return call_guest(gva::EngDriverClearContextSurface, {0, 0, value}); }
    // The rectangle is laid out in guest memory as x, y, width, height, and passed by address.
    static uint32_t fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t value) {
        store32(kRect + 0, static_cast<uint32_t>(x));
        store32(kRect + 4, static_cast<uint32_t>(y));
        store32(kRect + 8, static_cast<uint32_t>(w));
        store32(kRect + 12, static_cast<uint32_t>(h));
        return call_guest(gva::EngDriverFillContextRect, {0, kRect, value});
    }

    std::unique_ptr<ScopedFake> lock_fake, unlock_fake;
    std::vector<uint32_t> locks;
    unsigned unlocks = 0;
    bool fail_lock = false;
};

TEST_F(DriverContextTest, LibrarySurfacesClearThroughTheirViewport) {
    ASSERT_EQ(create(kS, 320, 200, 2), 1u);
    store16(kS + kSurfX, 5);
    // Stored as 0xFFFA, which has to be read back as signed: 20 - 6 gives the viewport's 14, and
    // 10 + 5 its 15.
    store16(kS + kSurfY, static_cast<uint16_t>(-6));
    call_guest(gva::EngDriverSetContextSurface, {0, kS, 0});
    EXPECT_EQ(load32(kContextSurface), kS);
    std::vector<uint32_t> viewport;
    // The viewport record is read during the call, because the log holds just its address.
    // 0x3F800000 in the last field is 1.0f.
    gfx->answer("GfxSetViewport", [&](const GfxCall& c) {
        for (uint32_t i = 0; i < 6; ++i) viewport.push_back(load32(c.args[0] + 4 * i));
        return 0u;
    });
    gfx->clear();
    EXPECT_EQ(fill(10, 20, 30, 40, 0x11223344), 1u);
    EXPECT_EQ(viewport, (std::vector<uint32_t>{15, 14, 30, 40, 0, 0x3F800000}));
    EXPECT_EQ(gfx->lines().back(), "GfxClear(0x0, 0x0, 0xF0, 0x11223344, 0x3F800000, 0x0)");

    // The new surface takes the same address, so it is still the context without another set call.
    // Its viewport starts at 0, 0, so the offsets stored above did not survive creation.
    ASSERT_EQ(create(kS, 640, 480, 1), 1u);  // depth: the value is not used
    // The answer appends, so the six values of the first clear must go before the second is
    // compared.
    viewport.clear();
    EXPECT_EQ(clear(0x11223344), 1u);
    EXPECT_EQ(viewport, (std::vector<uint32_t>{0, 0, 640, 480, 0, 0x3F800000}));
    EXPECT_EQ(gfx->lines().back(), "GfxClear(0x0, 0x0, 0x1, 0x0, 0x3F800000, 0x0)");
    EXPECT_TRUE(locks.empty());
}

// Fills by depth: 16-bit values leave the bytes past each row alone, 0 clears the whole
// pitch x height, 8-bit fills the whole pitch x height with the low byte.
TEST_F(DriverContextTest, MemoryFillsByDepth) {
    struct Case {
        int32_t depth;
        uint32_t value;
        uint32_t row_bytes;  // bytes of each row that take the value
        uint32_t pixel;      // what a pixel reads afterwards, by its width
        uint8_t past_row;    // the bytes after row_bytes
    };
    // For example 0x12345 at 16 bits is cut to 0x2345 and covers 20 bytes a row, leaving the 0xEE
    // padding; value 0 at the same depth zeroes the padding too.
    const Case cases[] = {
        {16, 0x12345, 10 * 2, 0x2345, 0xEE},
        {32, 0x12345678, 10 * 4, 0x12345678, 0xEE},
        {16, 0, 10 * 2, 0, 0},
        {8, 0x1A5, kPitch, 0xA5, 0xA5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, " << c.value);
        memory_surface(10, 4, c.depth);
        locks.clear();
        unlocks = 0;
        EXPECT_EQ(clear(c.value), 1u);
        EXPECT_EQ(locks, (std::vector<uint32_t>{9}));  // level 0, write and raw
        EXPECT_EQ(unlocks, 1u);
        const uint32_t e = c.depth / 8;
        for (uint32_t y = 0; y < 4; ++y) {
            const GuestVa row = kPixels + y * kPitch;
            // Reads the last pixel of the row, x = 9, at byte 9, 18 or 36 by pixel size, so a row
            // filled too short fails.
            const uint32_t got = e == 1 ? load8(row + 9) : e == 2 ? load16(row + 18) : load32(row + 36);
            EXPECT_EQ(got, c.pixel) << "row " << y;
            // An 8-bit fill covers the full pitch, so the row has no byte beyond it to check.
            if (c.row_bytes < kPitch) {
                EXPECT_EQ(load8(row + c.row_bytes), c.past_row) << "row " << y;
            }
        }
        EXPECT_EQ(load8(kPixels + 4 * kPitch), 0xEE);  // below the last row
    }
    EXPECT_EQ(pending_error(), kNoError);
}

// A write lock already held is used as it is: no second lock is taken, and the holder's lock is
// not released. The value is checked in the last pixel of the last row.
TEST_F(DriverContextTest, ASurfaceLockedForWritingStaysLocked) {
    memory_surface(10, 4, 32);
    store32(kS + kSurfPixels, kPixels);
    store32(kS + kSurfPitch, kPitch);
    store8(kS + kSurfLockFlags, kLockWrite);
    EXPECT_EQ(clear(7), 1u);
    EXPECT_TRUE(locks.empty());
    EXPECT_EQ(unlocks, 0u);
    EXPECT_EQ(load32(kPixels + 3 * kPitch + 36), 7u);
}

TEST_F(DriverContextTest, MemoryClearsAreWholeSurfacesOnly) {
    memory_surface(10, 4, 32);
    // One row short of the height, then shifted by one column: both are refused with the same
    // error.
    EXPECT_EQ(fill(0, 0, 10, 3, 7), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 2}));
    EXPECT_EQ(fill(1, 0, 10, 4, 7), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 2}));
    EXPECT_EQ(fill(0, 0, 10, 4, 7), 1u);  // the whole surface through driver function 13
    store32(kS + kSurfParent, kSurf + 0x100);
    EXPECT_EQ(clear(7), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 2}));
    // The one lock belongs to the accepted fill, so the three refusals came before any locking.
    EXPECT_EQ(locks.size(), 1u);
}

// An unsupported depth is noticed after the lock is taken, so the unlock must still happen; the
// call returns 1 although an error is recorded and no pixel changes.
TEST_F(DriverContextTest, DepthsWithoutFillAreRecordedAndUnlocked) {
    memory_surface(10, 4, 24);
    EXPECT_EQ(clear(7), 1u);
    EXPECT_EQ(take_error(), (EngError{0, 0x8000000C}));
    EXPECT_EQ(unlocks, 1u);
    EXPECT_EQ(load32(kPixels), 0xEEEEEEEEu);
}

// With no lock obtained there is nothing to give back, so the unlock count must stay 0.
TEST_F(DriverContextTest, AFailedLockFillsNothing) {
    memory_surface(10, 4, 32);
    fail_lock = true;
    EXPECT_EQ(clear(7), 0u);
    EXPECT_EQ(unlocks, 0u);
    EXPECT_EQ(load32(kPixels), 0xEEEEEEEEu);
}

// The type is rejected before any lock, unlike an unsupported depth, and the call returns 0.
TEST_F(DriverContextTest, TypesWithoutClearAreRefused) {
    for (uint8_t type : {3, 6}) {
        memory_surface(10, 4, 32, type);
        EXPECT_EQ(clear(7), 0u);
        EXPECT_EQ(take_error(), (EngError{0, 0x8000000D}));
    }
    EXPECT_TRUE(locks.empty());
}
