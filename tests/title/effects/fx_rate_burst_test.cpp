// The rate burst: the emitter's movement from the untransformed position, its carry and counter,
// the refused take that leaves the recorded position (so the next movement spans both steps); the
// burst start's forty copies; the step on even ages; and the kit run through the group tick on its
// real kinds.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxRateMoveEmit, 0x120CEA)
GUEST_EXTERN(FxLookBurstStart, 0x120E55)
GUEST_EXTERN(FxEvenAgeColourStep, 0x120E80)
GUEST_EXTERN(FxTurnSpinStart, 0x120EC0)
GUEST_EXTERN(FxDampGrowColourStep, 0x120F5C)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;

namespace {
constexpr GuestVa kFactor = 0x231238, kRate = 0x2320E8, kColours = 0x2383DC;

class FxRateBurstTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        record_through(gva::Vec4Zero, 1);
        put_burst_matrix();
        guest_store<float>(kFactor, 0.5f);
        guest_store<float>(kRate, 0.25f);
        ASSERT_EQ(f(0x2311C8), 1.0f);  // the threshold
        put_words(kColours, 5);
        group = new_group(kFlagOwnPos);
    }
    // An active group at `at`, the current one, with the position recorded at `recorded`, its carry
    // and step counter.
    static GuestVa rate_group(const Vec3& at, const Vec3& recorded, float carry, uint32_t counter, GuestVa matrix) {
        const GuestVa g = emitter_group(at, matrix, counter);
        put_vec(g + kGroupCurrent, recorded);
        guest_store<float>(g + kGroupCarry, carry);
        return g;
    }
    GuestVa group = 0;
};

// The movement since the recorded position times F[0x231238] is the child's velocity exactly
// (also through a matrix, which moves the position only); the carry reaching the threshold is set
// back to 0 and makes one child of kind 0 and size 3; the call that sees 60 switches the group off
// and goes on; the position is recorded at the end. A NaN carry never reaches the threshold.
TEST_F(FxRateBurstTest, TheEmitterReleasesAChildMovingWithTheGroupWhenItsCarryReachesTheThreshold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float carry;
        uint32_t counter;
        GuestVa matrix;
        bool emits, off;
        float carry_after;
    } cases[] = {{0.75f, 1, 0, true, false, 0},          {0.5f, 1, 0, false, false, 0.75f},
                 {0.75f, 5, fx_test::kBurstMatrix, true, false, 0}, {0.75f, 59, 0, true, false, 0},
                 {0.75f, 60, 0, true, true, 0},          {0.0f, 0x80000000u, 0, false, true, 0.25f},
                 {5.0f, 2, 0, true, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "carry " << c.carry << " counter " << c.counter << " matrix " << c.matrix);
        const GuestVa g = rate_group({10, 20, 30}, {6, 18, 31}, c.carry, c.counter, c.matrix);
        const size_t from = calls().size();
        run(gva::FxRateMoveEmit, g);
        EXPECT_EQ(load16(g + kGroupFlags), c.off ? kFlagOwnPos : kFlagOwnPos | kFlagActive);
        EXPECT_EQ(f(g + kGroupCarry), c.carry_after);
        EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{10, 20, 30}));
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), c.emits ? 1u : 0u);
        std::vector<GuestVa> expected{gva::GetEffectPos};
        if (c.emits) expected.insert(expected.end(), {gva::TakePoolObjectOrSteal, gva::Vec4Zero});
        if (c.emits && c.matrix != 0) expected.push_back(gva::TransformEffectPos);
        ASSERT_EQ(order_since(from), expected);
        if (!c.emits) continue;
        const GuestVa o = kids[0];
        const Vec3 pos = c.matrix != 0 ? fx_test::burst_point({10, 20, 30}) : Vec3{10, 20, 30};
        EXPECT_EQ(get_vec(o + kChildPos), pos);
        EXPECT_EQ(get_vec(o + kChildVel), (Vec3{2, 1, -0.5f}));
        EXPECT_EQ(load32(o + kChildVel + 12), 0u);
        EXPECT_EQ(load8(o + kChildKind), 0u);
        EXPECT_EQ(f(o + kChildSize), 3.0f);
    }
    const GuestVa g = rate_group({10, 20, 30}, {6, 18, 31}, nan, 1, 0);
    run(gva::FxRateMoveEmit, g);
    EXPECT_TRUE(chain(g).empty());
}

// A refused take returns with the carry set back but the old position kept, so the next child's
// velocity spans both steps' movement.
TEST_F(FxRateBurstTest, ARefusedTakeKeepsTheRecordedPositionSoTheNextMovementSpansBothSteps) {
    const GuestVa g = rate_group({10, 20, 30}, {6, 18, 31}, 0.75f, 1, 0);
    const GuestVa free_head = load32(kChildFreeHead);
    keep_free(0);
    run(gva::FxRateMoveEmit, g);
    store32(kChildFreeHead, free_head);
    EXPECT_EQ(f(g + kGroupCarry), 0.0f);
    EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{6, 18, 31}));
    put_vec(g + kGroupPos, {12, 22, 29});
    guest_store<float>(g + kGroupCarry, 0.75f);
    run(gva::FxRateMoveEmit, g);
    ASSERT_EQ(chain(g).size(), 1u);
    EXPECT_EQ(get_vec(chain(g)[0] + kChildVel), (Vec3{3, 2, -1}));
    EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{12, 22, 29}));
}

// As the title has it: the start records the transformed position while the emitter measures the
// untransformed one, so on a group with a matrix the first child's velocity mixes the two frames.
TEST_F(FxRateBurstTest, OnAGroupWithAMatrixTheFirstMovementMixesTheTwoFrames) {
    const GuestVa g = new_group(kFlagOwnPos);
    put_vec(g + kGroupPos, {10, 20, 30});
    store32(g + kGroupMatrix, fx_test::kBurstMatrix);
    call_guest_v(gva::SetEffectActive, {g, 1});
    EXPECT_EQ(get_vec(g + kGroupCurrent), fx_test::burst_point({10, 20, 30}));
    guest_store<float>(g + kGroupCarry, 0.75f);
    store32(kCurrentGroup, g);
    run(gva::FxRateMoveEmit, g);
    ASSERT_EQ(chain(g).size(), 1u);
    // (10, 20, 30) - (30, 60, 90), halved.
    EXPECT_EQ(get_vec(chain(g)[0] + kChildVel), (Vec3{-10, -20, -30}));
}

// The record and colour entry 0, then forty kind-1 copies carrying them and the size.
TEST_F(FxRateBurstTest, TheBurstStartTakesFortyCopiesOfItselfAsItNowIs) {
    const GuestVa o = faller(group, 0, 0, 5);
    guest_store<float>(o + kChildSize, 3.0f);
    run(gva::FxLookBurstStart, o);
    const std::vector<FxCall> takes = calls_of(gva::TakePoolObjects);
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].args, (std::vector<uint32_t>{o, 1, 40}));
    EXPECT_EQ(takes[0].snapshot[kChildFrame / 4], 0x2383CCu);
    EXPECT_EQ(takes[0].snapshot[kChildColour / 4], table_word(kColours, 0));
    EXPECT_EQ(chain(group).size(), 41u);
    for (const GuestVa c : chain(group)) {
        EXPECT_EQ(f(c + kChildSize), 3.0f);
        EXPECT_EQ(load32(c + kChildFrame), 0x2383CCu);
    }
}

// Odd ages change nothing; even ones take the colour of the age, and from 2 on the mark.
TEST_F(FxRateBurstTest, TheBurstStepActsOnEvenAgesAndEndsAt2) {
    for (const int16_t age : {1, 2, 3, 4}) {
        SCOPED_TRACE(age);
        const GuestVa o = faller(group, 0, age, 5);
        const std::vector<uint32_t> before = record_words(o);
        run(gva::FxEvenAgeColourStep, o);
        if (age % 2 != 0) {
            EXPECT_EQ(record_words(o), before);
            continue;
        }
        EXPECT_EQ(load32(o + kChildColour), table_word(kColours, age));
        EXPECT_TRUE(marked(o));
    }
}

// Through the group tick at a rate of a quarter: sixty emitter calls, a child on every fourth,
// started in the frame it is made, its forty kind-1 copies started in the next frame, and the
// copies stepped on after the group went off until their age limit of 90.
TEST_F(FxRateBurstTest, TheKitReleasesAChildEveryFourthCallForSixtyCalls) {
    record_through(gva::FxRateMoveEmit, 1);
    record_through(gva::FxLookBurstStart, 1);
    record_through(gva::FxEvenAgeColourStep, 1);
    record_through(gva::FxTurnSpinStart, 1);
    record_through(gva::FxDampGrowColourStep, 1);
    put_words(0x2383E8, 91);
    const GuestVa g = kit(gva::FxRateMoveEmit, {{gva::FxLookBurstStart, gva::FxEvenAgeColourStep},
                                                {gva::FxTurnSpinStart, gva::FxDampGrowColourStep}});
    guest_store<float>(g + kGroupCarry, 0.0f);
    // The child made at step 4k starts its copies at step 4k + 1; the last copies reach their age
    // limit about step 151 (a removal at the head passes the next child over for one step).
    for (unsigned frame = 1; frame <= 150; ++frame) {
        frames(g, 1);
        const size_t kinds0 = std::min<size_t>(15, (frame - 1) / 4);
        ASSERT_EQ(calls_of(gva::FxTurnSpinStart).size(), 40 * kinds0) << frame;
    }
    EXPECT_EQ(of_kind(g, 1).size(), 40u);
    frames(g, 5);
    EXPECT_EQ(calls_of(gva::FxRateMoveEmit).size(), 60u);
    EXPECT_EQ(calls_of(gva::FxLookBurstStart).size(), 15u);
    EXPECT_EQ(calls_of(gva::FxEvenAgeColourStep).size(), 15u * 2);
    EXPECT_TRUE(chain(g).empty());
}
}  // namespace
