// The immediate 2D entries of the device record.
#include <gtest/gtest.h>

#include "tests/title/engine/driver_fixture.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/driver_statics.h"

// Checks the library calls behind the driver's four immediate 2D draws: line, triangle, primitive
// and indexed primitive. A draw first sets fixed stage and render states, which depend on whether
// a surface is bound, then selects vertex format 0x144 and pixel shader 0, and then draws from
// guest memory. Shader values that are already current are not sent again, so the expected lines
// depend on what earlier calls in the same test selected.
GUEST_EXTERN(EngDriverInitRenderStates, 0x1AB120)
GUEST_EXTERN(EngDriverDraw2DLine, 0x1C1E50)
GUEST_EXTERN(EngDriverDraw2DTriangle, 0x1C2319)
GUEST_EXTERN(EngDriverDraw2DPrimitive, 0x1C2358)
GUEST_EXTERN(EngDriverDraw2DIndexedPrimitive, 0x1C2381)

using namespace eng_driver;
using Lines = std::vector<std::string>;

namespace {
constexpr GuestVa kVertices = engine_test::kScratch, kIndices = kVertices + 0x400, kSurf = kVertices + 0x800;
const Lines kUntextured{"EngApplyLibTextureStageState2D(0x0, 0xC, 0x2)", "EngApplyLibTextureStageState2D(0x0, 0xE, 0x0)",
                        "EngApplyLibTextureStageState2D(0x0, 0x10, 0x2)", "EngApplyLibTextureStageState2D(0x0, 0x12, 0x0)",
                        "EngApplyLibRenderState2D(0x5D, 0x0)"};
}  // namespace

class DriverDraw2DTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        call_guest(gva::EngDriverInitRenderStates, {});
        // Drops the calls made by the state initialisation, so the logs compared below begin with
        // the draw.
        gfx->clear();
    }
    // The draw's index array as the library saw it.
    std::vector<uint16_t> indices;
    // Line and triangle pass their indices as plain arguments and the array is built by the
    // driver, so it is copied while the library call is in progress.
    void capture_indices(unsigned count) {
        gfx->answer("GfxDrawIndexedVertices", [this, count](const GfxCall& c) {
            for (unsigned i = 0; i < count; ++i) indices.push_back(load16(c.args[2] + 2 * i));
            return 0u;
        });
    }
};

TEST_F(DriverDraw2DTest, LineAndTriangleDrawLowIndexHalves) {
    capture_indices(2);
    // The index 0xABCD0003 is cut to its low 16 bits, 3; the 10 appears nowhere in the draw.
    EXPECT_EQ(call_guest(gva::EngDriverDraw2DLine, {kVertices, 10, 0xABCD0003, 7}), 1u);
    Lines want = kUntextured;
    want.push_back("GfxSetVertexShader(0x144)");
    want.push_back("GfxDrawIndexedVertices(0x2, 0x2, 0x2FFFE4, 0x400000, 0x1C)");
    EXPECT_EQ(gfx->lines(), want);
    EXPECT_EQ(indices, (std::vector<uint16_t>{3, 7}));

    indices.clear();
    gfx->clear();
    capture_indices(3);
    // 0x10002 becomes 2, while 0xFFFF already fits and stays whole.
    EXPECT_EQ(call_guest(gva::EngDriverDraw2DTriangle, {kVertices, 0, 1, 0x10002, 0xFFFF}), 1u);
    EXPECT_EQ(gfx->named("GfxDrawIndexedVertices").at(0).args[0], 5u);
    EXPECT_EQ(gfx->named("GfxDrawIndexedVertices").at(0).args[1], 3u);
    EXPECT_EQ(indices, (std::vector<uint16_t>{1, 2, 0xFFFF}));
    EXPECT_TRUE(gfx->named("GfxSetVertexShader").empty());  // already 0x144
}

TEST_F(DriverDraw2DTest, TexturedStagesWithABoundSurface) {
    make_surface(kSurf, 0xA000);
    call_guest(gva::EngDriverSetSurface, {kSurf});
    // Other shaders are made current first, so the switch to 0x144 and 0 has to reach the library
    // and show in the log.
    call_guest(gva::EngDriverSetVertexShader, {0x152});
    call_guest(gva::EngDriverSetPixelShader, {0x9000});
    gfx->clear();
    // Primitive 3 becomes 0x53 through the fixture's table, which holds 0x50 + index.
    call_guest(gva::EngDriverDraw2DPrimitive, {3, kVertices, 12});
    EXPECT_EQ(gfx->lines(),
              (Lines{"EngApplyLibTextureStageState2D(0x0, 0xC, 0x4)", "EngApplyLibTextureStageState2D(0x0, 0xE, 0x0)",
                     "EngApplyLibTextureStageState2D(0x0, 0xF, 0x2)", "EngApplyLibTextureStageState2D(0x0, 0x10, 0x4)",
                     "EngApplyLibTextureStageState2D(0x0, 0x12, 0x0)", "EngApplyLibTextureStageState2D(0x0, 0x13, 0x2)",
                     "EngApplyLibRenderState2D(0x5D, 0x0)", "GfxSetVertexShader(0x144)", "GfxSetPixelShader(0x0)",
                     "GfxDrawVertices(0x53, 0xC, 0x400000, 0x1C)"}));
}

TEST_F(DriverDraw2DTest, IndexedPrimitiveTakesTheTitleTable) {
    // Replaces the fixture's 0x54, which shows that the driver reads the table in guest memory at
    // the draw.
    store32(kPrimitiveTable + 4 * 4, 0x66);
    call_guest(gva::EngDriverDraw2DIndexedPrimitive, {4, kVertices, 99, kIndices, 9});
    EXPECT_EQ(gfx->lines().back(), "GfxDrawIndexedVertices(0x66, 0x9, 0x400400, 0x400000, 0x1C)");
}

// With both setters faked, the requests are seen before unchanged values are filtered out, so four
// draws give four entries in each list.
TEST_F(DriverDraw2DTest, EveryEntrySelectsTheFormatAndTheFixedStages) {
    std::vector<uint32_t> formats, shaders;
    ScopedFake vs(gva::EngDriverSetVertexShader, [&] { formats.push_back(stack_arg32(0)); ret(); });
    ScopedFake ps(gva::EngDriverSetPixelShader, [&] { shaders.push_back(stack_arg32(0)); ret(); });
    call_guest(gva::EngDriverDraw2DLine, {kVertices, 0, 0, 1});
    call_guest(gva::EngDriverDraw2DTriangle, {kVertices, 0, 0, 1, 2});
    call_guest(gva::EngDriverDraw2DPrimitive, {0, kVertices, 3});
    call_guest(gva::EngDriverDraw2DIndexedPrimitive, {0, kVertices, 3, kIndices, 3});
    EXPECT_EQ(formats, std::vector<uint32_t>(4, 0x144));
    EXPECT_EQ(shaders, std::vector<uint32_t>(4, 0));
}
