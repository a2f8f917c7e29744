// Texture binding: stage states from the texture's modes in their order, the surface with its
// palette and alpha states, and the four-stage limit; the file's state-dispatch copies reach
// the library's dispatch.
#include <gtest/gtest.h>

#include "tests/title/engine/render/render_fixture.h"

// Runs the guest's texture binding routines on a texture and surface built in scratch memory and
// compares the device calls they cause with an expected list. SetUp fills the mode tables with
// values that encode their own index, so a logged number tells which entry was looked up. A second
// fixture calls two copies each of the render-state and stage-state setters and reads the
// library's tables directly.
GUEST_EXTERN(EngSetDeviceStageStateDefaultDraw, 0x18D32F)

using namespace render_test;
using Lines = std::vector<std::string>;

namespace {
constexpr GuestVa kTexture = engine_test::kScratch + 0x2000, kSurface = engine_test::kScratch + 0x2200;
constexpr uint32_t kDriverOffset = 0x40;
constexpr GuestVa kDriverData = kSurface + kDriverOffset;
}  // namespace

class TextureBindingTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The driver's part of a surface is found by adding this stored offset, so it has to agree
        // with kDriverData.
        store32(eng_render::kDriverSurfaceOffset, kDriverOffset);
        for (uint32_t m = 0; m < 5; ++m) store32(eng_render::kAddressModes + 4 * m, 0x10 + m);
        // Filter rows are three words wide: filter 2 starts at word 6, giving 0x106, 0x107 and
        // 0x108, logged as 262 to 264.
        for (uint32_t w = 0; w < 3 * 4; ++w) store32(eng_render::kFilterModes + 4 * w, 0x100 + w);
        store32(kTexture, kSurface);
        store32(kTexture + eng_render::kTexFilter, 2);
        store32(kTexture + eng_render::kTexAddressU, 3);
        store32(kTexture + eng_render::kTexAddressV, 1);
        store32(kDriverData + eng_render::kDrvTexture, 0x7000);
        store32(kDriverData + eng_render::kDrvPalette, 0);
        store8(kDriverData + eng_render::kDrvAlphaFlag, 0);
    }
};

TEST_F(TextureBindingTest, BindsModesInOrderThenTheSurface) {
    store32(kDriverData + eng_render::kDrvPalette, 0x7100);
    store8(kDriverData + eng_render::kDrvAlphaFlag, 4);
    call_guest(gva::EngTextureBindStage, {kTexture, 2});
    // Address modes 3 and 1 look up 0x13 and 0x11, logged as 19 and 17; alpha flag 4 reaches
    // states 59 and 60 as 1.
    EXPECT_EQ(calls, (Lines{"ss(2, 0, 19)", "ss(2, 1, 17)", "ss(2, 4, 262)", "ss(2, 3, 263)", "ss(2, 5, 264)",
                            "tex(2, 28672)", "pal(2, 28928)", "rs(59, 1)", "rs(60, 1)"}));
}

TEST_F(TextureBindingTest, SurfaceWithoutPaletteOrAlphaFlag) {
    call_guest(gva::EngSetStageSurface, {kSurface, 0});
    EXPECT_EQ(calls, (Lines{"tex(0, 28672)", "rs(59, 0)", "rs(60, 0)"}));
}

TEST_F(TextureBindingTest, NoTextureClearsTheStage) {
    call_guest(gva::EngTextureBindStage, {0, 1});
    EXPECT_EQ(calls, (Lines{"tex(1, 0)", "rs(59, 0)", "rs(60, 0)"}));
}

TEST_F(TextureBindingTest, StageAboveThreeWritesNothing) {
    call_guest(gva::EngTextureBindStage, {kTexture, 4});
    // This stage would be negative in a signed compare, so the limit has to hold for the top bit
    // too.
    call_guest(gva::EngTextureBindStage, {0, 0x80000000u});
    EXPECT_TRUE(calls.empty());
}

// The real dispatch behind the copies: deferred states land in the library's tables with
// their dirty bits, whichever copy set them.
class DeviceStateCopiesTest : public EngineTest {};

TEST_F(DeviceStateCopiesTest, EveryCopyReachesTheLibraryDispatch) {
    using namespace eng_render;
    store32(0x230E34 + 4 * 90, 0x40000);
    for (GuestVa copy : {gva::EngSetDeviceRenderState, gva::EngSetDeviceRenderStateLights}) {
        store32(kGfxDirty, 0);
        store32(kGfxStateTable + 4 * 90, 0);
        // The copy's own address is the value written, so a result of the other copy could not
        // match.
        call_guest(copy, {90, copy});
        EXPECT_EQ(load32(kGfxStateTable + 4 * 90), copy);
        EXPECT_EQ(load32(kGfxDirty), 0x40000u);
    }
    for (GuestVa copy : {gva::EngSetDeviceStageState, gva::EngSetDeviceStageStateDefaultDraw}) {
        store32(kGfxDirty, 0);
        store32(kGfxStageTable + 128 * 3 + 4 * 2, 0);
        call_guest(copy, {3, 2, copy});
        // Stages are 128 bytes apart: stage 3, state 2 lies at 384 + 8 = 392, and the dirty bit
        // follows the stage number, 1 << 3 = 8.
        EXPECT_EQ(load32(kGfxStageTable + 128 * 3 + 4 * 2), copy);
        EXPECT_EQ(load32(kGfxDirty), 1u << 3);
    }
}
