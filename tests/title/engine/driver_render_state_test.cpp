// The engine render-state set and get through the title's jump tables.
#include <gtest/gtest.h>

#include <memory>

#include "tests/title/engine/driver_fixture.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/driver_statics.h"

// Drives the numbered render-state entry points, one that sets and one that gets. The set is
// checked with fakes in place of the setters, so that only the dispatch and the words it passes
// are seen. The get is checked by planting words in the cache variables and reading them back by
// number. The last test joins the two with the real setters, after start-up has filled the cache.
GUEST_EXTERN(EngDriverInitRenderStates, 0x1AB120)

using namespace eng_driver;

namespace {
// The value read back and the float passed by address lie apart, so neither call disturbs the
// other's word.
constexpr GuestVa kOut = engine_test::kScratch, kFloat = engine_test::kScratch + 0x10;

struct Row {
    uint32_t state;
    GuestVa setter;  // 0: refused without a call
    bool stage0;     // the setter also gets stage 0
};
const Row kSetRows[] = {
    {1, gva::EngDriverSetSurface, false},           {2, gva::EngDriverSetTextureAddress, true},
    {3, gva::EngDriverSetTextureAddressU, true},    {4, gva::EngDriverSetTextureAddressV, true},
    {5, gva::EngDriverAcceptNonZero, false},        {6, gva::EngDriverSetZTestEnable, false},
    {7, gva::EngDriverSetShadeMode, false},         {8, gva::EngDriverSetZWriteEnable, false},
    {9, gva::EngDriverSetTextureFilter, true},      {10, gva::EngDriverSetSrcBlend, false},
    {11, gva::EngDriverSetDestBlend, false},        {12, gva::EngDriverSetVertexAlpha, false},
    {13, gva::EngDriverSetBorderColour, false},     {14, gva::EngDriverSetFogEnable, false},
    {15, gva::EngDriverSetFogColour, false},        {16, gva::EngDriverSetFogType, false},
    {17, gva::EngDriverSetFogDensity, false},       {18, 0, false},
    {19, gva::EngDriverAcceptZero, false},          {20, gva::EngDriverSetCullMode, false},
    {21, gva::EngDriverSetStencilEnable, false},    {22, gva::EngDriverSetStencilFail, false},
    {23, gva::EngDriverSetStencilZFail, false},     {24, gva::EngDriverSetStencilPass, false},
    {25, gva::EngDriverSetStencilFunction, false},  {26, gva::EngDriverSetStencilRef, false},
    {27, gva::EngDriverSetStencilMask, false},      {28, gva::EngDriverSetStencilWriteMask, false},
};
}  // namespace

using DriverRenderStateTest = DriverTest;

// Each state number must call its own setter once, pass the value on and return the setter's
// answer.
TEST_F(DriverRenderStateTest, SetReachesEachSetter) {
    std::vector<std::unique_ptr<ScopedFake>> fakes;
    std::vector<std::pair<GuestVa, std::vector<uint32_t>>> seen;
    for (const Row& r : kSetRows) {
        if (r.setter == 0) continue;
        const GuestVa va = r.setter;
        // The address is captured by copy because it changes with each row. Two stack words are
        // recorded for every setter, but the second means something only where the row has stage0
        // set.
        fakes.push_back(std::make_unique<ScopedFake>(va, [&seen, va] {
            seen.push_back({va, {stack_arg32(0), stack_arg32(1)}});
            answer_eax(0x77);
            ret();
        }));
    }
    storef32(kFloat, 2.5f);
    for (const Row& r : kSetRows) {
        seen.clear();
        // State 17 takes the address of a float, the others the value itself. Adding the state
        // number makes each value different, so a word from another row would show.
        const uint32_t value = r.state == 17 ? kFloat : 0x100 + r.state;
        const uint32_t eax = call_guest(gva::EngDriverSetRenderState, {r.state, value});
        if (r.setter == 0) {
            EXPECT_EQ(eax, 0u);
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << r.state;
        // 0x77 is neither 0 nor 1, so it can only be the fake's answer handed through.
        EXPECT_EQ(eax, 0x77u);
        EXPECT_EQ(seen[0].first, r.setter) << r.state;
        // 0x40200000 is 2.5f: the set has read the float and passes its bits, not its address.
        EXPECT_EQ(seen[0].second[0], r.state == 17 ? 0x40200000u : value) << r.state;
        if (r.stage0) {
            EXPECT_EQ(seen[0].second[1], 0u) << r.state;
        }
    }
    // The numbers on either side of 1 to 28, and the largest one, must be refused before the table
    // is read.
    for (uint32_t state : {0u, 29u, 0xFFFFFFFFu}) {
        seen.clear();
        EXPECT_EQ(call_guest(gva::EngDriverSetRenderState, {state, 1}), 0u);
        EXPECT_TRUE(seen.empty());
    }
    // The title's table decides which body a number reaches.
    store32(0x1AC109 + 4 * 9, load32(0x1AC109 + 4 * 10));
    // The table starts at state 1, so the store above put the entry of state 11 (index 10) in the
    // place of state 10 (index 9).
    seen.clear();
    call_guest(gva::EngDriverSetRenderState, {10, 1});
    EXPECT_EQ(seen[0].first, gva::EngDriverSetDestBlend);
}

TEST_F(DriverRenderStateTest, GetReadsTheCache) {
    const std::pair<uint32_t, GuestVa> words[] = {
        {1, kStageSurface}, {3, kStageAddressU}, {4, kStageAddressV}, {6, kZTest},         {7, kShadeMode},
        {8, kZWrite},       {9, kStageFilter},   {10, kSrcBlend},     {11, kDestBlend},    {12, kVertexAlpha},
        {13, kBorderColour}, {14, kFogEnable},   {15, kFogColour},    {16, kFogType},      {17, kFogDensity},
        {20, kCullMode}};
    // Each word carries its state number, so a read from the wrong variable shows. The two address
    // words differ, 0x5003 and 0x5004, which is why state 2 is not in the list.
    for (auto [state, va] : words) store32(va, 0x5000 + state);
    for (uint32_t state = 0; state < 30; ++state) {
        store32(kOut, 0xEEEE);
        const uint32_t eax = call_guest(gva::EngDriverGetRenderState, {state, kOut});
        // 0xEEEE stands for a refused state: the get answers 0 and leaves the output as it was.
        // The stencil states 21 to 28 are among these, although they can be set.
        uint32_t want = 0xEEEE;
        for (auto [s, va] : words)
            if (s == state) want = 0x5000 + state;
        // State 5 has no cache variable and always reads as 1.
        if (state == 5) want = 1;
        EXPECT_EQ(eax, want != 0xEEEE ? 1u : 0u) << state;
        EXPECT_EQ(load32(kOut), want) << state;
    }
}

TEST_F(DriverRenderStateTest, FogDensityAndAddressingRoundTrip) {
    call_guest(gva::EngDriverInitRenderStates, {});
    storef32(kFloat, 2.5f);
    EXPECT_EQ(call_guest(gva::EngDriverSetRenderState, {17, kFloat}), 1u);
    call_guest(gva::EngDriverGetRenderState, {17, kOut});
    // The set took an address, but the get stores the float's bits directly.
    EXPECT_EQ(load32(kOut), 0x40200000u);

    // With u at 1 and v at 3 there is no single addressing value, so the get of state 2 below must
    // refuse.
    call_guest(gva::EngDriverSetRenderState, {3, 1});
    call_guest(gva::EngDriverSetRenderState, {4, 3});
    store32(kOut, 0xEEEE);
    EXPECT_EQ(call_guest(gva::EngDriverGetRenderState, {2, kOut}), 0u);
    EXPECT_EQ(load32(kOut), 0xEEEEu);
    gfx->clear();
    call_guest(gva::EngDriverSetRenderState, {2, 3});  // u changes, v already 3
    // State 2 sets both directions, but each is still compared with its own cached value, so only
    // u reaches the library.
    EXPECT_EQ(stage_states(), (std::vector<std::vector<uint32_t>>{{0, 0, driver_test::kAddressBase + 3}}));
    EXPECT_EQ(call_guest(gva::EngDriverGetRenderState, {2, kOut}), 1u);
    EXPECT_EQ(load32(kOut), 3u);
}
