// The render-state cache: start-up values, the skip rule of every setter, fog and alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/title/engine/driver_fixture.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/driver_statics.h"

// Calls the real setters and compares the library calls they make with the values left in the
// cache. Every test begins after start-up with an empty call log, so a setter given a start-up
// value is expected to stay silent. Most cases repeat a value and look for a single library call.
// The fog and alpha tests cover the setters whose rule is more than a plain comparison of words.
GUEST_EXTERN(EngDriverInitRenderStates, 0x1AB120)

using namespace eng_driver;
using namespace driver_test;
using States = std::vector<std::pair<uint32_t, uint32_t>>;

class DriverStatesTest : public DriverTest {
protected:
    // Start-up gives the cache known values, and clearing the log afterwards leaves only the calls
    // a test makes itself.
    void SetUp() override {
        DriverTest::SetUp();
        call_guest(gva::EngDriverInitRenderStates, {});
        gfx->clear();
    }
    static uint32_t set(GuestVa setter, uint32_t value) { return call_guest(setter, {value}); }
    // Copies the bit pattern, so that NaN and -0.0 can be compared exactly as words.
    static uint32_t bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
};

// SetUp has already run start-up once, so this second run finds the cache holding the same values
// and must still send the full list, in this order.
TEST_F(DriverStatesTest, StartUpOrderAndValues) {
    gfx->clear();
    call_guest(gva::EngDriverInitRenderStates, {});
    EXPECT_EQ(gfx->lines(),
              (std::vector<std::string>{
                  "EngApplyLibRenderState(0x54, 0x3)", "EngApplyLibRenderState(0x53, 0x0)",
                  "EngApplyLibRenderState(0x78, 0xFFFFFFFF)", "EngApplyLibRenderState(0x42, 0x1D01)",
                  "EngApplyLibRenderState(0x39, 0x203)", "EngApplyLibRenderState(0x40, 0x1)",
                  "EngApplyLibRenderState(0x7D, 0x1)", "GfxSetTexture(0x0, 0x0)",
                  "EngApplyLibTextureStageState(0x0, 0x4, 0x2)", "EngApplyLibTextureStageState(0x0, 0x3, 0x2)",
                  "EngApplyLibTextureStageState(0x0, 0x5, 0x0)", "EngApplyLibTextureStageState(0x0, 0x8, 0x1)",
                  "EngApplyLibTextureStageState(0x0, 0x0, 0x1)", "EngApplyLibTextureStageState(0x0, 0x1, 0x1)",
                  "EngApplyLibTextureStageState(0x0, 0xC, 0x2)", "EngApplyLibTextureStageState(0x0, 0xE, 0x0)",
                  "EngApplyLibRenderState(0x66, 0x0)", "EngApplyLibRenderState(0x65, 0x0)",
                  "EngApplyLibRenderState(0x67, 0x0)", "EngApplyLibTextureStageState(0x0, 0x1D, 0xFF000000)",
                  "EngApplyLibRenderState(0x3E, 0x302)", "EngApplyLibRenderState(0x3F, 0x303)",
                  "EngApplyLibRenderState(0x3A, 0x204)", "EngApplyLibRenderState(0x3D, 0x0)",
                  "EngApplyLibRenderState(0x3B, 0x0)", "EngApplyLibRenderState(0x81, 0x900)",
                  "EngApplyLibRenderState(0x5D, 0x0)", "GfxSetVertexShader(0x0)", "GfxSetPixelShader(0x0)"}));
    // The cache holds the engine's own numbers, not the words sent: the source blend is cached as
    // 5 while 0x302 went to the library as state 0x3E.
    const std::pair<GuestVa, uint32_t> cache[] = {
        {kZWrite, 1},        {kZTest, 1},          {kVertexAlpha, 0},          {kTextureAlpha, 0},
        {kCullMode, 2},      {kFogEnable, 0},      {kFogType, 1},              {kFogDensity, 0x3F800000},
        {kFogColour, ~0u},   {kShadeMode, 2},      {kStageSurface, 0},         {kStageFilter, 2},
        {kStageAddressU, 1}, {kStageAddressV, 1},  {kBorderColour, 0xFF000000}, {kSrcBlend, 5},
        {kDestBlend, 6},     {kVertexShader, 0},   {kPixelShader, 0}};
    for (auto [va, want] : cache) EXPECT_EQ(load32(va), want) << std::hex << va;
    // This cache entry is a single byte, unlike the words above.
    EXPECT_EQ(load8(kStageLevels), 1u);
}

// Setting a value, the same value and then another should reach the library twice. The cull mode
// row gives one call because its first value, 2, is already cached by start-up.
TEST_F(DriverStatesTest, EachSetterSkipsTheCachedValue) {
    struct Case {
        GuestVa setter;
        uint32_t first, second;  // two different values after start-up
        States expected;         // library states from setting first, first, second
    } cases[] = {
        {gva::EngDriverSetZTestEnable, 0, 5, {{57, 0x207}, {57, 0x203}}},
        {gva::EngDriverSetFogEnable, 1, 0, {{83, 1}, {83, 0}}},
        {gva::EngDriverSetCullMode, 2, 3, {{129, kCullBase + 3}}},
        {gva::EngDriverSetShadeMode, 1, 2, {{66, kShadeBase + 1}, {66, kShadeBase + 2}}},
        {gva::EngDriverSetSrcBlend, 7, 5, {{62, kBlendBase + 7}, {62, kBlendBase + 5}}},
        {gva::EngDriverSetStencilEnable, 1, 0, {{126, 1}, {126, 0}}},
        {gva::EngDriverSetStencilFail, 4, 8, {{127, kStencilOpBase + 4}, {127, kStencilOpBase + 8}}},
        {gva::EngDriverSetStencilFunction, 3, 0, {{70, kCompareBase + 3}, {70, kCompareBase + 0}}},
        {gva::EngDriverSetStencilWriteMask, 0xFF, 0x0F, {{73, 0xFF}, {73, 0x0F}}},
    };
    for (const Case& c : cases) {
        gfx->clear();
        // A skipped set still answers 1, so a caller cannot tell it from one that was sent.
        EXPECT_EQ(set(c.setter, c.first), 1u);
        EXPECT_EQ(set(c.setter, c.first), 1u);
        EXPECT_EQ(set(c.setter, c.second), 1u);
        EXPECT_EQ(lib_states(), c.expected) << std::hex << c.setter;
    }
    // Any non-zero is on: 5 after 1 changes nothing.
    gfx->clear();
    set(gva::EngDriverSetZTestEnable, 5);
    // The first row left the z test on, and no later row uses its setter, so this set finds
    // nothing to change.
    EXPECT_TRUE(gfx->log().empty());
}

// The fog range belongs to the view, not to the cached type. Setting linear fog again must
// therefore resend the range even when the type itself is skipped.
TEST_F(DriverStatesTest, LinearFogTakesTheRangeOfTheOpenViewEveryTime) {
    const GuestVa view = engine_test::kScratch;
    // The start of the range lies after its end in the view: offset 136 goes to state 85 and
    // offset 132 to state 86.
    storef32(view + 136, 40.0f);
    storef32(view + 132, 90.0f);
    store32(kCurrentView, view);
    set(gva::EngDriverSetFogType, 2);
    // Start-up caches type 1, so type 2 was set first to make the next set a real change; its own
    // calls are dropped here.
    gfx->clear();
    set(gva::EngDriverSetFogType, 1);
    set(gva::EngDriverSetFogType, 1);
    // The type is sent once for the two sets, the range both times.
    EXPECT_EQ(lib_states(), (States{{84, kFogTypeBase + 1}, {85, bits(40)}, {86, bits(90)}, {85, bits(40)}, {86, bits(90)}}));
}

TEST_F(DriverStatesTest, LinearFogWithoutAnOpenViewKeepsTheRange) {
    // With a null view there is no range to read; the type must still be sent and cached.
    store32(kCurrentView, 0);
    set(gva::EngDriverSetFogType, 2);
    set(gva::EngDriverSetFogType, 1);
    EXPECT_EQ(lib_states(), (States{{84, kFogTypeBase + 2}, {84, kFogTypeBase + 1}}));
    EXPECT_EQ(load32(kFogType), 1u);
}

TEST_F(DriverStatesTest, FogDensityComparesAsFloats) {
    // NaN is unequal to itself, so a float comparison never finds it cached and sends it each
    // time.
    const uint32_t nan = bits(std::numeric_limits<float>::quiet_NaN());
    set(gva::EngDriverSetFogDensity, bits(1.0f));
    // 1.0 is the start-up density, so this first set is skipped.
    EXPECT_TRUE(gfx->log().empty());
    set(gva::EngDriverSetFogDensity, nan);
    set(gva::EngDriverSetFogDensity, nan);
    set(gva::EngDriverSetFogDensity, bits(0.0f));
    set(gva::EngDriverSetFogDensity, bits(-0.0f));
    // Five sets give three calls: both NaNs and 0.0. The last, -0.0, equals the cached 0.0 as a
    // float though its bits differ, so it is skipped and the cache keeps the word 0.
    EXPECT_EQ(lib_states(), (States{{87, nan}, {87, nan}, {87, 0}}));
    EXPECT_EQ(load32(kFogDensity), 0u);
}

// Vertex alpha and texture alpha share library states 59 and 60, so turning one off may clear them
// only while the other is off too.
TEST_F(DriverStatesTest, VertexAlphaOffLeavesTheTextureAlphaOn) {
    set(gva::EngDriverSetVertexAlpha, 1);
    set(gva::EngDriverSetVertexAlpha, 1);
    EXPECT_EQ(lib_states(), (States{{59, 1}, {60, 1}}));
    gfx->clear();
    // Written straight into the cache, so that texture alpha counts as on without any library call
    // of its own.
    store32(kTextureAlpha, 1);
    set(gva::EngDriverSetVertexAlpha, 0);
    EXPECT_TRUE(gfx->log().empty());
    // The cache must record the change even though nothing was sent; otherwise the next set to 1
    // would be taken for a repeat.
    EXPECT_EQ(load32(kVertexAlpha), 0u);
    set(gva::EngDriverSetVertexAlpha, 1);
    store32(kTextureAlpha, 0);
    gfx->clear();
    set(gva::EngDriverSetVertexAlpha, 0);
    // With texture alpha off as well, nothing needs the two states any longer and both are
    // cleared.
    EXPECT_EQ(lib_states(), (States{{59, 0}, {60, 0}}));
}

TEST_F(DriverStatesTest, BorderColourAndAcceptRoutines) {
    set(gva::EngDriverSetBorderColour, 0x80402010);
    set(gva::EngDriverSetBorderColour, 0x80402010);
    // The colour passes through unchanged, for stage 0, and the repeat is skipped.
    EXPECT_EQ(gfx->lines(), (std::vector<std::string>{"EngApplyLibTextureStageState(0x0, 0x1D, 0x80402010)"}));
    gfx->clear();
    // The accept routines only judge the value: one answers 1 for non-zero, the other for zero,
    // and neither calls the library.
    EXPECT_EQ(set(gva::EngDriverAcceptNonZero, 0), 0u);
    EXPECT_EQ(set(gva::EngDriverAcceptNonZero, 7), 1u);
    EXPECT_EQ(set(gva::EngDriverAcceptZero, 0), 1u);
    EXPECT_EQ(set(gva::EngDriverAcceptZero, 7), 0u);
    EXPECT_TRUE(gfx->log().empty());
}
