// View update, clear and show against a recording library.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/title/engine/driver_fixture.h"
#include "title/engine/driver/driver_statics.h"

// Checks how the driver turns a view record into library state and how it clears and shows
// surfaces. Beginning an update inverts the node's world matrix into the view transform, builds
// the projection in the fixed matrix at kProjection, and sets the targets and the viewport; ending
// it drops the current view. SetUp writes a view and its two surfaces into scratch memory by hand.
// The tests fake the matrix routines, and the recorded calls and captured records are then
// compared with the expected values.
GUEST_EXTERN(EngDriverViewBeginUpdate, 0x1A90BF)
GUEST_EXTERN(EngDriverViewEndUpdate, 0x1A9423)
GUEST_EXTERN(EngDriverViewClear, 0x1A8EC2)
GUEST_EXTERN(EngDriverSurfaceShow, 0x1A9441)
GUEST_EXTERN(EngSetClearStencil, 0x1A94CA)
GUEST_EXTERN(EngNodeGetWorldMatrix, 0x1AEE82)
GUEST_EXTERN(EngMatrixInvert, 0x1A519B)

using namespace eng_driver;

namespace {
constexpr GuestVa kView = engine_test::kScratch, kNode = kView + 0x200, kWorld = kView + 0x300;
constexpr GuestVa kFb = kView + 0x400, kDepth = kView + 0x500, kColour = kView + 0x600;
constexpr GuestVa kProjection = 0x334540, kOneConstant = 0x2311C8;
}  // namespace

class DriverViewTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        test_guest_clear(kView, 0x200);
        store32(kView + 4, kNode);
        store32(kView + 96, kFb);
        store32(kView + 100, kDepth);
        // The x and y scales are at 112 and 116, the x and y offsets at 120 and 124, and the near
        // and far distances at 128 and 132.
        storef32(kView + 112, 0.5f);
        storef32(kView + 116, 0.25f);
        storef32(kView + 120, 3.0f);
        storef32(kView + 124, -2.0f);
        storef32(kView + 128, 1.0f);
        storef32(kView + 132, 11.0f);
        make_surface(kFb, 0xF000);
        store16(kFb + kSurfX, 0xFFF0);  // -16
        store16(kFb + kSurfY, 8);
        store32(kFb + kSurfWidth, 320);
        store32(kFb + kSurfHeight, 240);
        make_surface(kDepth, 0xD000);
        // Distinct filler values let a test tell the entries that the driver writes from those it
        // leaves alone.
        for (uint32_t k = 0; k < 16; ++k) storef32(kProjection + 4 * k, 100.0f + k);
        storef32(kOneConstant, 1.0f);
        // The clear looks its flags up here: 0 is passed to the library as 0x70 and 1 as 0x71.
        store32(0x33451C, 0x70);
        store32(0x33451C + 4, 0x71);
    }
    uint32_t begin() { return call_guest(gva::EngDriverViewBeginUpdate, {0, kView, 0}); }
    uint32_t clear(GuestVa colour, uint32_t flags) { return call_guest(gva::EngDriverViewClear, {kView, colour, flags}); }
    float p(unsigned k) { return loadf32(kProjection + 4 * k); }
};

TEST_F(DriverViewTest, BeginSetsTheMirroredInverseAndTheProjection) {
    // The inverse the engine's matrix module would give: rows of distinct values.
    std::vector<float> seen_identity;
    uint32_t seen_flags = 0;
    ScopedFake world(gva::EngNodeGetWorldMatrix, [] {
        EXPECT_EQ(stack_arg32(0), kNode);
        answer_eax(kWorld);
        ret();
    });
    // Records what the output matrix holds on entry, because the driver must hand over an
    // identity, then writes distinct values into the first three columns only.
    ScopedFake invert(gva::EngMatrixInvert, [&] {
        const GuestVa out = stack_arg32(0);
        EXPECT_EQ(stack_arg32(1), kWorld);
        for (unsigned i = 0; i < 16; ++i) seen_identity.push_back(loadf32(out + 4 * i));
        seen_flags = load32(out + 12);
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 3; ++c) storef32(out + 16 * r + 4 * c, static_cast<float>(10 * r + c + 1));
        ret();
    });
    std::vector<float> view_matrix;
    // The matrix is copied during the call, while its memory still holds it. Transform 0 is the
    // view and 1 the projection.
    gfx->answer("GfxSetTransform", [&](const GfxCall& c) {
        if (c.args[0] == 0)
            for (unsigned i = 0; i < 16; ++i) view_matrix.push_back(loadf32(c.args[1] + 4 * i));
        return 0u;
    });
    EXPECT_EQ(begin(), 1u);
    EXPECT_EQ(load32(kCurrentView), kView);
    // The flags word sits at offset 12, the fourth column of row 0, which is why the identity
    // check compares only three columns.
    EXPECT_EQ(seen_flags, 0x20003u);
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(seen_identity[4 * r + c], r == c ? 1.0f : 0.0f);
    // The first column is negated and the fourth is filled with 0, 0, 0, 1: row 1 goes from 11,
    // 12, 13 to -11, 12, 13, 0.
    EXPECT_EQ(view_matrix, (std::vector<float>{-1, 2, 3, 0, -11, 12, 13, 0, -21, 22, 23, 0, -31, 32, 33, 1}));

    // Perspective: far / (far - near) and its negative times near.
    EXPECT_EQ(p(0), 0.5f);
    EXPECT_EQ(p(5), 0.25f);
    // Offset times scale: 3 * 0.5 = 1.5 for x and -2 * 0.25 = -0.5 for y. Entries 12 and 13 are
    // the same products negated.
    EXPECT_EQ(p(8), 1.5f);
    EXPECT_EQ(p(9), -0.5f);
    EXPECT_EQ(p(12), -1.5f);
    EXPECT_EQ(p(13), 0.5f);
    EXPECT_EQ(p(10), static_cast<float>(11.0 / 10.0));
    EXPECT_EQ(p(14), -static_cast<float>(11.0 / 10.0));
    // Entries 11 and 15 make w equal to the view depth, which gives the perspective divide.
    EXPECT_EQ(p(11), 1.0f);
    EXPECT_EQ(p(15), 0.0f);
    for (unsigned k : {1u, 2u, 3u, 4u, 6u, 7u}) EXPECT_EQ(p(k), 100.0f + k) << k;

    EXPECT_EQ(gfx->lines(),
              (std::vector<std::string>{
                  "GfxSetTransform(0x0, 0x2FFF60)", "GfxSetTransform(0x1, 0x334540)", "GfxSetRenderTarget(0xF000, 0xD000)",
                  "GfxSetViewport(0x2FFF38)", "EngApplyLibTextureStageStateView(0x0, 0x15, 0x0)",
                  "EngApplyLibTextureStageStateView(0x0, 0x1C, 0x0)"}));
}

TEST_F(DriverViewTest, ParallelProjectionDividesTheTitleConstant) {
    ScopedFake world(gva::EngNodeGetWorldMatrix, [] { answer_eax(kWorld); ret(); });
    ScopedFake invert(gva::EngMatrixInvert, [] { ret(); });
    // The value 2 in this word selects the parallel projection.
    store32(kView + 20, 2);
    // A constant other than 1 shows that the numerator is read from guest memory: 3 / (11 - 1) =
    // 0.3.
    storef32(kOneConstant, 3.0f);
    begin();
    EXPECT_EQ(p(10), static_cast<float>(3.0 / 10.0));
    EXPECT_EQ(p(14), -static_cast<float>(3.0 / 10.0));
    // Here w stays 1 whatever the depth, so there is no perspective divide.
    EXPECT_EQ(p(11), 0.0f);
    EXPECT_EQ(p(15), 1.0f);
}

TEST_F(DriverViewTest, DepthRangeRoundsAsTheControlWordSays) {
    ScopedFake world(gva::EngNodeGetWorldMatrix, [] { answer_eax(kWorld); ret(); });
    ScopedFake invert(gva::EngMatrixInvert, [] { ret(); });
    // far - near is inexact in single precision, and the quotient shows it.
    const float n = 0x1.5a61fap-7f, f = 0x1.44aba6p+9f;
    storef32(kView + 128, n);
    storef32(kView + 132, f);
    const double wide = static_cast<double>(f) - n;
    const double narrow = static_cast<float>(wide);
    // The precision bits of the x87 control word are both set in 0x037F, extended precision, and
    // both clear in 0x007F, single precision. So far - near is rounded to a float only in the
    // second case.
    for (auto [control, d] : {std::pair<uint16_t, double>{0x037F, wide}, {0x007F, narrow}}) {
        cpu.x87_control = control;
        begin();
        const float q = static_cast<float>(f / d);
        EXPECT_EQ(p(10), q) << std::hex << control;
        // The product uses the quotient already rounded to a float, so it must be taken from q and
        // not computed afresh from f and d.
        EXPECT_EQ(p(14), static_cast<float>(-static_cast<double>(q) * n)) << std::hex << control;
    }
    // Guards the test itself: if both divisors gave the same float, the loop could not tell the
    // two precisions apart.
    EXPECT_NE(static_cast<float>(f / wide), static_cast<float>(f / narrow));
}

TEST_F(DriverViewTest, TargetsAndViewport) {
    ScopedFake world(gva::EngNodeGetWorldMatrix, [] { answer_eax(kWorld); ret(); });
    ScopedFake invert(gva::EngMatrixInvert, [] { ret(); });
    std::vector<std::vector<uint32_t>> viewports;
    gfx->answer("GfxSetViewport", [&](const GfxCall& c) {
        viewports.push_back({});
        for (unsigned i = 0; i < 6; ++i) viewports.back().push_back(load32(c.args[0] + 4 * i));
        return 0u;
    });
    begin();
    begin();
    // The second update finds the same pair of targets and skips the call, while both transforms
    // and the viewport are sent again.
    EXPECT_EQ(gfx->named("GfxSetRenderTarget").size(), 1u);
    EXPECT_EQ(gfx->named("GfxSetTransform").size(), 4u);
    // The x of 0xFFF0 is a signed 16-bit value and must be sign-extended to 0xFFFFFFF0. The last
    // word is 1.0f, the far end of the depth range.
    EXPECT_EQ(viewports, (std::vector<std::vector<uint32_t>>(2, {0xFFFFFFF0, 8, 320, 240, 0, 0x3F800000})));

    // Without a depth surface, the target pairs the colour surface with depth 0.
    store32(kView + 100, 0);
    begin();
    // Losing the depth surface changes the pair, so the target is set again even though the colour
    // surface is the same.
    EXPECT_EQ(gfx->named("GfxSetRenderTarget").back().args, (std::vector<uint32_t>{0xF000, 0}));
    EXPECT_EQ(call_guest(gva::EngDriverViewEndUpdate, {0, 0, 0}), 1u);
    EXPECT_EQ(load32(kCurrentView), 0u);
}

TEST_F(DriverViewTest, RenderTextureIsClearedOnlyWhole) {
    store8(kFb + kSurfType, kTypeRenderTexture);
    // A render texture is not a target itself; the driver asks for its level 0 surface and draws
    // to that.
    gfx->answer("GfxGetSurfaceLevel", [](const GfxCall& c) { store32(c.args[2], kColour); return 0u; });
    std::vector<uint32_t> origin;
    gfx->answer("GfxSetViewport", [&](const GfxCall& c) {
        origin = {load32(c.args[0]), load32(c.args[0] + 4)};
        return 0u;
    });
    EXPECT_EQ(clear(0, 0), 1u);
    EXPECT_EQ(origin, (std::vector<uint32_t>{0, 0}));  // the whole texture, not the window
    // The level surface is released as soon as it has been set as the target, before the viewport
    // and the clear. 0x400600 is kColour.
    EXPECT_EQ(gfx->lines(), (std::vector<std::string>{
                                "GfxGetSurfaceLevel(0xF000, 0x0, 0x2FFFBC)", "GfxSetRenderTarget(0x400600, 0xD000)",
                                "GfxResourceRelease(0x400600)", "GfxSetViewport(0x2FFFC0)",
                                "GfxClear(0x0, 0x0, 0x70, 0x0, 0x3F800000, 0x0)"}));
    // A sub-surface of it: nothing at all.
    gfx->clear();
    // A parent other than the surface itself makes it a sub-surface; kDepth serves here only as a
    // different address.
    store32(kFb + kSurfParent, kDepth);
    EXPECT_EQ(clear(0, 0), 0u);
    EXPECT_TRUE(gfx->log().empty());
}

TEST_F(DriverViewTest, ClearPacksTheColourAndPassesTheStencil) {
    const GuestVa colour = kView + 0x1F0;
    for (uint8_t i = 0; i < 4; ++i) store8(colour + i, static_cast<uint8_t>(0x11 * (i + 1)));
    EXPECT_EQ(call_guest(gva::EngSetClearStencil, {5}), 5u);
    EXPECT_EQ(clear(colour, 1), 1u);
    // The bytes 0x11, 0x22, 0x33, 0x44 are packed with the fourth on top, giving 0x44112233.
    EXPECT_EQ(gfx->named("GfxClear").back().args, (std::vector<uint32_t>{0, 0, 0x71, 0x44112233, 0x3F800000, 5}));
    EXPECT_EQ(clear(colour, 0), 1u);
    // Without flag 1 the colour is passed as 0 even though a pointer was given, but the stencil
    // value still goes through.
    EXPECT_EQ(gfx->named("GfxClear").back().args, (std::vector<uint32_t>{0, 0, 0x70, 0, 0x3F800000, 5}));
}

TEST_F(DriverViewTest, ShowResetsTheDeviceOnlyWhenTheIntervalChanges) {
    store32(kPresentInterval, kIntervalImmediate);
    store32(kDevice, 0xDE000);
    // Flag 0 fits the immediate interval already set, so the first show only swaps. The change to
    // 1 and the change back to 0 each reset the device before their swap, and the repeated 1 does
    // not.
    for (uint32_t flags : {0u, 1u, 1u, 0u}) EXPECT_EQ(call_guest(gva::EngDriverSurfaceShow, {0, 0, flags}), 1u);
    EXPECT_EQ(gfx->lines(), (std::vector<std::string>{"GfxSwapBuffers(0x0)", "GfxResetDevice(0x3BD790)",
                                                      "GfxSwapBuffers(0x0)", "GfxSwapBuffers(0x0)",
                                                      "GfxResetDevice(0x3BD790)", "GfxSwapBuffers(0x0)"}));
    EXPECT_EQ(load32(kPresentInterval), kIntervalImmediate);
}
