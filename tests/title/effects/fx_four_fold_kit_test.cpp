// The four-fold kit in its four copies: the life and offspring of every kind as one table; the
// chances, colours and turns of kinds 0 to 2 and the alpha-by-age step; the jitter, the damping
// members and the single spawn chance of kinds 3 and 4; the copies before the damping, the scatter
// and the spin of kinds 5 to 7; and copy 1 run frame by frame through the group tick.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxPathFillEmitA, 0x11DAA5)
GUEST_EXTERN(FxChanceFourStartA, 0x11DC80)
GUEST_EXTERN(FxChanceFourStepA, 0x11DD16)
GUEST_EXTERN(FxLookTiltStartA, 0x11DDD5)
GUEST_EXTERN(FxLookBiasTiltStartA, 0x11DE5B)
GUEST_EXTERN(FxGrowAlphaAgeStepA, 0x11E49D)
GUEST_EXTERN(FxGrowColourAgeStepA, 0x11DE15)
GUEST_EXTERN(FxBiasTiltJitterStartB, 0x11DEEB)
GUEST_EXTERN(FxBiasTiltJitterStartC, 0x11E928)
GUEST_EXTERN(FxBiasTiltJitterStartD, 0x11FCBE)
GUEST_EXTERN(FxBiasTiltDampStartB, 0x11D48A)
GUEST_EXTERN(FxBiasTiltDampStartC, 0x11E093)
GUEST_EXTERN(FxBiasTiltDampStartD, 0x11EAD0)
GUEST_EXTERN(FxBiasTiltDampStartE, 0x11FE66)
GUEST_EXTERN(FxBiasTiltDampStartF, 0x120882)
GUEST_EXTERN(FxGrowDampSpawnAtStepA, 0x11DFEC)
GUEST_EXTERN(FxGrowDampSpawnAtStepC, 0x11E248)
GUEST_EXTERN(FxBiasTiltLookDampStartA, 0x11D910)
GUEST_EXTERN(FxBiasTiltLookDampStartB, 0x11E1C1)
GUEST_EXTERN(FxBiasTiltLookDampStartC, 0x11F71C)
GUEST_EXTERN(FxBiasTiltSpawnDampStartA, 0x11EBFE)
GUEST_EXTERN(FxGrowSpawnDampStepA, 0x11ECA4)
GUEST_EXTERN(FxTiltScatterSpawnStart, 0x11E2EF)
GUEST_EXTERN(FxLookBiasTiltSpawnStartC, 0x120AF9)
GUEST_EXTERN(FxLookBiasTiltSpinStartA, 0x11E42E)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::kFallVel;
using fx_test::LifeCall;
using fx_test::mul_f32;

namespace {
// The kit's layout: the emitter, then (start, step) a kind; copy 4 has a ninth kind.
struct Copy {
    GuestVa emitter;
    std::vector<std::array<GuestVa, 2>> kinds;
};
const Copy kCopies[] = {
    {0x11DAA5,
     {{0x11DC80, 0x11DD16}, {0x11DDD5, 0x11DE15}, {0x11DE5B, 0x11DEA5}, {0x11DEEB, 0x11DFEC}, {0x11E093, 0x11E11A},
      {0x11E1C1, 0x11E248}, {0x11E2EF, 0x11E3C9}, {0x11E42E, 0x11E49D}}},
    {0x11E4E2,
     {{0x11E6BD, 0x11E753}, {0x11E812, 0x11E852}, {0x11E898, 0x11E8E2}, {0x11E928, 0x11EA29}, {0x11EAD0, 0x11EB57},
      {0x11EBFE, 0x11ECA4}, {0x11ED45, 0x11EDAE}, {0x11EE13, 0x11EE82}}},
    {0x11F878,
     {{0x11FA53, 0x11FAE9}, {0x11FBA8, 0x11FBE8}, {0x11FC2E, 0x11FC78}, {0x11FCBE, 0x11FDBF}, {0x11FE66, 0x11FEED},
      {0x11FF94, 0x12003A}, {0x1200DB, 0x120144}, {0x1201A9, 0x120218}}},
    {0x12025D,
     {{0x120438, 0x1204CE}, {0x12058D, 0x1205CD}, {0x120612, 0x12065C}, {0x1206A2, 0x1207B5}, {0x120882, 0x120909},
      {0x1209B2, 0x120A58}, {0x120AF9, 0x120B62}, {0x120BC7, 0x120C36}, {0x120C7B, 0x120CA4}}},
};

// The spawning calls at the ages from..to (every `each`-th), each with the same chances and kinds.
std::vector<LifeCall> at_ages(int from, int to, int each, std::vector<float> chances, std::vector<uint32_t> kinds) {
    std::vector<LifeCall> out;
    for (int a = from; a <= to; a += each) out.push_back({static_cast<int16_t>(a), chances, kinds});
    return out;
}

class FxFourFoldKitTest : public FxCallbackTest {
protected:
    // The services with the title's generator scripted (or real), Vec4Zero watched.
    void services(fx_test::Real real = fx_test::kScripted) {
        fake_services(real);
        record_through(gva::Vec4Zero, 1);
    }
};

// Every kind of every copy with all chances true: the age of its removal, its spawning calls
// (the percentages and kinds in order) and its draws of the title's generator.
TEST_F(FxFourFoldKitTest, TheLifeAndOffspringOfEveryKindOfEveryCopy) {
    services(fx_test::kRealRandom);
    script_chance({1});
    const float kind3[] = {40, 30, 25}, kind5[] = {50, 25, 20, 10}, kind6[] = {50, 15, 20, 10};
    for (int copy = 0; copy < 4; ++copy) {
        const bool fourth = copy == 3;
        struct Expected {
            int16_t removed_at;
            std::vector<LifeCall> spawning;
            size_t start_draws;
        };
        std::vector<Expected> expected{
            {4, at_ages(0, 4, 2, {40, 40, 40, 40}, {2, 1, 4, 5}), 0},
            {4, {}, 4},
            {3, {}, 4},
            fourth ? Expected{120, {}, 7} : Expected{15, at_ages(8, 8, 1, {kind3[copy]}, {7}), 7},
            {15, fourth ? at_ages(8, 8, 1, {50}, {7, 7}) : at_ages(8, 8, 1, {kind3[copy]}, {7}), 4},
            {15, copy == 0 ? at_ages(5, 5, 1, {50}, {6}) : at_ages(0, 15, 1, {kind5[copy]}, {6}), 4},
            {static_cast<int16_t>(copy == 0 ? 45 : 20), at_ages(0, copy == 0 ? 45 : 20, 1, {kind6[copy]}, {3}),
             static_cast<size_t>(copy == 0 ? 7 : 4)},
            {static_cast<int16_t>(copy < 2 ? 75 : 90), {}, 5},
        };
        if (fourth) expected.push_back({60, {}, 0});
        ASSERT_EQ(kCopies[copy].kinds.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "copy " << copy + 1 << " kind " << k);
            const fx_test::Life l = life(static_cast<uint8_t>(k), kCopies[copy].kinds[k][0], kCopies[copy].kinds[k][1]);
            EXPECT_EQ(l.removed_at, expected[k].removed_at);
            EXPECT_EQ(l.spawning, expected[k].spawning);
            EXPECT_EQ(l.start_draws, expected[k].start_draws);
            EXPECT_EQ(l.step_draws, 0u);
        }
    }
}
}  // namespace
