/*
 * Exercises the guest's stack of raster targets and its surface drawing calls against a driver
 * whose calls are recorded and whose answers a test can replace. A push or pop asks the driver to
 * select the new target, and the current target is the top of the stack, with a default record at
 * the bottom. The tests cover order, the limit of nine pushes, driver refusals, and the arguments
 * that drawing passes on.
 */
#include <gtest/gtest.h>

#include "tests/title/engine/surface_fixture.h"
#include "title/engine/core/surface/surface_names.h"

using namespace eng_surface;
using surface_test::DriverCall;

TEST_F(SurfaceTest, ClearWithoutATargetRecordsAnError) {
    // With nothing pushed, the getter answers the default record, yet a clear is refused before it
    // reaches the driver.
    EXPECT_EQ(call_guest(gva::EngSurfaceGetRasterTarget, {}), surface_part() + kDefaultRecord);
    EXPECT_EQ(call_guest(gva::EngSurfaceClearRasterTarget, {0xFF00FF}), 0u);
    EXPECT_EQ(pending_error(), (engine_test::EngError{1, 0x15}));
    EXPECT_TRUE(calls_to(kDrvClear).empty());
}

TEST_F(SurfaceTest, PushAndPopSelectTargetsInOrder) {
    const GuestVa a = create_surface(32, 32, 32, 2), b = create_surface(16, 16, 32, 2);
    EXPECT_EQ(call_guest(gva::EngSurfacePushRasterTarget, {a}), a);
    EXPECT_EQ(call_guest(gva::EngSurfacePushRasterTarget, {b}), b);
    EXPECT_EQ(call_guest(gva::EngSurfaceGetRasterTarget, {}), b);
    // Dropped so that the comparison below sees just the two selections made by the pops.
    driver_calls().clear();
    EXPECT_EQ(call_guest(gva::EngSurfacePopRasterTarget, {}), b);
    EXPECT_EQ(call_guest(gva::EngSurfaceGetRasterTarget, {}), a);
    EXPECT_EQ(call_guest(gva::EngSurfacePopRasterTarget, {}), a);
    const GuestVa record = surface_part() + kDefaultRecord;
    // Each pop returns the target it removes but selects the one beneath: a after b is removed,
    // then the default record.
    EXPECT_EQ(driver_calls(), (std::vector<DriverCall>{{kDrvSelectTarget, 0, a, 0}, {kDrvSelectTarget, 0, record, 0}}));
    EXPECT_EQ(call_guest(gva::EngSurfaceGetRasterTarget, {}), record);
}

TEST_F(SurfaceTest, RefusalsOfTheDriver) {
    const GuestVa a = create_surface(32, 32, 32, 2), b = create_surface(16, 16, 32, 2);
    ASSERT_EQ(call_guest(gva::EngSurfacePushRasterTarget, {a}), a);
    // A clear with a target answers 1 even when the driver fails.
    driver(kDrvClear) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngSurfaceClearRasterTarget, {0x123456}), 1u);
    EXPECT_EQ(calls_to(kDrvClear), (std::vector<DriverCall>{{kDrvClear, 0, 0, 0x123456}}));
    driver(kDrvSelectTarget) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    // A refused push leaves the stack alone; a refused pop still lowers it.
    EXPECT_EQ(call_guest(gva::EngSurfacePushRasterTarget, {b}), 0u);
    EXPECT_EQ(call_guest(gva::EngSurfaceGetRasterTarget, {}), a);
    EXPECT_EQ(call_guest(gva::EngSurfacePopRasterTarget, {}), 0u);
    // The index is back at 0 although the pop answered 0, so a caller can't take that answer to
    // mean that the stack is unchanged.
    EXPECT_EQ(load32(surface_part() + kStackIndex), 0u);
}

TEST_F(SurfaceTest, StackRefusesATenthPushAndAnEmptyPop) {
    const GuestVa s = create_surface(8, 8, 32, 2);
    EXPECT_EQ(call_guest(gva::EngSurfacePopRasterTarget, {}), 0u);
    EXPECT_EQ(load32(surface_part() + kStackIndex), 0u);
    // The offsets give nine distinct entries from a single surface.
    for (int i = 0; i < 9; ++i) ASSERT_EQ(call_guest(gva::EngSurfacePushRasterTarget, {s + 4 * static_cast<uint32_t>(i)}), s + 4 * static_cast<uint32_t>(i));
    // Saved to show that the refused tenth push doesn't write past the index.
    const uint32_t word_after_stack = load32(surface_part() + kStackIndex + 4);
    driver_calls().clear();
    EXPECT_EQ(call_guest(gva::EngSurfacePushRasterTarget, {s + 0x100}), 0u);
    EXPECT_TRUE(driver_calls().empty());
    EXPECT_EQ(load32(surface_part() + kStackIndex), 9u);
    EXPECT_EQ(load32(surface_part() + kStackIndex + 4), word_after_stack);
    for (int i = 0; i < 9; ++i) EXPECT_NE(call_guest(gva::EngSurfacePopRasterTarget, {}), 0u);
    EXPECT_EQ(call_guest(gva::EngSurfacePopRasterTarget, {}), 0u);
    EXPECT_EQ(load32(surface_part() + kStackIndex), 0u);
    // Filling and emptying the stack must leave the default record in the bottom entry.
    EXPECT_EQ(load32(surface_part() + kStack), surface_part() + kDefaultRecord);
}

TEST_F(SurfaceTest, DrawingHandsThePointOrRectangleToTheDriver) {
    const GuestVa s = create_surface(8, 8, 32, 4);
    uint32_t x = 0, y = 0;
    // The coordinates are read inside the handler, while the point passed by the guest is still in
    // place.
    driver(kDrvDraw) = [&](uint32_t, uint32_t point, uint32_t) {
        x = load32(point);
        y = load32(point + 4);
        return 0u;  // the answer does not matter
    };
    EXPECT_EQ(call_guest(gva::EngSurfaceRender, {s, 10, 20}), s);
    EXPECT_EQ(x, 10u);
    EXPECT_EQ(y, 20u);
    EXPECT_EQ(call_guest(gva::EngSurfaceRenderBlended, {s, 3, 4}), s);
    ASSERT_EQ(calls_to(kDrvDrawBlended).size(), 1u);
    EXPECT_EQ(calls_to(kDrvDrawBlended)[0].a, s);
    const GuestVa rect = engine_test::kScratch + 0x300;
    EXPECT_EQ(call_guest(gva::EngSurfaceRenderScaled, {s, rect}), s);
    EXPECT_EQ(calls_to(kDrvDrawScaled), (std::vector<DriverCall>{{kDrvDrawScaled, s, rect, 0}}));
    // Slot 13 usually resolves to nothing; the fill answers 1 regardless.
    store32(engine_test::kGlobals + 0x48 + 4 * kDrvFillRect, 0x1C3B2E);
    EXPECT_EQ(call_guest(gva::EngSurfaceFillRasterRect, {rect, 7}), 1u);
}
