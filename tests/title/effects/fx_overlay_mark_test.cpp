// The overlay mark: the unit position's range test (its order shown by the last compare's
// condition codes), the three overlay calls in range, the point left as it was, and, with the
// landed overlay routines, the random streams the stamp leaves alone.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/random/random_names.h"
#include "title/flow/overlay_block.h"
#include "title/screens/scene_records.h"

GUEST_EXTERN(RandomBelow, 0x0710C0)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;
using fx_test::OverlaySpot;
using fx_test::Unit;

namespace {
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr GuestVa kPoint = kScratch + 0x100, kTexels = kScratch + 0x1000, kOverlaySurface = kScratch + 0x800;
constexpr GuestVa kLow = 0x2311D8, kHigh = 0x2311C8;  // 0.0 and 1.0 from the fixture
// The condition codes of the last compare: below, equal, above, unordered.
constexpr uint16_t kBelowCodes = 0x0100, kAboveCodes = 0, kUnorderedCodes = 0x4500;

class FxOverlayMarkTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        put_vec(kPoint, {25, -7, 40});
        store32(kPoint + 12, 0x12345678);
    }
    // The point's 16 bytes, to show the stamp writes none of them.
    static std::vector<uint32_t> point_words() {
        std::vector<uint32_t> w;
        for (GuestVa a = kPoint; a < kPoint + 16; a += 4) w.push_back(load32(a));
        return w;
    }
    static uint16_t codes() { return cpu.x87_status & 0x4500; }
};

const float kJustBelow = std::nextafter(0.0f, -1.0f), kJustAbove = std::nextafter(1.0f, 2.0f);

// Both bounds accepted; one coordinate off the overlay is enough to stamp nothing, and the
// compare that decided it was the last: u low, u high, v low, v high in that order (with both
// coordinates off, the u compare decides). A NaN rejects nothing.
TEST_F(FxOverlayMarkTest, OnlyAUnitPositionWithinTheBoundsIsStamped) {
    fake_overlay();
    const struct {
        Unit at;
        bool stamped;
        uint16_t last;
    } cases[] = {
        {{0.5f, 0.5f}, true, kBelowCodes},       {{0, 0}, true, kBelowCodes},
        {{1, 1}, true, 0x4000},                  {{0, 1}, true, 0x4000},
        {{1, 0}, true, kBelowCodes},             {{kJustBelow, 0.5f}, false, kBelowCodes},
        {{kJustAbove, 0.5f}, false, kAboveCodes}, {{0.5f, kJustBelow}, false, kBelowCodes},
        {{0.5f, kJustAbove}, false, kAboveCodes}, {{kJustAbove, kJustBelow}, false, kAboveCodes},
        {{kJustBelow, kJustAbove}, false, kBelowCodes}, {{kNaN, 0.5f}, true, kBelowCodes},
        {{0.5f, kNaN}, true, kUnorderedCodes},    {{kNaN, kNaN}, true, kUnorderedCodes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.u << ", " << c.at.v);
        script_unit({c.at});
        const size_t from = calls().size(), spots = overlay_spots().size();
        const std::vector<uint32_t> before = point_words();
        run(gva::FxStampOverlayMark, kPoint);
        EXPECT_EQ(point_words(), before);
        EXPECT_EQ(codes(), c.last);
        if (!c.stamped) {
            EXPECT_EQ(order_since(from), std::vector<GuestVa>{gva::WorldToBoundsUnit});
            EXPECT_EQ(overlay_spots().size(), spots);
            continue;
        }
        ASSERT_EQ(order_since(from), (std::vector<GuestVa>{gva::WorldToBoundsUnit, gva::DrawRandomSpots,
                                                           gva::OverlayDrawSpot, gva::UnlockOverlaySurface}));
        const OverlaySpot s = overlay_spots().back();
        EXPECT_EQ(s.position, calls()[from].args[1]) << "the mapping's output is the spot's position";
        EXPECT_EQ(std::bit_cast<uint32_t>(s.at.u), std::bit_cast<uint32_t>(c.at.u));
        EXPECT_EQ(std::bit_cast<uint32_t>(s.at.v), std::bit_cast<uint32_t>(c.at.v));
        EXPECT_EQ(s.colour, (std::array<float, 4>{0, 0, 0, 0.625f}));
        EXPECT_EQ(s.mode, 17u);
        // Three areas that do not overlap: the position's 8 bytes, the scratch's and the colour's 16.
        const auto apart = [](GuestVa a, uint32_t na, GuestVa b, uint32_t nb) { return a + na <= b || b + nb <= a; };
        EXPECT_TRUE(apart(s.scratch, 16, s.position, 8) && apart(s.scratch, 16, s.colour_va, 16) &&
                    apart(s.position, 8, s.colour_va, 16));
    }
}

// The compares of one coordinate are ordered low bound first: with the bounds crossed (low 0.75,
// high 0.25) a coordinate of 0.5 fails both, and the low test is the one that rejects it.
TEST_F(FxOverlayMarkTest, EachCoordinateIsTestedAgainstTheLowBoundFirst) {
    fake_overlay();
    guest_store<float>(kLow, 0.75f);
    guest_store<float>(kHigh, 0.25f);
    const struct {
        Unit at;
        uint16_t last;
    } cases[] = {{{0.5f, 0.5f}, kBelowCodes}, {{0.8f, 0.5f}, kAboveCodes}, {{kNaN, 0.5f}, kBelowCodes},
                 {{kNaN, 0.8f}, kAboveCodes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.u << ", " << c.at.v);
        script_unit({c.at});
        run(gva::FxStampOverlayMark, kPoint);
        EXPECT_EQ(codes(), c.last);
    }
    EXPECT_TRUE(overlay_spots().empty());
}

// With the landed mapping: x and z of the point make the unit position, y (here a NaN) plays no
// part, and the stamp runs the random spots each time it stamps, twice for two calls.
TEST_F(FxOverlayMarkTest, TheLandedMappingUsesOnlyXAndZ) {
    fake_overlay(true);
    using namespace scene;
    put_vec(kBoundsBox + kBoxMin, {0, 0, 0});
    put_vec(kBoundsBox + kBoxMax, {100, 10, 80});
    put_vec(kPoint, {25, kNaN, 40});
    run(gva::FxStampOverlayMark, kPoint);
    guest_store<float>(kPoint + 4, -1e30f);
    run(gva::FxStampOverlayMark, kPoint);
    ASSERT_EQ(overlay_spots().size(), 2u);
    for (const OverlaySpot& s : overlay_spots()) {
        EXPECT_EQ(s.at.u, 0.25f);
        EXPECT_EQ(s.at.v, 0.5f);
    }
    EXPECT_EQ(calls_of(gva::DrawRandomSpots).size(), 2u);
    EXPECT_EQ(calls_of(gva::WorldToBoundsUnit)[0].vecs[0][0], 25.0f);
}

// With the landed random spots, unlock and engine generator: the spots draw from the engine's
// generator only, so a stamp moves neither the effects' seed nor the run-time's rand.
TEST_F(FxOverlayMarkTest, AStampAdvancesNeitherTheEffectGeneratorNorTheRunTimeRand) {
    fake_services(fx_test::kAllReal);
    record_through(gva::RandomBelow, 1);
    record_through(gva::EngRandomNext, 0);
    record(gva::EngSurfaceLock, 3, [](const FxCall&) { cpu.eax = kTexels; });
    record(gva::EngSurfaceUnlock, 1);
    record(gva::WorldToBoundsUnit, 2, [](const FxCall& c) {
        guest_store<float>(c.args[1], 0.5f);
        guest_store<float>(c.args[1] + 4, 0.25f);
    });
    std::vector<std::array<float, 4>> colours;
    record(gva::OverlayDrawSpot, 4, [&colours](const FxCall& c) {
        std::array<float, 4> k;
        for (uint32_t i = 0; i < 4; ++i) k[i] = guest_load<float>(c.args[2] + 4 * i);
        colours.push_back(k);
    });
    guest_store<float>(0x231248, 1000.0f);  // the random spots' divisor
    store32(guest::overlay::kSurface, kOverlaySurface);
    store32(guest::overlay::kSpotCount, 3);
    call_guest_v(gva::EngRandomSeed, {4357});
    store32(kSeed, 0x13579BDF);
    call_guest_v(gva::CrtSrand, {2468});

    run(gva::FxStampOverlayMark, kPoint);

    EXPECT_EQ(calls_of(gva::EngSurfaceLock).size(), 1u);
    EXPECT_EQ(calls_of(gva::RandomBelow).size(), 6u);
    EXPECT_EQ(calls_of(gva::EngRandomNext).size(), 6u);
    ASSERT_EQ(colours.size(), 4u) << "three random spots, then the mark";
    EXPECT_EQ(colours[0], (std::array<float, 4>{1, 1, 1, 0.37f}));
    EXPECT_EQ(colours[3], (std::array<float, 4>{0, 0, 0, 0.625f}));
    ASSERT_EQ(calls_of(gva::EngSurfaceUnlock).size(), 1u);
    EXPECT_EQ(calls_of(gva::EngSurfaceUnlock)[0].args[0], kOverlaySurface);
    EXPECT_EQ(load32(kSeed), 0x13579BDFu);
    for (const GuestVa draw : {gva::NextRandom, gva::CrtRand, gva::ChancePercent, gva::RandomSpread})
        EXPECT_TRUE(calls_of(draw).empty());
    const uint32_t after = call_guest(gva::CrtRand, {});
    call_guest_v(gva::CrtSrand, {2468});
    EXPECT_EQ(after, call_guest(gva::CrtRand, {})) << "rand goes on from where srand left it";
}
}  // namespace
