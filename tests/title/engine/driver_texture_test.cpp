// Texture-stage binding and the vertex format and pixel shader setters.
#include <gtest/gtest.h>

#include "tests/title/engine/driver_fixture.h"
#include "title/console/gfx/gfx_state.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/driver_statics.h"

// Checks which library calls the driver makes when it binds textures and surfaces or sets vertex
// and pixel shaders, and which calls it saves. Stage 0 has a cache in the driver's statics, so a
// setting it already holds costs no call, while other stages are sent in full. The binding also
// switches the alpha render states to match the surface. SetUp initialises the render states so
// that the cache starts from known values, then empties the log, so each test sees its own calls
// alone.
GUEST_EXTERN(EngDriverInitRenderStates, 0x1AB120)

using namespace eng_driver;
using namespace driver_test;
using Lines = std::vector<std::string>;

namespace {
constexpr GuestVa kSurf = engine_test::kScratch, kAlphaSurf = kSurf + 0x100, kMipSurf = kSurf + 0x200;
constexpr GuestVa kTex = kSurf + 0x400;
}  // namespace

class DriverTextureTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // Has to run before the tests bind anything: it gives stage 0 the cached values, such as
        // address mode 1, that later expectations count on.
        call_guest(gva::EngDriverInitRenderStates, {});
        make_surface(kSurf, 0xA000);
        // After the surface's own address come the library texture, the palette, the alpha flag
        // and the number of levels.
        make_surface(kAlphaSurf, 0xB000, 0xB100, 1);
        make_surface(kMipSurf, 0xC000, 0, 0, 3);
        gfx->clear();
    }
};

TEST_F(DriverTextureTest, SameTextureTwiceCostsOneSetOfCalls) {
    // Filter 6 and addresses 2 and 3. The expected values are 0xA0 plus the address mode, and row
    // 6 of the filter table: 0x60, 0x61 and 0x62.
    make_texture(kTex, kSurf, 6, 2, 3);
    call_guest(gva::EngDriverSetTexture, {kTex});
    const Lines first = gfx->lines();
    EXPECT_EQ(first, (Lines{"EngApplyLibTextureStageState(0x0, 0x0, 0xA2)", "EngApplyLibTextureStageState(0x0, 0x1, 0xA3)",
                            "EngApplyLibTextureStageState(0x0, 0x4, 0x60)", "EngApplyLibTextureStageState(0x0, 0x3, 0x61)",
                            "EngApplyLibTextureStageState(0x0, 0x5, 0x62)", "GfxSetTexture(0x0, 0xA000)"}));
    call_guest(gva::EngDriverSetTexture, {kTex});
    // The log has not grown, so the second bind found the texture, filter and addresses all in the
    // cache.
    EXPECT_EQ(gfx->lines(), first);
    EXPECT_EQ(load32(kStageSurface), kSurf);
}

TEST_F(DriverTextureTest, FilterRowTakesTheLevelBit) {
    // More than one level adds 8 to the filter: 6 + 8 = 14, which is row 0xE0. Both addresses are
    // 1, as cached, so no address call appears.
    make_texture(kTex, kMipSurf, 6, 1, 1);
    call_guest(gva::EngDriverSetTexture, {kTex});
    EXPECT_EQ(gfx->lines(), (Lines{"EngApplyLibTextureStageState(0x0, 0x4, 0xE0)", "EngApplyLibTextureStageState(0x0, 0x3, 0xE1)",
                                   "EngApplyLibTextureStageState(0x0, 0x5, 0xE2)", "EngApplyLibTextureStageState(0x0, 0x8, 0x3)",
                                   "GfxSetTexture(0x0, 0xC000)"}));
    EXPECT_EQ(load32(kStageFilter), 14u);
    EXPECT_EQ(load8(kStageLevels), 3u);
}

TEST_F(DriverTextureTest, OtherStagesAreAlwaysSetInFull) {
    make_texture(kTex, kAlphaSurf, 2, 1, 1);
    // Address mode 1 is sent here although stage 0 would skip it. The palette follows the texture,
    // and the alpha states come last.
    const Lines full{"EngApplyLibTextureStageState(0x1, 0x0, 0xA1)", "EngApplyLibTextureStageState(0x1, 0x1, 0xA1)",
                     "EngApplyLibTextureStageState(0x1, 0x4, 0x20)", "EngApplyLibTextureStageState(0x1, 0x3, 0x21)",
                     "EngApplyLibTextureStageState(0x1, 0x5, 0x22)", "EngApplyLibTextureStageState(0x1, 0x8, 0x1)",
                     "GfxSetTexture(0x1, 0xB000)",  "GfxSetPalette(0x1, 0xB100)",
                     "EngApplyLibRenderState(0x3B, 0x1)", "EngApplyLibRenderState(0x3C, 0x1)"};
    call_guest(gva::EngDriverSetStageTexture, {kTex, 1});
    call_guest(gva::EngDriverSetStageTexture, {kTex, 1});
    Lines twice = full;
    // The same texture bound again repeats all ten calls, since nothing is remembered for stage 1.
    twice.insert(twice.end(), full.begin(), full.end());
    EXPECT_EQ(gfx->lines(), twice);
    // Binding on stage 1 must not touch stage 0's record of its surface.
    EXPECT_EQ(load32(kStageSurface), 0u);
}

TEST_F(DriverTextureTest, AlphaStatesFollowTheBoundSurface) {
    call_guest(gva::EngDriverSetSurface, {kAlphaSurf});
    EXPECT_EQ(load32(kTextureAlpha), 1u);
    call_guest(gva::EngDriverSetSurface, {kSurf});  // no alpha: switched off again
    EXPECT_EQ(load32(kTextureAlpha), 0u);
    call_guest(gva::EngDriverSetSurface, {kAlphaSurf});
    gfx->clear();
    call_guest(gva::EngDriverSetSurface, {0});
    // A null surface unbinds the texture first, then switches off the two alpha states that the
    // surface had turned on.
    EXPECT_EQ(gfx->lines(), (Lines{"GfxSetTexture(0x0, 0x0)", "EngApplyLibRenderState(0x3B, 0x0)",
                                   "EngApplyLibRenderState(0x3C, 0x0)"}));
    EXPECT_EQ(load32(kTextureAlpha), 0u);

    // With vertex alpha on, the unbind leaves the alpha states alone.
    call_guest(gva::EngDriverSetSurface, {kAlphaSurf});
    // Written straight to the static after the bind, so that only the unbind sees it. Vertex alpha
    // still needs the two states.
    store32(kVertexAlpha, 1);
    gfx->clear();
    call_guest(gva::EngDriverSetSurface, {0});
    EXPECT_EQ(gfx->lines(), (Lines{"GfxSetTexture(0x0, 0x0)"}));
}

TEST_F(DriverTextureTest, UnbindOnlyTheBoundSurface) {
    call_guest(gva::EngDriverSetSurface, {kSurf});
    gfx->clear();
    // A surface other than the one held in kStageSurface is ignored, so one that is no longer in
    // use cannot knock out the current binding.
    call_guest(gva::EngDriverUnbindSurface, {kMipSurf});
    EXPECT_TRUE(gfx->log().empty());
    call_guest(gva::EngDriverUnbindSurface, {kSurf});
    EXPECT_EQ(gfx->lines(), (Lines{"GfxSetTexture(0x0, 0x0)"}));
    EXPECT_EQ(load32(kStageSurface), 0u);
}

TEST_F(DriverTextureTest, AddressAndFilterSetters) {
    // Makes the cached v differ from the requested 1, so the address call yields one library call,
    // for v, and none for u.
    store32(kStageAddressV, 3);
    call_guest(gva::EngDriverSetTextureAddress, {1, 0});  // u already 1
    call_guest(gva::EngDriverSetTextureFilter, {2, 0});   // cached
    // The second argument is the stage: filter 4 on stage 2 sends row 0x40 in full.
    call_guest(gva::EngDriverSetTextureFilter, {4, 2});
    EXPECT_EQ(gfx->lines(), (Lines{"EngApplyLibTextureStageState(0x0, 0x1, 0xA1)", "EngApplyLibTextureStageState(0x2, 0x4, 0x40)",
                                   "EngApplyLibTextureStageState(0x2, 0x3, 0x41)", "EngApplyLibTextureStageState(0x2, 0x5, 0x42)"}));
}

TEST_F(DriverTextureTest, VertexShaderSetterMarksTheLeaveOfPreTransformedVertices) {
    // Bit 0x4 of a format code is Direct3D's pre-transformed position. 0x144 to 0x152 drops it and
    // marks 0x400. 0x152 to 0x144 gains it and 0x144 to 0x104 keeps it, so neither marks anything.
    struct Case {
        uint32_t from, to, dirty;
    } cases[] = {{0x144, 0x152, 0x400}, {0x152, 0x144, 0}, {0x144, 0x104, 0}, {0x144, 0x10000, 0x400}, {0x144, 0x20, 0x400}};
    for (const Case& c : cases) {
        call_guest(gva::EngDriverSetVertexShader, {c.from});
        // The bit already set shows that the setter ORs its mark in and does not overwrite the
        // flags.
        store32(guest::gfx::kGfxDirtyFlags, 0x1);
        gfx->clear();
        call_guest(gva::EngDriverSetVertexShader, {c.to});
        EXPECT_EQ(load32(guest::gfx::kGfxDirtyFlags), 0x1 | c.dirty) << std::hex << c.from << " " << c.to;
        EXPECT_EQ(gfx->named("GfxSetVertexShader").size(), 1u);
        EXPECT_EQ(call_guest(gva::EngDriverGetVertexShader, {}), c.to);
    }
    gfx->clear();
    // The last case left 0x20 bound, so the first of these calls goes through and the second is
    // saved.
    call_guest(gva::EngDriverSetVertexShader, {0x144});
    call_guest(gva::EngDriverSetVertexShader, {0x144});
    call_guest(gva::EngDriverSetPixelShader, {0x9000});
    call_guest(gva::EngDriverSetPixelShader, {0x9000});
    EXPECT_EQ(gfx->lines(), (Lines{"GfxSetVertexShader(0x144)", "GfxSetPixelShader(0x9000)"}));
    EXPECT_EQ(call_guest(gva::EngDriverGetPixelShader, {}), 0x9000u);
}
